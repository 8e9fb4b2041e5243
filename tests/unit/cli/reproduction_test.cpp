#include "cli/reproduction.h"

#include <gmock/gmock.h>

#include "cli/escaping.h"
#include "support/command_line.h"

namespace quovix {
namespace {

using testing::HasSubstr;

TEST(Reproduction, ShowsOnlyWhatWasChosen) {
  const auto forms =
      reproduce(processed("http://a.test/?a&b http://b.test/ -t markdown --device iPhone15 -x 393 "
                          "-y 500 --emulate-mobile-device "
                          "--video-framerate 24 --markdown-format gfm -H a:1 -H b:2 --no-fail "
                          "--axtree t.TXT --har a.har "
                          "--javascript=-1 --user-agent= --container --no-sandbox -l warn"));
  EXPECT_EQ(
      forms.cli,
      "quovix 'http://a.test/?a&b' http://b.test/ -t markdown -y 500 --user-agent '' --device "
      "iPhone15 "
      "--markdown-format=gfm -H a:1 -H b:2 --javascript=-1 --no-fail --har a.har --axtree t.TXT "
      "--container --log-level warn");
  EXPECT_EQ(forms.curl_get,
            "curl 'http://localhost:3000/?url=http%3A%2F%2Fa.test%2F%3Fa%26b&browser_height=500"
            "&output_type=markdown&user_agent=&device=iPhone15&markdown_format=gfm&header=a%3A1&"
            "header=b%3A2"
            "&javascript=-1&fail=false&with_har=true&with_axtree=text' -o output.md");
  EXPECT_EQ(
      forms.curl_post,
      R"(curl -X POST 'http://localhost:3000/' \
  -H 'Content-Type: application/json' \
  -d '{"url": "http://a.test/?a&b", "device": "iPhone15", "browser_height": 500, )"
      R"("output_type": "markdown", "user_agent": "", "markdown_format": "gfm", "header": ["a:1", "b:2"], )"
      R"("javascript": "-1", "fail": false, "with_har": true, "with_axtree": "text"}' \
  -o output.md)");
}

TEST(Reproduction, ServerFormHasNoRenderOptionsAndNoCurlCalls) {
  const auto forms =
      reproduce(processed("http://a.test/ -s -x 5 --server-token-auth hunter2 --server-cache"));
  EXPECT_EQ(forms.cli,
            "quovix --server-bind-address 127.0.0.1 --server-bind-port 3000 "
            "--server-token-auth [FILTERED] --server-cache --block-private-ips --server");
  EXPECT_FALSE(forms.curl_get || forms.curl_post);
  const auto without_url = reproduce(processed("--diagnostics"));
  EXPECT_EQ(without_url.cli, "quovix");
  EXPECT_FALSE(without_url.curl_get || without_url.curl_post);
}

TEST(Reproduction, ShowsNoSecret) {
  const auto forms = reproduce(processed(
      "http://hunter2:p@hunter2@a.test/me@x --proxy-server hunter2:hunter2@proxy:1 --proxy-auth "
      "a:hunter2 "
      "-H authorization:hunter2 -H Cookie:a=hunter2 --cookie id=hunter2;Path=/ "
      "--navigator-type openai://hunter2@host?header=K:hunter2 --llm-format-model groq://hunter2@ "
      "--navigator-credential a=hunter2 --ip-blocklist https://a:hunter2@list.test/"));
  for (const auto& form : {forms.cli, forms.curl_get, forms.curl_post})
    EXPECT_THAT(form.value(), testing::Not(HasSubstr("hunter2")));
  EXPECT_THAT(*forms.cli, HasSubstr("'http://[FILTERED]@a.test/me@x'"));
  EXPECT_THAT(*forms.cli, HasSubstr("--cookie 'id=[FILTERED];Path=/'"));
}

TEST(Reproduction, HidesPasswordsInUrlsThatDoNotParseAndNothingElse) {
  const std::pair<std::string, std::string> cases[] = {
      {"ada:hunter2@a.test/x", "'[FILTERED]@a.test/x'"},
      {"http://ada:hun/ter2@a.test/x", "'http://[FILTERED]@a.test/x'"},
      {"http://a.test/ --proxy-server ada:hun?ter2@proxy:1",
       "http://a.test/ --proxy-server '[FILTERED]@proxy:1'"},
      {"http://a.test:8/me@x logo@2x.png data:,me@x",
       "http://a.test:8/me@x logo@2x.png data:,me@x"},
      {"-- -page.html", "./-page.html"},
  };
  for (const auto& [given, shown] : cases)
    EXPECT_EQ(cli_reproduction(processed(given)), "quovix " + shown);
}

TEST(Escaping, QuotesOnlyWhatNeedsIt) {
  EXPECT_EQ(shell_escape("a-b_c./:=@é"), "a-b_c./:=@é");
  EXPECT_EQ(shell_escape("it's"), R"('it'"'"'s')");
  EXPECT_EQ(shell_escape("a\u00a0b"), "'a\u00a0b'");
  EXPECT_EQ(json_escape("\"\\\t\b\x7f\u0085\u00a0/"), "\\\"\\\\\\t\\u0008\\u007f\\u0085\u00a0/");
}

}  // namespace
}  // namespace quovix
