/*
 * Checks the order in which the generated API document lists its parts. One pass gathers the
 * objects that must be sorted, each with a label for the failure message, and a second compares
 * their keys.
 */
#include "api/openapi.h"

#include <gmock/gmock.h>

#include <algorithm>

#include "base/json.h"
#include "base/text.h"

namespace quovix {
namespace {

std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

// Readers list what a document holds in the order it is written, so it is written sorted.
TEST(OpenApiDocument, WritesPathsAnswersAndSchemasInAscendingOrder) {
  const Json document = openapi_document();
  // Holds pointers into the document, which must therefore stay alive and unchanged until the last
  // check.
  std::vector<std::pair<std::string, const Json*>> sorted{
      {"paths", &document["paths"]},
      {"schemas", &document["components"]["schemas"]},
  };
  for (const auto& [path, item] : document["paths"].items()) {
    for (const auto& [method, operation] : item.items()) {
      sorted.emplace_back(fmt::format("{} {}", path, method), &operation["responses"]);
      for (const auto& [status, response] : operation["responses"].items())
        if (response.contains("content"))
          sorted.emplace_back(fmt::format("{} {} {}", path, method, status), &response["content"]);
    }
  }
  for (const auto& [where, object] : sorted) {
    const auto keys = keys_of(*object);
    // An empty object would pass as sorted, so it is refused first.
    EXPECT_FALSE(keys.empty()) << where;
    EXPECT_TRUE(std::ranges::is_sorted(keys)) << where << ": " << join(keys, " ");
  }
  // Methods are not alphabetical: delete comes last, so their order is checked by an exact list.
  EXPECT_THAT(keys_of(document["paths"]["/"]), testing::ElementsAre("get", "post", "delete"));
  EXPECT_THAT(keys_of(document["paths"]["/"]["get"]["responses"]),
              testing::ElementsAre("200", "304", "400", "401", "403", "408", "429", "500", "502"));
}

}  // namespace
}  // namespace quovix
