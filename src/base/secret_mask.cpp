#include "base/secret_mask.h"

#include <algorithm>

namespace quovix {

void SecretMask::add(std::string secret, std::string stand_in) {
  if (secret.empty()) return;
  const auto known = std::ranges::find(secrets_, secret, [](const auto& e) { return e.first; });
  if (known != secrets_.end()) {
    known->second = std::move(stand_in);
    return;
  }
  const auto place = std::ranges::upper_bound(secrets_, secret.size(), std::greater{},
                                              [](const auto& entry) { return entry.first.size(); });
  secrets_.emplace(place, std::move(secret), std::move(stand_in));
}

const std::string* SecretMask::find(std::string_view text) const {
  const auto entry = std::ranges::find(secrets_, text, [](const auto& e) { return e.first; });
  return entry != secrets_.end() ? &entry->second : nullptr;
}

const std::pair<std::string, std::string>* SecretMask::match_at(std::string_view text,
                                                                size_t position) const {
  const std::string_view rest = text.substr(position);
  const auto entry = std::ranges::find_if(
      secrets_, [&](const auto& secret) { return rest.starts_with(secret.first); });
  return entry != secrets_.end() ? &*entry : nullptr;
}

std::string SecretMask::apply(std::string_view text) const {
  if (secrets_.empty()) return std::string(text);
  std::string masked;
  masked.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto* secret = match_at(text, i);
    if (secret == nullptr) {
      masked.push_back(text[i++]);
      continue;
    }
    // A secret that begins within this one and runs past it goes with it.
    size_t end = i + secret->first.size();
    for (size_t j = i + 1; j < end; ++j)
      if (const auto* next = match_at(text, j)) end = std::max(end, j + next->first.size());
    masked += secret->second;
    i = end;
  }
  return masked;
}

}  // namespace quovix
