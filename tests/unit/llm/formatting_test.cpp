/*
 * Pins down the text sent to a model and the handling of what comes back, mostly as tables of
 * inputs and exact outputs. The same requirements, either a list of choices or a JSON schema, feed
 * both the answer checks and the prompt endings, so what is asked for and what is accepted are
 * tested from one description. The remaining tests cover shortening a rationale, masking secrets
 * in quoted text and a stub formatter set up by its connection string.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/json.h"
#include "llm/chat_service.h"
#include "llm/format_prompt.h"
#include "llm/llm_format.h"
#include "llm/prompt_engine.h"

namespace quovix {
namespace {

using enum ExpectationMatchMode;
using testing::EndsWith;
using testing::HasSubstr;

// The format is Json although the choices are plain words. The prompt must still end with the line
// about the choices, so the expectation outranks the format there.
AnswerRequirements one_of(std::vector<std::string> choices) {
  return {LlmFormatType::Json, std::nullopt, TextMatches{std::move(choices)}};
}

// Pairs a schema with the Text format, the reverse mismatch: the schema alone makes the answer be
// treated as JSON.
AnswerRequirements matching(std::string_view schema) {
  return {LlmFormatType::Text, std::nullopt,
          JsonSchema{std::make_shared<const Json>(Json::parse(schema))}};
}

// Folds both outcomes into one string so that a table needs a single column; the prefix keeps an
// error from passing for an output.
std::string outcome_of(const Result<std::string>& result) {
  return result ? *result : "refused: " + result.error();
}

TEST(AnswerValidation, MatchesChoices) {
  // An answer that equals a choice but for case and spaces comes back untouched. Otherwise the
  // last choice mentioned wins, in the choice's own spelling: "No. Well, yes." gives "Yes".
  // Choices match as whole words, so "Invalid." does not count as "valid".
  const struct {
    std::vector<std::string> choices;
    std::string_view answer, output;
  } cases[] = {
      {{"Yes", "No"}, "  Y E S\n", "  Y E S\n"},
      {{"Yes", "No"}, "No. Well, yes.", "Yes"},
      {{"valid", "invalid"}, "Invalid.", "invalid"},
      {{"valid", "invalid"}, "Not invalid, but valid.", "valid"},
      {{"Yes", "No"},
       "Maybe",
       "refused: LLM output validation failed: Output 'Maybe' did not match any expected value: "
       "'Yes', 'No'"},
  };
  for (const auto& [choices, answer, output] : cases)
    EXPECT_EQ(outcome_of(validate_output(answer, one_of(choices), Loose, "m")), output);
  EXPECT_FALSE(validate_output("Yes.", one_of({"Yes"}), Strict, "m"));
}

TEST(AnswerValidation, TakesJsonOutOfFencesAndChecksItsSchema) {
  const auto requirements = matching(R"({"required":["a"],"maxProperties":1})");
  // An answer that is JSON as a whole keeps its outer whitespace. From a fence only the content is
  // taken, without the language tag or the prose around it, and the closing fence may be absent.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {" {\"a\":1}\n", " {\"a\":1}\n"},
      {"Here:\n```json\n{\"a\":1}\n```\nEnjoy", "{\"a\":1}"},
      {"```{\"a\":1}", "{\"a\":1}"},
  };
  for (const auto& [answer, output] : cases)
    EXPECT_EQ(outcome_of(validate_output(answer, requirements, Loose, "m")), output);
  // Strict mode does not look inside fences, so the backticks themselves make the answer invalid
  // JSON.
  EXPECT_THAT(validate_output("```\n{\"a\":1}\n```", requirements, Strict, "m").error(),
              HasSubstr("Output is not valid JSON: "));
  // The object breaks both rules, lacking "a" and having two members where one is allowed; the
  // errors are joined by "; ".
  EXPECT_THAT(validate_output(R"({"b":1,"c":2})", requirements, Loose, "m").error(),
              HasSubstr("JSON schema validation failed: \"a\" is a required property; {"));
}

TEST(FormatPrompt, IsLaidOutExactly) {
  LlmFormatPrompt prompt{.requirements = {LlmFormatType::Text, "Sum up."},
                         .nodes = PromptNodes(true)};
  // Only the heading is content: the group says nothing, and the link leads off the web.
  prompt.nodes.add({.id = "e1", .role = "group", .bounds = {{0, 0, 9, 9}}});
  prompt.nodes.add(
      {.id = "e2", .role = "heading", .name = "<Hi & \"bye\">", .bounds = {{8, 20, 400, 38}}});
  prompt.nodes.add({.id = "e3", .role = "link", .name = "Mail", .url = "mailto:a@b.test"});
  // Fatal because the next lines index the first node.
  ASSERT_EQ(prompt.nodes.placed().size(), 1U);
  EXPECT_EQ(prompt.nodes.placed()[0].id, "e2");
  EXPECT_EQ(prompt.nodes.placed()[0].bounds, (CssBoundingBox{8, 20, 400, 38}));
  // The count covers placed nodes, one out of the three added, and the name is written as it is,
  // inner quotes included.
  EXPECT_EQ(build_format_prompt(prompt, false).value(),
            "Sum up.\n\nThe following is a structured representation of a webpage's content. Use "
            "this to understand and answer questions about the website itself, not about this "
            "representation format.\n\nPage Content (1 elements):\n\n"
            "[e2:heading] \"<Hi & \"bye\">\"\n\nRespond in text format. Be concise.");
}

TEST(FormatPrompt, EndsWithWhatIsExpected) {
  // A schema with "properties" becomes a one-line sketch in key order, p, t, x, where an integer
  // is shown as <number>, an array as [...] and an unrestricted member as <value>. A schema
  // without them is printed whole, indented by two spaces.
  const std::pair<AnswerRequirements, std::string_view> cases[] = {
      {{LlmFormatType::Json}, "\nRespond in JSON format. Be concise."},
      {one_of({"a", "b"}), "\nIf answering, your answer should be one of: `a`, `b`."},
      {matching(R"({"properties":{"t":{"type":"array"},"p":{"type":"integer"},"x":true}})"),
       R"(```{"p": <number>, "t": [...], "x": <value>}``` Output only that JSON object.)"},
      {matching(R"({"type":"array","items":{}})"),
       "```{\n  \"items\": {},\n  \"type\": \"array\"\n}``` Output only the JSON with no "
       "additional text."},
  };
  for (const auto& [requirements, ending] : cases)
    EXPECT_THAT(build_format_prompt({.requirements = requirements}, false).value(),
                EndsWith(ending));
}

TEST(PromptEngine, TruncatesARationaleToTheStartOfItsFirstLine) {
  const std::string hundred(100, 'x');
  // Takes 200 bytes but only 100 characters, so a limit counted in bytes would wrongly shorten it.
  const std::string two_byte = [] {
    std::string text;
    for (int i = 0; i < 100; ++i) text += "é";
    return text;
  }();
  // The limit is 100 characters before the dots are added: 101 characters become 100 plus "...". A
  // carriage return goes with the line break, and a leading break leaves an empty first line.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {hundred, hundred},
      {hundred + "y", hundred + "..."},
      {"first\r\nsecond", "first"},
      {"\nsecond", ""},
      {two_byte, two_byte},
  };
  for (const auto& [rationale, truncated] : cases)
    EXPECT_EQ(truncate_rationale(rationale), truncated) << rationale;
}

TEST(ChatService, NeverQuotesASecretHoweverShort) {
  ChatClientOptions options;
  options.connection.api_key = "k7";
  // Header values are masked just like the API key. The key is also the beginning of the X-Token
  // value, so replacing the shorter secret first would leave the rest of the token readable.
  options.connection.headers = {{"X-Gateway", "abc"}, {"X-Empty", ""}, {"X-Token", "k7-gw-9"}};
  const auto service = ChatService::create(options, "http://127.0.0.1:9", {}).value();
  EXPECT_EQ(service.quote("key k7 refused by abc"), "key [FILTERED] refused by [FILTERED]");
  EXPECT_EQ(service.quote("token k7-gw-9 expired"), "token [FILTERED] expired")
      << "a secret that holds another is masked whole";
}

TEST(StubFormatter, IsSteeredByItsOptions) {
  // With the Json type, a value that is not JSON becomes a JSON string, and an object is printed
  // with sorted keys. "raw_response" wins over "value" and must not parse as anything but a
  // string, so 5 is refused.
  const std::tuple<std::string_view, LlmFormatType, std::string_view> cases[] = {
      {"stub", LlmFormatType::Text, "This is a stub LLM text response."},
      {"stub://?value=hi", LlmFormatType::Text, "hi"},
      {"stub://?value=hi", LlmFormatType::Json, "\"hi\""},
      {R"(stub://?value={"b":1,"a":2})", LlmFormatType::Json, "{\n  \"a\": 2,\n  \"b\": 1\n}"},
      {"stub://?value=1&raw_response=hello", LlmFormatType::Text, "hello"},
      {"stub://?raw_response=5", LlmFormatType::Text, "raw_response must be a string"},
  };
  for (const auto& [text, type, expected] : cases) {
    const auto formatter =
        create_llm_formatter(ConnectionString::parse(text, ConnectionRole::Formatter).value());
    // Creation errors carry no "refused: " prefix, so the last row also shows that the bad option
    // is caught before format is called.
    EXPECT_EQ(formatter ? outcome_of((*formatter)->format({.requirements = {type}}, {}))
                        : formatter.error().message,
              expected);
  }
}

}  // namespace
}  // namespace quovix
