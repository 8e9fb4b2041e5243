/*
 * Checks URL parsing against the web platform test data and chosen edge cases, then the code that
 * builds on it: site keys, URL equivalence, file paths, form data and the glob allowlist. Most
 * tests are tables that pair an input with its canonical spelling or a verdict. In the parsing
 * tables an empty string stands for a refused URL.
 */
#include "web/url.h"

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/json.h"
#include "support/conformance.h"
#include "web/percent_encoding.h"
#include "web/url_allowlist.h"
#include "web/url_helpers.h"

namespace quovix {
namespace {

TEST(Url, PassesTheWebPlatformTests) {
  auto text = read_file(conformance_folder() / "urltestdata.json");
  if (!text) GTEST_SKIP() << "urltestdata.json is absent; set QUOVIX_CONFORMANCE_DIR";

  auto tests = parse_json(*text).value();
  for (const auto& test : tests) {
    // The data mixes plain strings, which serve as remarks, with the test objects.
    if (!test.is_object()) continue;
    auto input = string_member(test, "input");
    auto base = as_string(member(test, "base"));
    auto url = base ? Url::parse(*base).value().join(input) : Url::parse(input);
    // Cases that must fail carry no href, so a refused URL is compared as an empty string;
    // dump_json shows the whole case on a mismatch.
    EXPECT_EQ(url ? to_string(*url) : "", string_member(test, "href")) << dump_json(test);
    if (!url) continue;
    // The data gives an empty search or hash both for a missing part and for a bare mark, so "?"
    // with nothing after it must come out as "".
    const auto prefixed = [](char mark, const std::optional<std::string>& part) {
      return part && !part->empty() ? mark + *part : "";
    };
    EXPECT_EQ(url->scheme + ':', string_member(test, "protocol")) << input;
    EXPECT_EQ(url->username, string_member(test, "username")) << input;
    EXPECT_EQ(url->password, string_member(test, "password")) << input;
    EXPECT_EQ(url->host.value_or(""), string_member(test, "hostname")) << input;
    EXPECT_EQ(url->port ? std::to_string(*url->port) : "", string_member(test, "port")) << input;
    // The data's host is the hostname plus any port, so authority() has to leave out the username
    // and password.
    EXPECT_EQ(url->authority(), string_member(test, "host")) << input;
    EXPECT_EQ(url->path, string_member(test, "pathname")) << input;
    EXPECT_EQ(prefixed('?', url->query), string_member(test, "search")) << input;
    EXPECT_EQ(prefixed('#', url->fragment), string_member(test, "hash")) << input;
  }
}

TEST(Url, GivesEachHostOneSpelling) {
  // IPv4 parts may be hex or octal, and the last part fills the bytes left over: 0x7f.1 is 127 and
  // then 1 spread over three bytes, and 2130706433 is 127 * 2^24 + 1. 256 does not fit one byte,
  // nor 65536 a port.
  for (auto [text, canonical] : std::initializer_list<std::pair<const char*, const char*>>{
           {"HTTP://0x7f.1:80", "http://127.0.0.1/"},
           {"http://2130706433", "http://127.0.0.1/"},
           {"http://0177.0.0.1./a/../b", "http://127.0.0.1/b"},
           {"http://[::ffff:127.0.0.1]", "http://[::ffff:7f00:1]/"},
           {"http://a.test\\@b.test", "http://a.test/@b.test"},
           {"https://Bücher.example/ä?ö", "https://xn--bcher-kva.example/%C3%A4?%C3%B6"},
           {"http://1.2.3.256", ""},
           {"http://a:65536", ""},
           {"http://[", ""}}) {
    auto url = Url::parse(text);
    EXPECT_EQ(url ? to_string(*url) : "", canonical) << text;
  }
}

// Each host as Chromium spells it, or "" where it refuses it.
TEST(Url, SpellsInternationalHostsAsChromiumDoes) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"XN--ZCA.example", "xn--zca.example"},
      {"fa\u00DF.example", "xn--fa-hia.example"},
      {"\u1E9E.example", "xn--zca.example"},
      {"\u24B6.example", "a.example"},
      {"\u1C90\u1C91.example", "xn--lodc.example"},
      {"a\u3164b.\uFFA0example", "ab.example"},
      {"\u1100\u1160\u11A8.\u115F", "xn--ypd05a."},
      {"\u3164", ""},
      // An ASCII name is taken as written, also when an A-label in it spells no valid label.
      {"xn--a.xn--zca", "xn--a.xn--zca"},
      {"xn--1ug.example", "xn--1ug.example"},
      {"-a.b--c-.example", "-a.b--c-.example"},
      // A name with Unicode in it is checked whole, its A-labels too.
      {"\u00FC.xn--a", ""},
      {"\u00FC.xn--1ug", ""},
      {"\u00FC.xn--", ""},
      {"xn--zca.\u00FC", "xn--zca.xn--tda"},
      // Joiners, where the script needs them and where it does not.
      {"\u0915\u094D\u200D\u0937", "xn--11b2ezcw70k"},
      {"\u0915\u094D\u200C\u0937", "xn--11b2ezcs70k"},
      {"\u0628\u200C\u0628", "xn--ngba799q"},
      {"a\u200Db", ""},
      // Right-to-left labels, and what they allow beside them.
      {"\u05D0\u05D1.com", "xn--4dbc.com"},
      {"a.\u05D0", "a.xn--4db"},
      {"\u05D01", "xn--1-zhc"},
      {"1.\u05D0", ""},
      {"\u05D0a", ""},
  };
  for (const auto& [host, spelled] : cases) {
    auto url = Url::parse(fmt::format("http://{}/", host));
    // "?" keeps a URL that parsed without a host apart from one that was refused.
    EXPECT_EQ(url ? url->host.value_or("?") : "", spelled) << host;
  }
}

TEST(UrlHelpers, SitesFollowThePublicSuffixList) {
  EXPECT_EQ(crawl_scope_key("https://a.b.Example.co.uk:8/"), "example.co.uk");
  // Without a registrable domain the key falls back to host and port, while example.co.uk above
  // drops its port.
  EXPECT_EQ(crawl_scope_key("http://127.0.0.1:8/"), "127.0.0.1:8");
  EXPECT_EQ(crawl_scope_key("http://a.b.internal:8/"), "a.b.internal:8");
  // github.io is itself on the public suffix list, so each name below it is a separate site.
  EXPECT_FALSE(same_registrable_domain("https://a.github.io", "https://b.github.io"));
  // A URL without a host has no registrable domain and so does not even match itself.
  EXPECT_FALSE(same_registrable_domain("file:///a", "file:///a"));
}

TEST(UrlHelpers, EquivalenceIgnoresDefaultPortAndOneSlash) {
  EXPECT_TRUE(urls_equivalent("http://a.test:80/p/", "http://A.test/p"));
  // Only one trailing slash is forgiven, so /p// still differs from /p.
  EXPECT_FALSE(urls_equivalent("http://a.test/p//", "http://a.test/p"));
  EXPECT_FALSE(urls_equivalent("http://a.test/p#x", "http://a.test/p"));
}

TEST(UrlHelpers, FileUrlsNameTheFileTheyWereMadeFrom) {
  // These characters mean something in a URL or would be stripped by its parser, so they must be
  // escaped; "%41" has to come back as written, not as "A".
  for (fs::path path : {"/d/a#1.txt", "/d/100%41?", "/d/a\\b\n", "/d/ü x "})
    EXPECT_EQ(file_url_path(file_url(path)), path);
  // %2e%2e counts as "..", so /d is dropped.
  EXPECT_EQ(file_url_path("file://127.0.0.1/d/%2e%2e/etc"), "/etc");
  EXPECT_EQ(file_url_path("file:///d/a%00b"), std::nullopt);
}

TEST(Form, ReadsLenientlyAndWritesCanonically) {
  // Empty pieces vanish and a bare name gets an empty value. The last piece splits at its first
  // "=", leaving "%ff=%4" as the value: %ff is not UTF-8 and becomes U+FFFD, while the broken
  // escapes %zz and %4 stay as text, so their "%" is written as %25.
  EXPECT_EQ(serialize_form(parse_form("&a=b%20c+~*&flag&%zz=%ff=%4")),
            "a=b+c+%7E*&flag=&%25zz=%EF%BF%BD%3D%254");
}

TEST(UrlAllowList, MatchesWholeCanonicalUrls) {
  struct Case {
    std::string glob, url;
    bool allowed;
  };
  // For bdx7, the nested braces match "bd", "?" matches "x" and [!0-4] accepts 7 but not 3. The
  // "[1]" in a directory name must match literally, not as a character class. The final case would
  // take far too long in a matcher that retries every split between its stars.
  for (const auto& [glob, url, allowed] : std::initializer_list<Case>{
           {"https://*.a.test/*", "https://u:p@X.a.test:443/b/c#f", true},
           {"https://a.test/*", "https://a.test@b.test/", false},
           {"*/admin", "https://a.test/admin/x", false},
           {"*/Admin", "https://a.test/admin", false},
           {"*/{a,b{c,d}}?[!0-4]", "https://a.test/bdx7", true},
           {"*/{a,b{c,d}}?[!0-4]", "https://a.test/bdx3", false},
           {"*/a\\*", "https://a.test/ab", false},
           {*origin_pattern("http://[::1]:8/x"), "http://[::1]:8/y", true},
           {*file_directory_pattern("file:///d [1]/a.html"), "file:///d%20[1]/sub/b", true},
           {*file_directory_pattern("file:///d/a.html"), "file:///d/../b", false},
           {"*a*a*a*a*a*a*a*a*b", "http://a.test/" + std::string(100'000, 'a'), false}})
    EXPECT_EQ(UrlAllowList::from_globs({glob}).value().allows(url), allowed) << glob;

  // One malformed glob refuses the whole list, even beside a valid "*".
  for (const auto* glob : {"[a", "{a", "a}", "a\\", "[z-a]"})
    EXPECT_FALSE(UrlAllowList::from_globs({"*", glob})) << glob;
}

}  // namespace
}  // namespace quovix
