#include "policy/robots_txt.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/number.h"
#include "base/text.h"
#include "web/percent_encoding.h"

namespace quovix {
namespace {

constexpr std::string_view kBotToken = "quovix";

/// How many bytes the wildcards of a group may skip between them in one check. A site chooses
/// both the rules and the path, and the thread that judges its navigations serves every page.
constexpr std::size_t kSearchBudget = 16 * 1024 * 1024;

std::string product_token(std::string_view agent) {
  if (agent.starts_with('*')) return "*";
  auto end = std::ranges::find_if_not(
      agent, [](char c) { return is_ascii_alnum(c) || c == '-' || c == '_'; });
  return ascii_lower({agent.begin(), end});
}

/// One spelling for each path: delimiters stay as they are written, escaped or not, and all
/// else is escaped exactly when it must be. That includes "*" and "$".
std::string normalize_path(std::string_view path) {
  constexpr std::string_view kDelimiters = ":/?#[]@!&()+,;=";
  std::string normal;
  while (!path.empty()) {
    auto run = path.substr(0, path.find_first_of(kDelimiters));
    normal += percent_encode_component(percent_decode(run));
    normal += path.substr(run.size(), 1);
    path.remove_prefix(std::min(run.size() + 1, path.size()));
  }
  return normal;
}

/// As `normalize_path`, keeping wildcards and a final "$".
std::string normalize_pattern(std::string_view pattern) {
  bool anchored = pattern.ends_with('$');
  if (anchored) pattern.remove_suffix(1);
  std::string normal;
  for (auto piece : split(pattern, "*")) normal += normalize_path(piece) + '*';
  normal.pop_back();
  return anchored ? normal + '$' : normal;
}

/// A wildcard stands for at most `reach` bytes.
bool matches(std::string_view pattern, std::string_view path, std::size_t reach) {
  bool anchored = pattern.ends_with('$');
  if (anchored) pattern.remove_suffix(1);
  auto pieces = split(pattern, "*");
  if (!path.starts_with(pieces.front())) return false;
  path.remove_prefix(pieces.front().size());
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    auto piece = pieces[i];
    if (anchored && i + 1 == pieces.size()) return path.ends_with(piece);
    // Unlike find, memmem takes linear time whatever it is given.
    const auto* found = static_cast<const char*>(memmem(
        path.data(), std::min(path.size(), reach + piece.size()), piece.data(), piece.size()));
    if (!found) return false;
    path.remove_prefix(found - path.data() + piece.size());
  }
  return !anchored || path.empty();
}

std::optional<Duration> parse_delay(std::string_view text) {
  auto seconds = parse_double(text);
  if (!seconds || !std::isfinite(*seconds)) return std::nullopt;
  return duration_from_seconds(*seconds);
}

}  // namespace

RobotsRules::RobotsRules(std::string_view text, std::string_view user_agent) {
  text = without_byte_order_mark(text);
  auto obey = [&](std::string_view agent) {
    if (auto group = read_group(text, agent)) groups_.push_back(std::move(*group));
  };
  obey(kBotToken);
  if (auto token = product_token(user_agent); !token.empty() && token != "*") obey(token);
  if (groups_.empty()) obey("*");
}

std::optional<RobotsRules::Group> RobotsRules::read_group(std::string_view text,
                                                          std::string_view agent) {
  std::optional<Group> group;
  bool applies = false;
  bool in_rules = false;
  while (!text.empty()) {
    auto line = text.substr(0, text.find_first_of("\r\n"));
    text.remove_prefix(std::min(line.size() + 1, text.size()));
    line = line.substr(0, line.find('#'));
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    auto key = ascii_lower(trim(line.substr(0, colon)));
    auto value = trim(line.substr(colon + 1));

    if (key == "user-agent") {
      // Consecutive agent lines share the rules that follow them.
      applies = (applies && !in_rules) || product_token(value) == agent;
      in_rules = false;
      if (applies && !group) group.emplace();
    } else if (key == "allow" || key == "disallow" || key == "crawl-delay") {
      in_rules = true;
      if (applies && !value.empty()) group->add(key, value);
    }
  }
  return group;
}

void RobotsRules::Group::add(std::string_view key, std::string_view value) {
  if (key == "crawl-delay") {
    crawl_delay = std::max(crawl_delay, parse_delay(value));
    return;
  }
  rules.push_back({normalize_pattern(value), key == "allow"});
  wildcards += std::ranges::count(value, '*');
}

bool RobotsRules::Group::allows(std::string_view path) const {
  // The longest match decides, and Allow wins a tie.
  std::pair<std::size_t, bool> best{0, true};
  auto reach = kSearchBudget / std::max<std::size_t>(wildcards, 1);
  for (const auto& rule : rules) {
    std::pair rank{rule.pattern.size(), rule.allow};
    if (rank > best && matches(rule.pattern, path, reach)) best = rank;
  }
  return best.second;
}

bool RobotsRules::allows(std::string_view path_and_query) const {
  auto path = normalize_path(path_and_query);
  return path == "/robots.txt" ||
         std::ranges::all_of(groups_, [&](const Group& group) { return group.allows(path); });
}

std::optional<Duration> RobotsRules::crawl_delay() const {
  std::optional<Duration> longest;
  for (const auto& group : groups_) longest = std::max(longest, group.crawl_delay);
  return longest;
}

}  // namespace quovix
