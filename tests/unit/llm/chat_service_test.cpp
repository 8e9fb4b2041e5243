#include "llm/chat_service.h"

#include <gmock/gmock.h>

#include "base/json.h"

namespace quovix {
namespace {

// The shape names members through "properties", "items" and "$ref"; only those may not repeat.
TEST(AnswerShape, RefusesARepeatOfANamedMemberOnly) {
  const AnswerShape shape(R"({"properties": {"choices": {"items": {"$ref": "#/$defs/choice"}}},
                             "$defs": {"choice": {"properties": {"text": {"type": "string"}}}}})");
  const struct {
    std::string_view body;
    std::string_view error;  ///< Empty when the answer is taken.
  } cases[] = {
      {R"({"choices": [{"text": "a", "other": 1, "other": 2}], "id": 1, "id": 2})", ""},
      {R"({"choices": [{"text": "a"}, {"text": "b", "text": "c"}]})",
       "duplicate field `text` at /choices/1"},
      {R"({"choices": [], "choices": []})", "duplicate field `choices` at /"},
      {R"({"choices": [{"text": 5}]})", "is not of type"},
      // A text that does not parse is refused as such, whatever it repeats first.
      {R"({"choices": [], "choices": [)", "unexpected end of input"},
  };
  for (const auto& [body, error] : cases) {
    const auto answer = shape.decode(body);
    if (error.empty()) {
      EXPECT_TRUE(answer) << body;
    } else {
      ASSERT_FALSE(answer) << body;
      EXPECT_THAT(answer.error(), testing::HasSubstr(error)) << body;
    }
  }
}

// Keys are put in the schema as data, so that none can change its meaning.
TEST(ListShape, TakesKeysThatJsonMustEscape) { EXPECT_NO_THROW(ListShape("da\"ta", "n}a\\me")); }

}  // namespace
}  // namespace quovix
