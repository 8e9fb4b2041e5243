#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace quovix {

/// A set of request types, and of the things that an exception can lift for a whole page.
using AdblockTypes = std::uint16_t;

inline constexpr AdblockTypes kAdblockPageExemption = 1 << 13;
inline constexpr AdblockTypes kAdblockElementHiding = 1 << 14;
inline constexpr AdblockTypes kAdblockGenericHiding = 1 << 15;

/// The type called "script", "sub_frame" and so on; "other" for an unknown name.
AdblockTypes adblock_request_type(std::string_view name);

/// A request, prepared once for all the rules that are tried on it.
struct AdblockRequest {
  /// Absent unless `url` is a web URL.
  static std::optional<AdblockRequest> make(std::string_view url, std::string_view source_url,
                                            AdblockTypes type);

  std::string url;  ///< Canonical, without user information and fragment, and cut if huge.
  std::string lower_url;
  std::size_t host_begin = 0;
  std::size_t host_end = 0;
  std::string source_host;
  bool third_party = false;
  AdblockTypes type = 0;
};

/// The sites that a rule is limited to. A domain stands for its sub-domains too.
struct DomainList {
  /// Domains with `separator` between them; "~" excludes one.
  static DomainList parse(std::string_view text, std::string_view separator);

  bool covers(std::string_view host) const;

  std::vector<std::string> included;
  std::vector<std::string> excluded;
  bool has_entities = false;  ///< Some entry is a site under any suffix, as "example.*".
};

/// One blocking or exception rule in EasyList syntax.
class NetworkRule {
 public:
  /// Absent for a rule with an option or an expression that is not understood.
  static std::optional<NetworkRule> parse(std::string_view line);

  bool matches(const AdblockRequest& request) const;

  /// Lower-case words, each of which is a whole word of every URL that the rule matches.
  std::vector<std::string> required_words() const;

  bool is_exception() const { return exception_; }
  bool is_important() const { return important_; }
  const DomainList& domains() const { return domains_; }

 private:
  enum class Anchor : std::uint8_t { None, Start, Host };

  bool parse_options(std::string_view options);
  bool parse_pattern(std::string_view pattern);
  bool matches_url(const AdblockRequest& request) const;

  std::string pattern_;
  std::shared_ptr<const re2::RE2> regex_;
  DomainList domains_;
  AdblockTypes types_ = 0;
  std::optional<bool> third_party_;
  Anchor anchor_ = Anchor::None;
  bool anchored_at_end_ = false;
  bool match_case_ = false;
  bool exception_ = false;
  bool important_ = false;
};

/// The runs of letters and digits in `text`.
std::vector<std::string_view> url_words(std::string_view text);

/// `host` and every domain above it.
std::vector<std::string_view> domain_suffixes(std::string_view host);

/// For each of `domains`, which `domain_suffixes` gave, its form with the public suffix written
/// "*": "example.*" for "example.co.uk". Empty for the public suffix and what is above it.
std::vector<std::string> entity_forms(std::span<const std::string_view> domains);

}  // namespace quovix
