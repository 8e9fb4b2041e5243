#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quovix {

/// Hides secrets within a text, each behind a stand-in. A secret that holds another, wherever in
/// it, is hidden whole, and secrets that overlap in the text are hidden together, so that no part
/// of one is left in the clear.
class SecretMask {
 public:
  /// An empty secret is ignored. A secret added again takes the new stand-in.
  void add(std::string secret, std::string stand_in);

  /// Each secret and its stand-in, longest first.
  const std::vector<std::pair<std::string, std::string>>& entries() const { return secrets_; }

  /// The stand-in of a text that is itself a secret.
  const std::string* find(std::string_view text) const;

  std::string apply(std::string_view text) const;

 private:
  /// The longest secret that begins at `position`.
  const std::pair<std::string, std::string>* match_at(std::string_view text, size_t position) const;

  /// Longest first.
  std::vector<std::pair<std::string, std::string>> secrets_;
};

}  // namespace quovix
