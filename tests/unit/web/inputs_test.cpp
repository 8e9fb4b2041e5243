/*
 * Checks the helpers that take in outside text: HTML, data URIs, MIME types, cookies and CSS
 * selectors. Each test feeds odd spellings and broken input and compares the normalized result,
 * the refusal or the fallback. The data URI tests also write files into a temporary directory and
 * look at where they end up.
 */
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "web/cookie.h"
#include "web/css_selector.h"
#include "web/data_uri.h"
#include "web/html_document.h"
#include "web/mime.h"
#include "web/url_helpers.h"

namespace quovix {
namespace {

TEST(HtmlDocument, PrependsOnlyWhatIsMissing) {
  const std::string doctype = "<!DOCTYPE html>", meta = R"(<meta charset="utf-8">)",
                    base = R"(<base href="file:///a&amp;b/">)";
  // The right-hand side is what must be put in front, and empty means that the document is left
  // alone. Tags inside comments, scripts and attribute values do not count as present. A leading
  // UTF-16 byte order mark prevents any change.
  for (const auto& [html, prefix] : std::initializer_list<std::pair<std::string, std::string>>{
           {"text", doctype + meta + base},
           {"<p><!doctype html>", doctype + meta + base},
           {"<META CharSet=x><base>", doctype},
           {"<meta content='a;charset=x' http-equiv=Content-Type>", doctype + base},
           {"<meta content=text/html http-equiv=content-type>", doctype + meta + base},
           {"<!-- <base> --><script>'<base>'</script><a title='<base>'>", doctype + meta + base},
           {"<?xml?> <!-- c -->\n<!DocType html>", ""},
           {"\xFF\xFEx", ""}}) {
    auto expected = prefix.empty() ? std::nullopt : std::optional(prefix + "\n" + html);
    EXPECT_EQ(normalize_html(html, {.base_url = "file:///a&b/"}), expected) << html;
  }
  // The byte order mark has to stay first, so the doctype goes behind it. It also settles the
  // encoding, so no charset is added.
  EXPECT_EQ(normalize_html("\xEF\xBB\xBFx", {.charset = "latin1"}),
            "\xEF\xBB\xBF" + doctype + "\nx");
}

TEST(HtmlDocument, RelocationAnchorsTheBaseInTheHead) {
  HtmlNormalizeOptions options{.base_url = "u"};
  // The tag header must not be taken for head, and the base goes right after the real one.
  EXPECT_EQ(normalize_for_relocation("<!doctype html><header><HEAD a>x", options),
            R"(<!doctype html><header><HEAD a><base href="u">x)");
  // There is no head, there is a base already, or the head tag is never closed: the text comes
  // back unchanged.
  for (const auto* html :
       {"<!doctype html><header>", "<!doctype html><head><base x>", "<!doctype html><head"})
    EXPECT_EQ(normalize_for_relocation(html, options), html);
}

TEST(DataUri, Decodes) {
  auto payload = decode_payload("DATA:Text/HTML; Charset=UTF-8;BASE64,aGk=").value();
  EXPECT_EQ(payload.mime_type, "text/html");
  EXPECT_EQ(payload.charset, "utf-8");
  EXPECT_EQ(payload.bytes, "hi");
  // Broken escapes such as the final %4 are kept as they are, and + is not a blank here.
  EXPECT_EQ(decode_payload("data:,width:100%\">%41+%4")->bytes, "width:100%\">A+%4");

  EXPECT_EQ(decode_payload("data:text/html").error(), "Invalid data URI format");
  EXPECT_TRUE(decode_payload("data:;base64,aGk").error().starts_with("Base64 decode failed: "));
  // The prefix has 6 characters, so the whole URI is 6 - 5 = 1 byte over the limit of 10485760.
  EXPECT_EQ(decode_payload("data:," + std::string(kMaxInputBytes - 5, 'x')).error(),
            "Data URI size 10485761 bytes exceeds maximum of 10MB");
}

TEST(DataUri, FilesStayInsideDirectoriesOfTheirOwn) {
  auto root = make_temp_dir();
  auto page = file_url_path(convert_data_uri_to_file("data:,hi", root.path()).value()).value();
  // The page lies in a directory of its own, exactly one level below the root.
  EXPECT_EQ(page.parent_path().parent_path(), root.path());
  EXPECT_EQ(read_file(page), "<!DOCTYPE html><meta charset=\"utf-8\">\nhi");

  // Only the last path component is used, and unsuitable characters turn into underscores. The two
  // bytes of é give a single one. A name with nothing usable becomes file.txt.
  for (auto [name, stored] :
       {std::pair("../my cv.pdf", "my_cv.pdf"), {"..", "file.txt"}, {"aéb", "a_b.txt"}}) {
    auto file = materialize_data_uri_file("data:text/plain,x", root.path(), name).value();
    EXPECT_EQ(file.filename(), stored);
    EXPECT_EQ(file.parent_path().parent_path(), root.path());
  }
}

TEST(Mime, FallsBackForUnknownTypes) {
  EXPECT_EQ(mime_for_path("a.PNG"), "image/png");
  // A leading dot starts a name and not an extension, so the default applies.
  EXPECT_EQ(mime_for_path(".png"), "text/html");
  EXPECT_TRUE(path_implies_mime("a.xml", "application/xml"));
  EXPECT_EQ(download_extension_for_content_type("Image/JPEG; q=1"), "jpg");
  EXPECT_EQ(download_extension_for_content_type("application/x-chrome-extension"), "bin");
  EXPECT_EQ(parse_input_mimetype("text/html; charset = utf-8")->charset, std::nullopt);
  EXPECT_FALSE(parse_input_mimetype("text/unheard-of"));
}

TEST(Cookie, ReadsAttributesInAnyCase) {
  auto cookie = parse_cookie(
                    " a = b=%20 ; DOMAIN=.a.test; secure; SameSite=lax; Max-Age=1;"
                    "Expires=Thu, 01-Jan-1970 00:01:00 GMT")
                    .value();
  // The domain loses its leading dot, while the value is not decoded.
  EXPECT_EQ(std::tie(cookie.name, cookie.value, cookie.domain), std::tuple("a", "b=%20", "a.test"));
  EXPECT_TRUE(cookie.secure && !cookie.http_only);
  EXPECT_EQ(cookie.same_site, SameSite::Lax);
  // One minute after the Unix epoch.
  EXPECT_EQ(cookie.expires, 60);
  EXPECT_FALSE(parse_cookie("a; b=c") || parse_cookie("=b"));
}

TEST(CssSelector, TellsSyntaxErrorsFromRareSyntax) {
  // The escape \31 followed by a blank is the digit 1, which lets an id begin with a digit.
  // Written plainly, as #1 below, it is refused.
  for (const auto* selector : {"a>b+c~d e, *", "#\\31 23.sm\\:x", "[a][b='x]' i][c|=d]",
                               "é::before", ":not(.a, b):has(> img):nth-child(2n + 1 of :is(p))"})
    EXPECT_TRUE(check_css_selector(selector)) << selector;
  for (const auto* selector : {"", "a,", "a >", "> a", "[a", "[a=]", "[a='b]", "#1", "a..b",
                               ":not(", "a)", "a{}", "//div", "a:"})
    EXPECT_FALSE(check_css_selector(selector)) << selector;

  std::string nested;
  // A parser that recursed without a limit would run out of stack on this, so depth has to end in
  // a refusal.
  for (int i = 0; i < 100'000; ++i) nested += ":is(";
  EXPECT_FALSE(check_css_selector(nested));
}

}  // namespace
}  // namespace quovix
