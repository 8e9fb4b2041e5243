/*
 * Checks schema compilation and instance validation through JSON text. Compiling yields either a
 * validator or an error message; validating yields a list of messages that is empty when the
 * instance is valid. Tests therefore compare emptiness with an expected verdict, or match the
 * messages where their wording, order or place counts. The conformance run takes its cases from a
 * data folder, while the other tests carry theirs inline and share no state.
 */
#include "json_schema/validator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/json.h"
#include "json_schema/pattern.h"
#include "support/conformance.h"

namespace quovix::json_schema {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Takes the validator without a check, so it suits only schemas that compile; tests of refused
// schemas call Validator::compile themselves.
std::vector<std::string> errors_of(std::string_view schema, std::string_view instance) {
  return Validator::compile(Json::parse(schema)).value().validate(Json::parse(instance));
}

/// Some groups of the suite lean on documents that its own server or json-schema.org would serve.
bool needs_another_document(std::string_view error) {
  // Both halves must hold: an outside reference that mentions neither text is still reported as a
  // failure of the suite.
  return error.contains("leads outside the schema") &&
         (error.contains("json-schema.org/") || error.contains(".json"));
}

TEST(JsonSchemaValidator, PassesTheConformanceSuite) {
  const auto folder = conformance_folder() / "json-schema";
  if (!std::filesystem::exists(folder)) GTEST_SKIP() << "no conformance data at " << folder;

  int cases = 0;
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    // The range-for keeps the parsed temporary alive for the whole loop, so the groups can be
    // references into it.
    for (const Json& group : Json::parse(std::ifstream(file.path()))) {
      SCOPED_TRACE(file.path().filename().string() + ": " + group["description"].dump());
      const auto validator = Validator::compile(group["schema"]);
      // Without a validator there is nothing to run the group's tests with, so they are passed
      // over, but only the tolerated reason keeps this from failing.
      if (!validator) {
        EXPECT_TRUE(needs_another_document(validator.error())) << validator.error();
        continue;
      }
      for (const Json& test : group["tests"]) {
        EXPECT_EQ(validator->validate(test["data"]).empty(), test["valid"].get<bool>())
            << test["description"];
        ++cases;
      }
    }
  }
  RecordProperty("cases", cases);
  // An empty folder, or refusals of nearly every group, would otherwise pass with next to nothing
  // compared.
  EXPECT_GT(cases, 1000);
}

TEST(JsonSchemaValidator, RefusesMalformedSchemas) {
  // Nested schemas are checked at compile time too, as the misspelt type under "properties" shows.
  // The reference to "#/title" does resolve, but to the string "x", so it gets the same message as
  // the array schema.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"type":5})", R"("type" must be a type name)"},
      {R"({"properties":{"a":{"type":"text"}}})", R"("type" must be a type name)"},
      {R"([1])", "must be an object or a boolean"},
      {R"({"required":["a","a"]})", "distinct strings"},
      {R"({"multipleOf":0})", "above zero"},
      {R"({"items":[{}]})", R"("items" must be a schema)"},
      {R"({"pattern":"("})", "not a regular expression"},
      {R"({"$ref":"#/$defs/missing"})", "leads nowhere"},
      {R"({"$ref":"#/title","title":"x"})", "must be an object or a boolean"},
      {R"({"$ref":"file:///etc/passwd"})", "nothing is fetched"},
      {R"({"$schema":"https://example.com/meta"})", "unknown meta-schema"},
  };
  for (const auto& [schema, error] : cases) {
    const auto validator = Validator::compile(Json::parse(schema));
    // Has to be fatal, since the next line reads an error that exists only when compilation
    // failed.
    ASSERT_FALSE(validator) << schema;
    EXPECT_THAT(validator.error(), HasSubstr(error));
  }
}

TEST(JsonSchemaValidator, ReadsOlderDraftsByTheirOwnRules) {
  // An array under "items" goes by position in this draft, and "additionalItems" governs the rest.
  // In ["a",1] the 1 is past the only position, so false refuses it.
  constexpr std::string_view kTuple = R"({"$schema":"https://json-schema.org/draft/2019-09/schema",
    "items":[{"type":"string"}],"additionalItems":false})";
  // "$recursiveRef" goes to the outermost schema with a recursive anchor, here the strict root
  // rather than "tree". That is why the misspelt "chlid" is refused one level down; "tree" by
  // itself would allow it.
  constexpr std::string_view kStrictTree = R"({
    "$schema":"https://json-schema.org/draft/2019-09/schema",
    "$recursiveAnchor":true,"$ref":"tree","unevaluatedProperties":false,
    "$defs":{"tree":{"$id":"tree","$recursiveAnchor":true,
                     "properties":{"child":{"$recursiveRef":"#"}}}}})";
  // "dependencies" takes a list of names or a schema. Having "a" demands "b", while having "c"
  // applies the schema named "#small", whose limit of one member {"c":1,"d":2} exceeds.
  constexpr std::string_view kDraft7 = R"({"$schema":"http://json-schema.org/draft-07/schema#",
    "dependencies":{"a":["b"],"c":{"$ref":"#small"}},
    "definitions":{"s":{"$id":"#small","maxProperties":1}}})";
  const std::tuple<std::string_view, std::string_view, bool> cases[] = {
      {kTuple, R"(["a"])", true},
      {kTuple, R"(["a",1])", false},
      {kStrictTree, R"({"child":{"child":{}}})", true},
      {kStrictTree, R"({"child":{"chlid":{}}})", false},
      {kDraft7, R"({"a":1,"b":2})", true},
      {kDraft7, R"({"a":1})", false},
      {kDraft7, R"({"c":1,"d":2})", false},
  };
  for (const auto& [schema, instance, valid] : cases)
    EXPECT_EQ(errors_of(schema, instance).empty(), valid) << instance;
}

TEST(JsonSchemaValidator, ReportsEveryErrorWithItsPlace) {
  EXPECT_THAT(errors_of(R"({"required":["a"],"properties":{"b":{"items":{"type":"string"}}}})",
                        R"({"b":["x",2]})"),
              ElementsAre(R"("a" is a required property)", R"(2 is not of type "string" at /b/1)"));
}

TEST(JsonSchemaValidator, GivesUpOnHostileSchemasEvenUnderNot) {
  // The closing "!" makes every match of the pattern fail, and 64 letters can be split into ones
  // and twos in so many ways that plain backtracking would not finish.
  const std::string text = '"' + std::string(64, 'a') + "!\"";
  // "not" turns a failure into a pass, so giving up has to surface as an error of its own instead
  // of being inverted.
  for (auto schema :
       {R"({"$ref":"#"})", R"({"not":{"$ref":"#"}})", R"({"not":{"pattern":"^(a|aa)+$"}})"})
    EXPECT_THAT(errors_of(schema, text), ElementsAre(HasSubstr("too deeply or takes too long")));
}

TEST(JsonSchemaValidator, RefusesSchemasThatCostTooMuchToCompile) {
  Json references;
  Json patterns;
  // 5000 is above both limits, and the pattern texts all differ, running from "0" to "4999".
  for (int i = 0; i < 5000; ++i) {
    references["allOf"].push_back({{"$ref", "#"}});
    patterns["allOf"].push_back({{"pattern", std::to_string(i)}});
  }
  const std::pair<Json, std::string> cases[] = {
      {references, "more than 4096 references"},
      {patterns, "more than 1024 patterns"},
      {{{"$id", std::string(3000, 'a')}}, "\"$id\" is longer than 2048 bytes"},
  };
  for (const auto& [schema, error] : cases) {
    const auto validator = Validator::compile(schema);
    // Compares the whole message; a schema that compiles by mistake shows up as "compiled" without
    // its absent error being read.
    EXPECT_EQ(validator ? "compiled" : validator.error(), error);
  }
}

TEST(JsonSchemaValidator, GivesUpWhenItIsStopped) {
  const std::stop_source stop;
  stop.request_stop();
  // An empty schema accepts any instance, so the one error can come only from the stop.
  EXPECT_THAT(Validator::compile(Json::object()).value().validate(1, stop.get_token()),
              ElementsAre(HasSubstr("takes too long")));
}

TEST(JsonSchemaPattern, StopsAtItsDeadline) {
  const auto pattern = Pattern::compile("a+b").value();
  EXPECT_EQ(pattern.search("xaab", kNever), true);
  // The same text matched above, so an empty optional means that the search gave up, which differs
  // from false for no match.
  EXPECT_EQ(pattern.search("xaab", Clock::now() - 1s), std::nullopt);
}

TEST(JsonSchemaValidator, TellsWhichMembersItNames) {
  const auto validator = Validator::compile(parse_json(R"({
      "properties": {"list": {"type": "array", "items": {"$ref": "#/$defs/entry"}}},
      "$defs": {"entry": {"properties": {"name": {}}}}})")
                                                .value())
                             .value();
  // Paths run from the root through member names and array positions, with no instance involved.
  // For {"list", "3"} the lookup goes through "properties", then "items", then the "$ref" to the
  // entry that declares "name".
  const std::vector<std::string> root, list = {"list"}, entry = {"list", "3"},
                                       wrong = {"list", "x"};
  EXPECT_TRUE(validator.names(root, "list"));
  EXPECT_FALSE(validator.names(root, "name"));
  EXPECT_FALSE(validator.names(list, "name")) << "an array has no members";
  EXPECT_TRUE(validator.names(entry, "name"));
  EXPECT_FALSE(validator.names(wrong, "name")) << "a position is a number";
  EXPECT_FALSE(validator.names(std::vector<std::string>{"other"}, "name"));
}

}  // namespace
}  // namespace quovix::json_schema
