#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/format.h"

namespace quovix {

struct Uuid {
  /// Version 4.
  static Uuid random();
  /// The hyphenated form, in either case.
  static std::optional<Uuid> parse(std::string_view text);

  auto operator<=>(const Uuid&) const = default;

  std::array<uint8_t, 16> bytes{};
};

/// Hyphenated, lower case.
std::string to_string(const Uuid& id);

}  // namespace quovix
