/*
 * Runs first_repeated_member over a table of JSON texts and paths, expecting the repeated key's
 * name or nullopt.
 */
#include "api/repeated_member.h"

#include <gtest/gtest.h>

namespace quovix {
namespace {

TEST(RepeatedMember, IsLookedForOnlyInTheObjectAtThePath) {
  constexpr std::string_view kArguments[] = {"params", "arguments"};
  // An empty path means the outermost object, so the repeats of `x` and `y` further in do not
  // count. With params/arguments, a repeated `name` beside `arguments` is passed over, and an
  // array or another key on the way finds nothing.
  const std::tuple<std::string_view, std::span<const std::string_view>, const char*> cases[] = {
      {R"({"url": "a", "fail": true, "url": "b"})", {}, "url"},
      {R"({"url": "a", "expects": {"x": 1, "x": 2}, "list": [{"y": 1, "y": 2}]})", {}, nullptr},
      {R"({"params": {"name": "n", "arguments": {"uri": "a", "uri": "b"}}})", kArguments, "uri"},
      {R"({"params": {"name": "n", "name": "m", "arguments": {"uri": "a"}}})", kArguments, nullptr},
      {R"({"params": [{"arguments": {"uri": "a", "uri": "b"}}]})", kArguments, nullptr},
      {R"({"other": {"arguments": {"uri": "a", "uri": "b"}}})", kArguments, nullptr},
  };
  for (const auto& [json, path, repeated] : cases) {
    const auto found = first_repeated_member(json, path);
    EXPECT_EQ(found, repeated ? std::optional<std::string>(repeated) : std::nullopt) << json;
  }
}

}  // namespace
}  // namespace quovix
