#include "policy/adblock_engine.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/json.h"
#include "base/text.h"
#include "policy/adblock_rule.h"
#include "policy/hide_elements.js.h"
#include "web/url.h"

namespace quovix {
namespace {

/// Rules filed under the hash of a word or a domain. A collision only costs a comparison.
template <typename Rule>
class RuleFile {
 public:
  /// A rule without keys is tried on every request.
  void add(Rule rule, std::span<const std::string> keys) {
    auto index = static_cast<std::uint32_t>(rules_.size());
    if (keys.empty()) unkeyed_.push_back(index);
    for (const auto& key : keys) keyed_.emplace(hash(key), index);
    rules_.push_back(std::move(rule));
  }

  std::size_t count(std::string_view key) const { return keyed_.count(hash(key)); }

  /// Calls `visit` for the rules without keys and those under `keys`, until it returns true.
  bool any_of(std::span<const std::string_view> keys, auto visit) const {
    for (auto key : keys)
      for (auto [entry, end] = keyed_.equal_range(hash(key)); entry != end; ++entry)
        if (visit(rules_[entry->second])) return true;
    return std::ranges::any_of(unkeyed_, [&](auto index) { return visit(rules_[index]); });
  }

 private:
  static std::size_t hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

  std::vector<Rule> rules_;
  std::unordered_multimap<std::size_t, std::uint32_t> keyed_;
  std::vector<std::uint32_t> unkeyed_;
};

/// Files a rule under one word that its URLs must hold, else under the sites it is limited to.
void file_rule(RuleFile<NetworkRule>& file, NetworkRule rule) {
  auto words = rule.required_words();
  std::erase_if(words, [](const std::string& word) {
    return word == "http" || word == "https" || word == "www" || word == "com";
  });
  // Long words are rare in URLs, and of those the one with the fewest rules keeps buckets short.
  auto best = std::ranges::min_element(words, {}, [&](const std::string& word) {
    return std::tuple(word.size() <= 3, file.count(word), -std::ssize(word));
  });
  auto keys = best == words.end() ? rule.domains().included : std::vector{*best};
  file.add(std::move(rule), keys);
}

/// The domains of `host`, and with `entities` their forms under any suffix, as keys.
std::vector<std::string_view> site_keys(std::string_view host, bool entities,
                                        std::vector<std::string>& storage) {
  auto keys = domain_suffixes(host);
  if (!entities) return keys;
  storage = entity_forms(keys);
  std::erase(storage, "");
  keys.insert(keys.end(), storage.begin(), storage.end());
  return keys;
}

/// A request with the keys under which rules for it may be filed.
class Lookup {
 public:
  Lookup(const AdblockRequest& request, bool entities)
      : request_(request), keys_(url_words(request.lower_url)) {
    std::ranges::copy(site_keys(request.source_host, entities, entities_),
                      std::back_inserter(keys_));
    std::ranges::sort(keys_);
    keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
  }

  bool matches(const RuleFile<NetworkRule>& file) const {
    return file.any_of(keys_, [&](const NetworkRule& rule) { return rule.matches(request_); });
  }

 private:
  const AdblockRequest& request_;
  std::vector<std::string> entities_;
  std::vector<std::string_view> keys_;
};

struct CosmeticRule {
  std::string selector;
  DomainList domains;
  bool exception;
};

/// Where the "##" of a cosmetic rule, or one of its relatives such as "#@#" and "#?#", begins.
std::optional<std::size_t> find_cosmetic_marker(std::string_view line) {
  auto begin = line.find('#');
  if (begin == std::string_view::npos) return std::nullopt;
  auto end = line.find_first_not_of("@?$%", begin + 1);
  return end != std::string_view::npos && line[end] == '#' ? std::optional(begin) : std::nullopt;
}

std::optional<CosmeticRule> parse_cosmetic_rule(std::string_view domains, std::string_view rest) {
  bool exception = rest.starts_with("#@#");
  if (!exception && !rest.starts_with("##")) return std::nullopt;
  auto selector = rest.substr(exception ? 3 : 2);
  // Scriptlets, HTML filters and rules that bring declarations of their own are not run.
  if (selector.empty() || selector.starts_with("+js(") || selector.starts_with('^') ||
      selector.starts_with('@') || selector.contains('{'))
    return std::nullopt;
  return CosmeticRule{std::string(selector), DomainList::parse(domains, ","), exception};
}

bool is_comment(std::string_view line) {
  return line.empty() || line.starts_with('!') || line.starts_with('[') || line == "#" ||
         line.starts_with("# ");
}

}  // namespace

struct AdblockEngine::Rules {
  bool add(std::string_view line) {
    if (auto marker = find_cosmetic_marker(line)) {
      auto rule = parse_cosmetic_rule(line.substr(0, *marker), line.substr(*marker));
      if (!rule) return false;
      cosmetic_entities |= rule->domains.has_entities;
      cosmetic.add(*rule, rule->domains.included);
      return true;
    }
    auto rule = NetworkRule::parse(line);
    if (!rule) return false;
    network_entities |= rule->domains().has_entities;
    auto& file = rule->is_exception() ? exceptions : rule->is_important() ? important : blocking;
    file_rule(file, std::move(*rule));
    return true;
  }

  /// Whether an exception lifts `what` for the whole page.
  bool lifts(AdblockTypes what, std::string_view page_url) const {
    auto page = AdblockRequest::make(page_url, page_url, what);
    return page && Lookup(*page, network_entities).matches(exceptions);
  }

  /// Whether some rule is limited to a site under any suffix, which costs each check a look-up.
  bool network_entities = false;
  bool cosmetic_entities = false;

  RuleFile<NetworkRule> important;
  RuleFile<NetworkRule> blocking;
  RuleFile<NetworkRule> exceptions;
  RuleFile<CosmeticRule> cosmetic;
};

AdblockEngine::AdblockEngine(std::span<const std::string> lists)
    : rules_(std::make_unique<Rules>()) {
  for (std::string_view list : lists) {
    for (auto line : split(without_byte_order_mark(list), "\n")) {
      line = trim(line);
      if (!is_comment(line)) ++(rules_->add(line) ? rule_count_ : skipped_count_);
    }
  }
}

AdblockEngine::~AdblockEngine() = default;

bool AdblockEngine::check_blocked(std::string_view url, std::string_view source_url,
                                  std::string_view request_type) const {
  auto request = AdblockRequest::make(url, source_url, adblock_request_type(request_type));
  if (!request) return false;
  Lookup lookup(*request, rules_->network_entities);
  if (lookup.matches(rules_->important)) return true;
  return lookup.matches(rules_->blocking) && !lookup.matches(rules_->exceptions) &&
         !rules_->lifts(kAdblockPageExemption, source_url);
}

std::optional<std::string> AdblockEngine::cosmetic_injection_script(
    std::string_view page_url) const {
  auto page = Url::parse(page_url);
  if (!page || rules_->lifts(kAdblockElementHiding, page_url)) return std::nullopt;
  bool only_specific = rules_->lifts(kAdblockGenericHiding, page_url);
  auto host = page->host.value_or("");

  std::vector<std::string_view> hidden;
  std::unordered_set<std::string_view> shown;
  std::vector<std::string> entities;
  auto keys = site_keys(host, rules_->cosmetic_entities, entities);
  rules_->cosmetic.any_of(keys, [&](const CosmeticRule& rule) {
    if (!rule.domains.covers(host)) return false;
    if (rule.exception)
      shown.insert(rule.selector);
    else if (!only_specific || !rule.domains.included.empty())
      hidden.emplace_back(rule.selector);
    return false;
  });
  std::erase_if(hidden, [&](auto selector) { return shown.contains(selector); });
  if (hidden.empty()) return std::nullopt;
  return fmt::format("({})({});", embedded::hide_elements_js, dump_json(Json(hidden)));
}

}  // namespace quovix
