#include "web/html_document.h"

#include <algorithm>
#include <array>

#include "base/file.h"
#include "base/log.h"
#include "base/text.h"

namespace quovix {
namespace {

constexpr auto npos = std::string_view::npos;
constexpr std::string_view kSpace = " \t\n\r\f";
constexpr std::string_view kNameEnd = " \t\n\r\f/>=";

struct DocumentFacts {
  bool has_doctype = false;
  bool declares_charset = false;
  bool has_base = false;
};

/// Reads the start tags of lower-cased HTML. A tree builder would tell no more, and takes
/// quadratic time on deeply nested input, which any caller of the server can send.
class TagScanner {
 public:
  explicit TagScanner(std::string_view html) : rest_(html) {}

  DocumentFacts scan() {
    do skip(kSpace);
    while (skip_comment());
    facts_.has_doctype = rest_.starts_with("<!doctype");
    while (take_until("<"), !rest_.empty()) {
      if (skip_comment()) continue;
      rest_.remove_prefix(1);
      if (!rest_.empty() && is_ascii_alpha(rest_.front())) read_element(take_until(kNameEnd));
    }
    return facts_;
  }

 private:
  void read_element(std::string_view name) {
    static constexpr std::array<std::string_view, 9> kRawText{
        "script", "style", "title", "textarea", "xmp", "iframe", "noembed", "noframes", "noscript"};
    bool charset = attributes_declare_charset();
    if (name == "meta" && charset) facts_.declares_charset = true;
    if (name == "base") facts_.has_base = true;
    if (std::ranges::count(kRawText, name) > 0) advance(rest_.find("</" + std::string(name)));
  }

  bool attributes_declare_charset() {
    bool charset = false;
    bool content_type = false;
    bool content_names_charset = false;
    while (skip(" \t\n\r\f/="), !rest_.empty() && !rest_.starts_with('>')) {
      auto name = take_until(kNameEnd);
      auto value = take_attribute_value();
      charset |= name == "charset";
      content_type |= name == "http-equiv" && value == "content-type";
      content_names_charset |= name == "content" && value.contains("charset");
    }
    return charset || (content_type && content_names_charset);
  }

  std::string_view take_attribute_value() {
    skip(kSpace);
    if (!rest_.starts_with('=')) return {};
    advance(1);
    skip(kSpace);
    if (!rest_.starts_with('"') && !rest_.starts_with('\'')) return take_until(" \t\n\r\f>");
    auto value = take_until(advance(1));
    advance(1);
    return value;
  }

  /// An XML declaration is a comment to an HTML parser.
  bool skip_comment() {
    if (!rest_.starts_with("<!--") && !rest_.starts_with("<?")) return false;
    std::string_view end = rest_[1] == '?' ? ">" : "-->";
    advance(rest_.find(end));
    advance(end.size());
    return true;
  }

  std::string_view advance(std::size_t count) {
    auto passed = rest_.substr(0, count);
    rest_.remove_prefix(passed.size());
    return passed;
  }
  std::string_view take_until(std::string_view ends) { return advance(rest_.find_first_of(ends)); }
  void skip(std::string_view characters) { advance(rest_.find_first_not_of(characters)); }

  std::string_view rest_;
  DocumentFacts facts_;
};

bool is_other_encoding(const std::optional<std::string>& charset) {
  auto name = ascii_lower(trim(charset.value_or("")));
  return !name.empty() && name != "utf8" && name != "utf-8" && name != "us-ascii";
}

std::string base_element(std::string_view url) {
  return "<base href=\"" + escape_attribute(url) + "\">";
}

/// The position of the ">" of the first head start tag in lower-cased HTML.
std::size_t find_head_end(std::string_view html) {
  constexpr std::string_view kHead = "<head";
  for (auto at = html.find(kHead); at != npos; at = html.find(kHead, at + 1))
    if (html.substr(at + kHead.size(), 1).find_first_of("\t\n\r />") == 0)
      return html.find('>', at);
  return npos;
}

}  // namespace

std::optional<std::string> normalize_html(std::string_view html,
                                          const HtmlNormalizeOptions& options) {
  if (html.size() > kMaxInputBytes || !is_valid_utf8(html)) return std::nullopt;
  auto mark = html.substr(0, html.size() - without_byte_order_mark(html).size());
  html.remove_prefix(mark.size());
  auto facts = TagScanner(ascii_lower(html)).scan();
  if (facts.has_doctype) return std::nullopt;

  std::string prefix = "<!DOCTYPE html>";
  if (!facts.declares_charset && !is_other_encoding(options.charset))
    prefix += "<meta charset=\"utf-8\">";
  if (options.base_url && !facts.has_base) prefix += base_element(*options.base_url);
  log::info(
      "Input content has no doctype; prepending {} so it renders as a standards-mode document",
      prefix);
  return fmt::format("{}{}\n{}", mark, prefix, html);
}

std::optional<std::string> normalize_html_file(const std::filesystem::path& path,
                                               const HtmlNormalizeOptions& options) {
  std::error_code error;
  if (std::filesystem::file_size(path, error) > kMaxInputBytes && !error) return std::nullopt;
  auto html = read_file(path);
  if (html) return normalize_html(*html, options);
  log::debug("Skipping HTML normalization for {}: {}", path, html.error());
  return std::nullopt;
}

std::string normalize_for_relocation(std::string_view html, const HtmlNormalizeOptions& options) {
  if (auto normalized = normalize_html(html, options)) return std::move(*normalized);
  std::string document(html);
  if (!options.base_url) return document;

  if (is_valid_utf8(html)) {
    auto lower = ascii_lower(html);
    if (lower.contains("<base ") || lower.contains("<base>")) return document;
    if (auto end = find_head_end(lower); end != npos)
      return document.insert(end + 1, base_element(*options.base_url));
  }
  log::warn(
      "Relocated HTML content has no <head> to anchor a <base>; relative subresources may not "
      "resolve");
  return document;
}

std::string escape_attribute(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

}  // namespace quovix
