#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/time.h"

namespace quovix {

/// What one robots.txt (RFC 9309) asks of this program: the groups for "quovix" and for the user
/// agent's first product token, or the "*" groups when it names neither.
class RobotsRules {
 public:
  /// Allows everything.
  RobotsRules() = default;
  RobotsRules(std::string_view text, std::string_view user_agent);

  bool allows(std::string_view path_and_query) const;

  std::optional<Duration> crawl_delay() const;

 private:
  struct Rule {
    std::string pattern;
    bool allow;
  };

  /// The merged groups of one agent.
  struct Group {
    void add(std::string_view key, std::string_view value);
    bool allows(std::string_view path) const;

    std::vector<Rule> rules;
    std::size_t wildcards = 0;  ///< In all the rules.
    std::optional<Duration> crawl_delay;
  };

  static std::optional<Group> read_group(std::string_view text, std::string_view agent);

  std::vector<Group> groups_;
};

}  // namespace quovix
