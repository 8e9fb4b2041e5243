/*
 * Turns the lines of a filter list into rules and tests web requests against them. The work on a
 * request's URL is done once, in `AdblockRequest::make`, and `NetworkRule::matches` then compares
 * type bits, party and source site before it searches the URL. Parsing takes the options off a
 * line before it reads the pattern, because "match-case" decides how the pattern is stored. Words
 * are cut from patterns and URLs by the same function, so the two sets can be compared.
 */
#include "policy/adblock_rule.h"

#include <re2/re2.h>

#include <algorithm>

#include "base/text.h"
#include "web/url.h"
#include "web/url_helpers.h"

namespace quovix {
namespace {

constexpr auto npos = std::string_view::npos;

// Every word of a URL brings rules that search all of it, and a page can make URLs of megabytes.
constexpr std::size_t kMaxUrlBytes = 8192;
// Counts the dot before a suffix too, so the suffixes kept have at most 253 bytes.
constexpr std::size_t kMaxDomainBytes = 254;

constexpr AdblockTypes kOther = 1 << 0;
// Bits 0 to 10, "other" to "media". Documents and popups lie outside, so a rule that names no type
// does not match a popup.
constexpr AdblockTypes kSubresources = (1 << 11) - 1;
constexpr AdblockTypes kDocument = 1 << 11;

// Aliases share a bit. The last four names are no requests but parts of a page that an exception
// can lift, and they parse like any other type.
constexpr std::pair<std::string_view, AdblockTypes> kTypeNames[] = {
    {"other", kOther},
    {"script", 1 << 1},
    {"image", 1 << 2},
    {"stylesheet", 1 << 3},
    {"css", 1 << 3},
    {"object", 1 << 4},
    {"xmlhttprequest", 1 << 5},
    {"xhr", 1 << 5},
    {"subdocument", 1 << 6},
    {"sub_frame", 1 << 6},
    {"frame", 1 << 6},
    {"ping", 1 << 7},
    {"websocket", 1 << 8},
    {"font", 1 << 9},
    {"media", 1 << 10},
    {"document", kDocument},
    {"doc", kDocument},
    {"popup", 1 << 12},
    {"elemhide", kAdblockElementHiding},
    {"ehide", kAdblockElementHiding},
    {"generichide", kAdblockGenericHiding},
    {"ghide", kAdblockGenericHiding},
};

// An unknown name is left to the caller: a request falls back to "other", while an option may
// still be something else than a type.
std::optional<AdblockTypes> type_named(std::string_view name) {
  for (auto [known, type] : kTypeNames)
    if (known == name) return type;
  return std::nullopt;
}

// "%" belongs to a word, so an escaped byte such as "%20" does not count as a separator.
bool is_separator(char c) {
  return !is_ascii_alnum(c) && c != '_' && c != '-' && c != '.' && c != '%';
}

/// Where `piece`, which has no "*", ends when it matches at `at`. A "^" matches one separator or
/// the end of the URL.
std::size_t match_piece(std::string_view piece, std::string_view url, std::size_t at) {
  for (char c : piece) {
    // The end is not used up: "com^" matches a URL that ends in "com", and the position returned
    // is the URL's size.
    if (at == url.size()) {
      if (c != '^') return npos;
    } else if (c == '^' ? is_separator(url[at]) : c == url[at]) {
      ++at;
    } else {
      return npos;
    }
  }
  return at;
}

/// Matches `pattern` at `at`, or with `floating` anywhere after it. Taking the first match of
/// each piece is enough, so nothing is ever tried twice.
bool match_pattern(std::string_view pattern, std::string_view url, std::size_t at, bool floating,
                   bool to_end) {
  // Each turn handles the text up to the next "*". After the first one the piece may float, since
  // a wildcard stands before it. With "ad*js" floating on "xadyjs", "ad" matches at 1 and ends at
  // 3, then "js" fails at 3 and matches at 4.
  for (;; floating = true) {
    auto star = pattern.find('*');
    auto piece = pattern.substr(0, star);
    auto end = match_piece(piece, url, at);
    // The last piece of an end-anchored pattern must also finish at the end of the URL, so an
    // earlier match is passed over.
    while (end == npos || (star == npos && to_end && end != url.size())) {
      // Tested only after the position has been tried, so an empty piece or a "^" still gets its
      // chance at the very end.
      if (!floating || at == url.size()) return false;
      end = match_piece(piece, url, ++at);
    }
    if (star == npos) return true;
    pattern.remove_prefix(star + 1);
    at = end;
  }
}

// A host without a registrable domain counts as a site of its own.
std::string site_of(const std::string& host) { return registrable_domain(host).value_or(host); }

}  // namespace

AdblockTypes adblock_request_type(std::string_view name) {
  return type_named(name).value_or(kOther);
}

std::optional<AdblockRequest> AdblockRequest::make(std::string_view url,
                                                   std::string_view source_url, AdblockTypes type) {
  auto target = Url::parse(url);
  if (!target || !(target->is_http() || target->scheme == "ws" || target->scheme == "wss"))
    return std::nullopt;
  AdblockRequest request;
  request.url = (target->origin() + target->path_and_query()).substr(0, kMaxUrlBytes);
  request.lower_url = ascii_lower(request.url);
  // Skips the scheme and "://", so for "https" the host begins at 8. Both offsets serve
  // `lower_url` as well, and the end is clamped because the URL may have been cut inside the host.
  request.host_begin = target->scheme.size() + 3;
  request.host_end = std::min(request.host_begin + target->host->size(), request.url.size());
  if (auto source = Url::parse(source_url)) request.source_host = source->host.value_or("");
  request.third_party = site_of(*target->host) != site_of(request.source_host);
  request.type = type;
  return request;
}

DomainList DomainList::parse(std::string_view text, std::string_view separator) {
  DomainList list;
  for (auto domain : split(text, separator)) {
    if (domain.starts_with('~'))
      list.excluded.push_back(ascii_lower(domain.substr(1)));
    else if (!domain.empty())
      list.included.push_back(ascii_lower(domain));
    // Lets `covers` skip the public suffix look-up for lists that have no such entry.
    list.has_entities |= domain.ends_with(".*");
  }
  return list;
}

bool DomainList::covers(std::string_view host) const {
  if (included.empty() && excluded.empty()) return true;
  auto domains = domain_suffixes(host);
  auto entities = has_entities ? entity_forms(domains) : std::vector<std::string>();
  // The most specific entry decides; "example.*" stands just below "example.co.uk".
  for (std::size_t i = 0; i < domains.size(); ++i) {
    auto entity = i < entities.size() ? std::string_view(entities[i]) : std::string_view();
    for (auto name : {domains[i], entity}) {
      if (name.empty()) continue;
      // Exclusion is tested first, so a name in both lists is excluded. With
      // "example.com|~shop.example.com", the host "a.shop.example.com" reaches the excluded entry
      // before "example.com" and is not covered.
      if (std::ranges::count(excluded, name) > 0) return false;
      if (std::ranges::count(included, name) > 0) return true;
    }
  }
  // No entry applied: a list of exclusions alone covers every other host, a list with inclusions
  // does not.
  return included.empty();
}

std::optional<NetworkRule> NetworkRule::parse(std::string_view line) {
  NetworkRule rule;
  rule.exception_ = line.starts_with("@@");
  if (rule.exception_) line.remove_prefix(2);

  // An expression may hold a "$" of its own, so a line that is nothing but an expression is not
  // searched for options. "/ads/$script" does not end in "/" and is still split.
  bool is_bare_regex = line.starts_with('/') && line.ends_with('/');
  if (auto dollar = line.rfind('$'); dollar != npos && !is_bare_regex) {
    if (!rule.parse_options(ascii_lower(line.substr(dollar + 1)))) return std::nullopt;
    line = line.substr(0, dollar);
  }
  if (!rule.parse_pattern(line)) return std::nullopt;

  // Zero means that no type was named; `parse_options` refuses a rule whose types cancel out, so
  // that case cannot arrive here.
  if (rule.types_ == 0) {
    // Only a rule against a whole host keeps the page itself from loading.
    bool whole_host = rule.anchor_ == Anchor::Host &&
                      rule.pattern_.find_first_of("/*^") == rule.pattern_.size() - 1;
    // For "||ads.com^" the stored pattern is "ads.com^", whose first delimiter is its last
    // character, so documents are included. "||ads.com/x^" has one earlier and gets subresources
    // only.
    rule.types_ = kSubresources | (whole_host || rule.exception_ ? kDocument : 0);
  } else if (rule.exception_ && (rule.types_ & kDocument) != 0) {
    // Only an exception that names the document type itself lifts these for the page; the default
    // above does not add them.
    rule.types_ |= kAdblockPageExemption | kAdblockElementHiding;
  }
  return rule;
}

bool NetworkRule::parse_options(std::string_view options) {
  AdblockTypes negated_types = 0;
  for (auto option : split(options, ",")) {
    bool negated = option.starts_with('~');
    auto name = option.substr(negated ? 1 : 0);
    if (auto type = type_named(name))
      (negated ? negated_types : types_) |= *type;
    else if (name == "third-party" || name == "3p")
      third_party_ = !negated;
    else if (name == "first-party" || name == "1p")
      third_party_ = negated;
    else if (option.starts_with("domain="))
      domains_ = DomainList::parse(option.substr(option.find('=') + 1), "|");
    else if (option == "match-case")
      match_case_ = true;
    else if (option == "important")
      important_ = true;
    else
      return false;
  }
  if (negated_types == 0) return true;
  // With negated types alone, the rule starts from all subresources: "~script" leaves 2047 - 2 =
  // 2045.
  types_ = (types_ != 0 ? types_ : kSubresources) & ~negated_types;
  return types_ != 0;
}

bool NetworkRule::parse_pattern(std::string_view pattern) {
  // "/" and "//" are too short to hold an expression and are taken as plain text.
  if (pattern.size() > 2 && pattern.starts_with('/') && pattern.ends_with('/')) {
    RE2::Options options(RE2::Quiet);
    options.set_case_sensitive(match_case_);
    // Copies of a rule share one compiled expression.
    regex_ = std::make_shared<const RE2>(pattern.substr(1, pattern.size() - 2), options);
    return regex_->ok();
  }
  if (pattern.starts_with('|')) {
    anchor_ = pattern.starts_with("||") ? Anchor::Host : Anchor::Start;
    pattern.remove_prefix(anchor_ == Anchor::Host ? 2 : 1);
  }
  anchored_at_end_ = pattern.ends_with('|');
  if (anchored_at_end_) pattern.remove_suffix(1);
  // Must agree with the choice of URL in `matches_url`: a lower-case pattern is only ever compared
  // with the lower-case URL.
  pattern_ = match_case_ ? std::string(pattern) : ascii_lower(pattern);
  return true;
}

bool NetworkRule::matches(const AdblockRequest& request) const {
  // A rule without a party option compares the request's value with itself, which is true for
  // both.
  return (types_ & request.type) != 0 &&
         third_party_.value_or(request.third_party) == request.third_party &&
         domains_.covers(request.source_host) && matches_url(request);
}

bool NetworkRule::matches_url(const AdblockRequest& request) const {
  if (regex_) return RE2::PartialMatch(request.url, *regex_);
  std::string_view url = match_case_ ? request.url : request.lower_url;
  if (anchor_ != Anchor::Host)
    return match_pattern(pattern_, url, 0, anchor_ == Anchor::None, anchored_at_end_);
  for (auto label = request.host_begin; label < request.host_end; ++label) {
    if (label > request.host_begin && url[label - 1] != '.') continue;
    if (match_pattern(pattern_, url, label, false, anchored_at_end_)) return true;
  }
  return false;
}

// "||example.com/ad" gives "example" and "com" but not "ad", since the URL may go on as "ads". An
// expression leaves the pattern empty and so gives no words.
std::vector<std::string> NetworkRule::required_words() const {
  std::string_view pattern = pattern_;
  std::vector<std::string> words;
  for (auto word : url_words(pattern)) {
    // Beside a wildcard or a free end, the URL's word may be longer.
    bool starts =
        word.begin() == pattern.begin() ? anchor_ != Anchor::None : word.begin()[-1] != '*';
    bool ends = word.end() == pattern.end() ? anchored_at_end_ : *word.end() != '*';
    if (starts && ends) words.push_back(ascii_lower(word));
  }
  return words;
}

// The views point into `text`, which must outlive them.
std::vector<std::string_view> url_words(std::string_view text) {
  std::vector<std::string_view> words;
  for (auto begin = text.begin(); begin != text.end();) {
    begin = std::find_if(begin, text.end(), is_ascii_alnum);
    auto end = std::find_if_not(begin, text.end(), is_ascii_alnum);
    if (begin != end) words.emplace_back(begin, end);
    begin = end;
  }
  return words;
}

std::vector<std::string_view> domain_suffixes(std::string_view host) {
  // The host comes first and each suffix after it is shorter; `covers` and `entity_forms` rely on
  // this order.
  std::vector<std::string_view> suffixes{host};
  for (auto dot = host.find('.'); dot != npos; dot = host.find('.', dot + 1))
    if (host.size() - dot <= kMaxDomainBytes) suffixes.push_back(host.substr(dot + 1));
  return suffixes;
}

std::vector<std::string> entity_forms(std::span<const std::string_view> domains) {
  // Keeps one slot for each domain, since `covers` pairs the two lists by index.
  // "shop.example.co.uk" gives "shop.example.*", "example.*" and two empty strings.
  std::vector<std::string> forms(domains.size());
  auto suffix = domains.empty() ? std::nullopt : public_suffix(domains.front());
  if (!suffix) return forms;
  for (std::size_t i = 0; i < domains.size(); ++i) {
    // The dot makes the suffix begin at a label, and leaves the public suffix itself without a
    // form.
    auto site = strip_suffix(domains[i], "." + *suffix);
    if (site && !site->empty()) forms[i] = std::string(*site) + ".*";
  }
  return forms;
}

}  // namespace quovix
