/*
 * Turns URL text into a Url, resolves references against a base, and writes a Url back as text.
 * Parser cuts the fragment and query off the end, reads the scheme, then consumes the rest from
 * the front while it fills url_. The scheme has to come before the path, because it settles
 * special_, which decides whether a backslash counts as a slash, and base_, which is null from
 * then on for an absolute URL.
 */
#include "web/url.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "base/text.h"
#include "web/percent_encoding.h"
#include "web/url_host.h"

namespace quovix {
namespace {

constexpr auto npos = std::string_view::npos;

// What each component escapes besides control characters and non-ASCII bytes.
constexpr std::string_view kFragmentSet = " \"<>`";
constexpr std::string_view kQuerySet = " \"#<>";
constexpr std::string_view kSpecialQuerySet = " \"#<>'";
constexpr std::string_view kPathSet = " \"#<>?^`{}";
// None of these sets holds "%", so escapes already in the text stay as written. This one includes
// "/", ":" and "@", which would split the authority elsewhere when the URL is read again.
constexpr std::string_view kUserinfoSet = " \"#<>?^`{}/:;=@[\\]|";

// An entry here also makes a scheme special to the parser; "file", which has no port, is added in
// parse_scheme.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  static constexpr std::array<std::pair<std::string_view, std::uint16_t>, 5> kPorts{
      {{"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}, {"ftp", 21}}};
  for (auto [name, port] : kPorts)
    if (name == scheme) return port;
  return std::nullopt;
}

bool is_drive_letter(std::string_view segment) {
  return segment.size() == 2 && is_ascii_alpha(segment[0]) &&
         (segment[1] == ':' || segment[1] == '|');
}

bool starts_with_drive_letter(std::string_view path) {
  return is_drive_letter(path.substr(0, path.find_first_of("/\\")));
}

/// 1 for ".", 2 for "..", in any spelling; 0 for every other segment.
int count_dots(std::string_view segment) {
  // The longest spelling is "%2e%2e", six characters, so a longer segment need not be decoded.
  if (segment.size() > 6) return 0;
  auto decoded = percent_decode(segment);
  return decoded == "." || decoded == ".." ? static_cast<int>(decoded.size()) : 0;
}

std::string strip_ignored_characters(std::string_view text) {
  auto is_blank = [](unsigned char c) { return c <= ' '; };
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  std::string stripped(text);
  std::erase_if(stripped, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
  return stripped;
}

/// Removes `delimiter` and what follows it from `text`, and returns what followed.
std::optional<std::string_view> cut_suffix(std::string_view& text, char delimiter) {
  // A delimiter at the very end gives an empty suffix, not an absent one, so "/a?" keeps its empty
  // query.
  auto at = text.find(delimiter);
  if (at == npos) return std::nullopt;
  auto suffix = text.substr(at + 1);
  text = text.substr(0, at);
  return suffix;
}

class Parser {
 public:
  Parser(std::string_view text, const Url* base) : rest_(text), base_(base) {}

  Result<Url> parse() {
    // The "#" goes first, because a "?" after it belongs to the fragment: "a#b?c" has the fragment
    // "b?c" and no query.
    fragment_ = cut_suffix(rest_, '#');
    query_ = cut_suffix(rest_, '?');
    QUOVIX_TRY(parse_scheme());
    QUOVIX_TRY(url_.scheme == "file" ? parse_file() : parse_hierarchy());
    if (query_) url_.query = percent_encode(*query_, special_ ? kSpecialQuerySet : kQuerySet);
    if (fragment_) url_.fragment = percent_encode(*fragment_, kFragmentSet);
    return std::move(url_);
  }

 private:
  /// Leaves `base_` set only when the rest is relative to it.
  Result<> parse_scheme() {
    auto scheme = leading_scheme(rest_);
    if (scheme) {
      url_.scheme = ascii_lower(*scheme);
      rest_.remove_prefix(scheme->size() + 1);
    } else if (!base_) {
      return fail("relative URL without a base");
    } else {
      // A base such as "mailto:x" has no segments to resolve against, so a reference to it may be
      // a fragment and nothing else.
      bool base_is_opaque = !base_->host && !base_->path.starts_with('/');
      if (base_is_opaque && (!rest_.empty() || query_ || !fragment_))
        return fail("relative URL with a base that has no path");
      url_.scheme = base_->scheme;
    }
    special_ = url_.scheme == "file" || default_port(url_.scheme);
    // A reference with its own scheme stays relative just when it shares a special one with the
    // base. Against an http base, "http:x" is relative, but "https:x" names the host "x".
    if (scheme && base_ && (!special_ || base_->scheme != url_.scheme)) base_ = nullptr;
    return {};
  }

  Result<> parse_hierarchy() {
    if (leading_slashes() >= 2 || (special_ && !base_)) {
      rest_.remove_prefix(special_ ? leading_slashes() : 2);
      QUOVIX_TRY(parse_authority(take_segment()));
      parse_path_after_host();
    } else if (base_) {
      url_.username = base_->username;
      url_.password = base_->password;
      url_.host = base_->host;
      url_.port = base_->port;
      parse_relative_path();
    } else if (leading_slashes() == 1) {
      parse_path_after_host();
    } else {
      parse_opaque_path();
    }
    return {};
  }

  Result<> parse_file() {
    url_.host = "";
    if (leading_slashes() >= 2) return parse_file_with_host();
    if (!base_) {
      parse_path_after_host();
      return {};
    }
    url_.host = base_->host;
    if (starts_with_drive_letter(rest_.substr(leading_slashes()))) {
      parse_path_after_host();
      return {};
    }
    // A rooted path stays on the base's drive.
    if (leading_slashes() == 1 && starts_with_drive_letter(base_->path.substr(1)))
      url_.path = base_->path.substr(0, 3);
    // With the base path "/C:/a/b", "/x" is appended to the "/C:" set above and gives "/C:/x",
    // while "x" starts from the base's path and gives "/C:/a/x".
    parse_relative_path();
    return {};
  }

  Result<> parse_file_with_host() {
    rest_.remove_prefix(2);
    if (!starts_with_drive_letter(rest_)) {
      if (auto text = take_segment(); !text.empty()) {
        auto host = parse_special_host(text);
        if (!host) return std::unexpected(host.error());
        if (*host != "localhost") url_.host = std::move(*host);
      }
    }
    parse_path_after_host();
    return {};
  }

  Result<> parse_authority(std::string_view authority) {
    auto at = authority.rfind('@');
    if (at != npos) {
      auto username = authority.substr(0, at);
      // Has to precede the username, since cut_suffix shortens `username` to what stands before
      // its first ":".
      url_.password = percent_encode(cut_suffix(username, ':').value_or(""), kUserinfoSet);
      url_.username = percent_encode(username, kUserinfoSet);
      authority.remove_prefix(at + 1);
    }
    // The colons inside an IPv6 address are skipped. Without a "]" the search starts at npos and
    // finds nothing, so the whole text goes to the host parser, brackets included.
    auto colon = authority.find(':', authority.starts_with('[') ? authority.find(']') : 0);
    auto text = authority.substr(0, colon);
    if (text.empty() && (special_ || at != npos || colon != npos)) return fail("empty host");
    auto host = special_ ? parse_special_host(text) : parse_opaque_host(text);
    if (!host) return std::unexpected(host.error());
    url_.host = std::move(*host);
    return parse_port(colon == npos ? "" : authority.substr(colon + 1));
  }

  Result<> parse_port(std::string_view digits) {
    if (digits.empty()) return {};
    std::uint16_t port = 0;
    auto [end, error] = std::from_chars(digits.begin(), digits.end(), port);
    if (error != std::errc{} || end != digits.end()) return fail("invalid port number");
    // The default is an optional: for a scheme without one it differs from every number, and the
    // port is kept.
    if (port != default_port(url_.scheme)) url_.port = port;
    return {};
  }

  void parse_opaque_path() {
    url_.path = percent_encode(rest_, "");
    // A final space would be lost once the query or fragment after it is removed.
    if (url_.path.ends_with(' ')) url_.path.replace(url_.path.size() - 1, 1, "%20");
  }

  void parse_relative_path() {
    if (leading_slashes() > 0) return parse_path_after_host();
    url_.path = base_->path;
    if (rest_.empty()) {
      // Holds for a reference without a query of its own; otherwise parse() overwrites it
      // afterwards.
      url_.query = base_->query;
      return;
    }
    drop_last_segment();
    append_segments();
  }

  void parse_path_after_host() {
    if (rest_.empty() && !special_) return;
    if (leading_slashes() > 0) rest_.remove_prefix(1);
    append_segments();
  }

  void append_segments() {
    for (bool last = false; !last;) {
      auto segment = take_segment();
      // The rest is empty when no slash followed the segment. After the slash of "a/" the loop
      // runs once more, and the empty segment writes the final "/".
      last = rest_.empty();
      if (!last) rest_.remove_prefix(1);

      if (int dots = count_dots(segment)) {
        if (dots == 2) drop_last_segment();
        // A final dot segment names a directory: "/a/b/.." becomes "/a/".
        if (last) url_.path += '/';
      } else if (url_.scheme == "file" && url_.path.empty() && is_drive_letter(segment)) {
        url_.path = {'/', segment[0], ':'};
      } else {
        url_.path += '/' + percent_encode(segment, kPathSet);
      }
    }
  }

  void drop_last_segment() {
    if (url_.path.empty()) return;
    // Keeps ".." from climbing above the drive, so "/C:" stays. The empty path is handled before
    // this because substr(1) would throw on it.
    if (url_.scheme == "file" && is_drive_letter(std::string_view(url_.path).substr(1))) return;
    url_.path.resize(url_.path.rfind('/'));
  }

  std::string_view slashes() const { return special_ ? "/\\" : "/"; }

  std::size_t leading_slashes() const {
    return std::min(rest_.find_first_not_of(slashes()), rest_.size());
  }

  std::string_view take_segment() {
    auto segment = rest_.substr(0, rest_.find_first_of(slashes()));
    rest_.remove_prefix(segment.size());
    return segment;
  }

  // This and the two views below point into the constructor's text, which must outlive parse().
  std::string_view rest_;
  std::optional<std::string_view> query_;
  std::optional<std::string_view> fragment_;
  const Url* base_;
  bool special_ = false;
  Url url_;
};

}  // namespace

std::optional<std::string_view> leading_scheme(std::string_view text) {
  auto end = std::ranges::find_if_not(
      text, [](char c) { return is_ascii_alnum(c) || c == '+' || c == '-' || c == '.'; });
  // The first test guards the dereference and, for empty text, front(). "host:80" passes as having
  // the scheme "host".
  if (end == text.end() || *end != ':' || !is_ascii_alpha(text.front())) return std::nullopt;
  return std::string_view(text.begin(), end);
}

Result<Url> Url::parse(std::string_view text) {
  return Parser(strip_ignored_characters(text), nullptr).parse();
}

Result<Url> Url::join(std::string_view reference) const {
  return Parser(strip_ignored_characters(reference), this).parse();
}

std::optional<IpAddress> Url::ip_address() const {
  return host ? host_ip_address(*host) : std::nullopt;
}

std::optional<std::uint16_t> Url::effective_port() const {
  return port ? port : default_port(scheme);
}

std::string Url::authority() const {
  return host.value_or("") + (port ? ":" + std::to_string(*port) : "");
}

std::string Url::origin() const { return scheme + "://" + authority(); }

std::string Url::path_and_query() const { return query ? path + '?' + *query : path; }

// The path "//x" without a host is written as "foo:/.//x"; parsing drops the "." segment and
// restores "//x".
std::string to_string(const Url& url) {
  std::string text = url.scheme + ':';
  if (url.host) {
    text += "//" + url.username;
    if (!url.password.empty()) text += ':' + url.password;
    if (!url.username.empty() || !url.password.empty()) text += '@';
    text += url.authority();
  } else if (url.path.starts_with("//")) {
    text += "/.";  // Keeps the path from being read back as a host.
  }
  text += url.path_and_query();
  if (url.fragment) text += '#' + *url.fragment;
  return text;
}

}  // namespace quovix
