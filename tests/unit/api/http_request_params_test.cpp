/*
 * Checks that request parameters read from a query string and from a JSON body come to the same
 * canonical JSON, and that input which doesn't fit is refused with a message that starts with the
 * field at fault. Accepted input is compared through to_json, refused input through the error
 * text.
 */
#include "api/http_request_params.h"

#include <gmock/gmock.h>

namespace quovix {
namespace {

using testing::StartsWith;

// Text that isn't JSON throws here, so a failed result comes from the parameters and not from
// parsing.
Result<HttpRequestParams> from_body(std::string_view body) {
  return HttpRequestParams::from_json(parse_json(body).value());
}

// The pairs differ in spelling only: a bare full_page equals 1, 2.50 equals "2.5", jpeg equals
// jpg, and ready equals immediate. A repeated header gathers into a list.
TEST(HttpRequestParams, EqualRequestsGiveEqualTextHoweverTheyAreSpelled) {
  const auto query = HttpRequestParams::from_query(
      "full_page&header=a%3A+1&url=u&output_type=jpeg&header=b:2&timeout=2.50&browser_width=800"
      "&fail=FALSE&with_axtree=+TXT&wait_for=ready");
  const auto body = from_body(R"({"url": "u", "browser_width": 800.0, "header": ["a: 1", "b:2"],
      "timeout": "2.5", "full_page": 1, "fail": false, "output_type": "jpg", "with_axtree": "text",
      "wait_for": "immediate", "device": null})");
  const auto json = query.value().to_json();
  EXPECT_EQ(dump_json(json), dump_json(body.value().to_json()));
  // Unset fields are written as null, so the count is that of all fields and changes when one is
  // added.
  EXPECT_EQ(json.size(), 102U);
  EXPECT_THAT(dump_json(json),
              StartsWith(R"({"url":"u","browser_width":800,"browser_height":null,)"));
  EXPECT_EQ(HttpRequestParams::from_json(json).value().to_json(), json);

  const auto schema = from_body(R"({"url": "u", "llm_format_expects": {"b": 1, "a": 2}})");
  EXPECT_EQ(dump_json(schema.value().to_json()["llm_format_expects"]), R"({"a":2,"b":1})");
}

// A second url is refused, though header may repeat. 4294967296 is one more than 32 bits hold.
TEST(HttpRequestParams, RefusesAQueryThatDoesNotFit) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "missing field `url`"},
      {"url=u&proxy_server=x", "unknown field `proxy_server`"},
      {"url=u&url=v", "duplicate field `url`"},
      {"url=u&browser_width=4294967296", "browser_width: invalid value"},
      {"url=u&timeout=inf", "timeout: invalid value"},
      {"url=u&full_page=yes", "full_page: invalid boolean value: yes"},
      {"url=u&with_axtree=Yes", "with_axtree: invalid axtree value: yes"},
      {"url=u&output_type=PNG",
       "output_type: unknown variant `PNG`, expected one of `pdf`, `png`, `apng`, `jpeg`, `jpg`"},
      {"url=u&navigator_credential=a", "navigator_credential: accepted only in a JSON body"},
  };
  for (const auto& [query, error] : cases) {
    const auto params = HttpRequestParams::from_query(query);
    ASSERT_FALSE(params) << query;
    EXPECT_THAT(params.error(), StartsWith(error));
  }
}

TEST(HttpRequestParams, RefusesJsonOfTheWrongShape) {
  EXPECT_FALSE(from_body("[]"));
  EXPECT_FALSE(from_body(R"({"url": null})"));
  for (const std::string field :
       {R"("browser_width": -1)", R"("browser_width": 1.5)",
        R"("archive_spill_max_bytes": 18446744073709551616)", R"("wait_for": 5)",
        R"("header": "a:1")", R"("cookie": [1])", R"("navigator_file": {"a": 1})",
        R"("with_axtree": -1)", R"("fail": [])", R"("output_type": {})"}) {
    const auto params = from_body(R"({"url": "u", )" + field + "}");
    ASSERT_FALSE(params) << field;
    // The field's name is cut from between its first two quotes, so "wait_for": 5 must give an
    // error starting with wait_for and a colon.
    EXPECT_THAT(params.error(), StartsWith(field.substr(1, field.find('"', 1) - 1) + ": "));
  }
}

}  // namespace
}  // namespace quovix
