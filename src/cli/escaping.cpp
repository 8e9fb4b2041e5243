/*
 * Turns values into text for a shell command or a JSON string, and blanks out the parts that must
 * not be shown. filter_secret picks a filter by the kind of secret, and each filter keeps the
 * harmless surroundings, such as a host or a cookie's attributes, so that the command stays
 * recognizable. Quoting is a separate step that knows nothing of secrets. A caller that needs both
 * should filter first, because the filters look for delimiters in the plain value and quoting
 * would add characters around it.
 */
#include "cli/escaping.h"

#include "base/product.h"
#include "base/text.h"
#include "request/connection_string.h"
#include "web/data_uri.h"
#include "web/url.h"

namespace quovix {
namespace {

// One of these characters anywhere in a word is enough to have it quoted. Some, such as "~", are
// special only in certain places, but quoting too often does no harm.
constexpr std::string_view kShellSyntax = R"(!"#$&'()*;<>?[\]`{|}~)";
// Must be in lower case, because a header's name is lowered before it is compared with these.
constexpr std::string_view kCredentialHeaders[] = {"authorization", "proxy-authorization",
                                                   "cookie"};

bool needs_quoting(std::string_view text) {
  // An empty word needs quotes, or the shell would drop it and the next word would take its place
  // as an argument.
  if (text.empty() || text.find_first_of(kShellSyntax) != std::string_view::npos) return true;
  // Takes one decoded character at a time rather than one byte, so that white space outside ASCII
  // is tested too. text is a view passed by value, so using it up does not affect the caller.
  while (!text.empty())
    if (is_white_space(pop_char(text))) return true;
  return false;
}

std::string filter_user_info(std::string_view text) {
  const auto scheme_end = text.find("://");
  const size_t start = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  // Without "/", "?" or "#" the search gives npos, and substr then cuts the huge length down to
  // the rest of the text.
  auto authority = text.substr(start, text.find_first_of("/?#", start) - start);
  // A password with a bare "/", "?" or "#" ends the authority early, and is taken for a port.
  if (!authority.contains('@') && authority.contains(':') &&
      !Url::parse(fmt::format("http://{}", authority)))
    authority = text.substr(start);
  // The last "@" is taken because a password may itself contain one. With "user:a@b@host" the
  // first one would leave "b" in the output.
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(text);
  return fmt::format("{}{}{}", text.substr(0, start), kFiltered, text.substr(start + at));
}

/// Also "user:password@host", but neither the file "logo@2x.png" nor a data: URI.
bool may_hold_user_info(std::string_view text) { return text.contains(':') && !is_data_uri(text); }

// Keeps the name as it was typed and replaces the whole value: "Cookie: a=1" becomes "Cookie:
// [FILTERED]". A header without a colon is taken as all name.
std::string filter_header(std::string_view header) {
  const auto name = header.substr(0, header.find(':'));
  // HTTP header names ignore case, and blanks may surround what was typed, so both are evened out
  // for the comparison only.
  if (!is_one_of(ascii_lower(trim(name)), kCredentialHeaders)) return std::string(header);
  return fmt::format("{}: {}", name, kFiltered);
}

// Hides the value up to the first ";" and keeps the attributes: "session=abc123;
// Domain=example.com" becomes "session=[FILTERED]; Domain=example.com".
std::string filter_cookie(std::string_view cookie) {
  // When there is no ";", the whole cookie is the pair, and the rest appended at the end is empty.
  const auto pair = cookie.substr(0, cookie.find(';'));
  // Without "=", this keeps nothing of the pair.
  const auto name = pair.substr(0, pair.find('=') + 1);
  // name already includes the "=". Where the pair has none, npos + 1 wraps round to 0, so name is
  // empty and the whole pair is replaced.
  return fmt::format("{}{}{}", name, kFiltered, cookie.substr(pair.size()));
}

}  // namespace

// Between apostrophes a POSIX shell gives no character a special meaning, so only the apostrophe
// itself needs care. It closes the quoted part, adds an apostrophe between double quotes and opens
// a new part: it's becomes 'it'"'"'s'.
std::string shell_quote(std::string_view text) {
  return "'" + replace_all(text, "'", R"('"'"')") + "'";
}

std::string shell_escape(std::string_view text) {
  return needs_quoting(text) ? shell_quote(text) : std::string(text);
}

// Works on decoded characters, so a character outside ASCII is never split. The caller has to add
// the surrounding quotation marks.
std::string json_escape(std::string_view text) {
  // kPlain and kLetters are parallel: the character at one index is written as a backslash and the
  // letter at the same index, so a line feed at index 1 becomes \n. Both must be extended
  // together.
  constexpr std::u32string_view kPlain = U"\t\n\r\"\\";
  constexpr std::string_view kLetters = "tnr\"\\";
  std::string escaped;
  while (!text.empty()) {
    const char32_t c = pop_char(text);
    if (const auto index = kPlain.find(c); index != std::u32string_view::npos) {
      // The braces append two characters, the backslash and its letter.
      escaped += {'\\', kLetters[index]};
    } else if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) {
      escaped += fmt::format("\\u{:04x}", static_cast<uint32_t>(c));
    } else {
      append_utf8(escaped, c);
    }
  }
  return escaped;
}

// There is no default case, so that a compiler can warn when a new kind of secret is added without
// a filter.
std::string filter_secret(Secret secret, std::string_view value) {
  switch (secret) {
    case Secret::None:
      return std::string(value);
    case Secret::Whole:
      return std::string(kFiltered);
    case Secret::UserInfo:
      // The check comes first so that values that are no URL with credentials, such as a file name
      // with "@" or a data: URI, are shown unchanged.
      return may_hold_user_info(value) ? filter_user_info(value) : std::string(value);
    case Secret::Connection:
      // The keys and header values go first, then the user information. No colon is required here,
      // unlike above, because a key may stand alone before the "@": for "key@host" the second step
      // by itself gives "[FILTERED]@host".
      return filter_user_info(mask_connection_string(value));
    case Secret::Header:
      return filter_header(value);
    case Secret::Cookie:
      return filter_cookie(value);
  }
  // Every enumerator returns above. A value cast from outside the enumeration would make this
  // undefined behaviour.
  std::unreachable();
}

}  // namespace quovix
