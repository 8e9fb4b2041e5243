#pragma once

#include <string_view>

namespace quovix {

inline constexpr std::string_view kProductName = "quovix";
inline constexpr std::string_view kVersion = "0.28.1";

/// Every web address of the product lies under this one.
inline constexpr std::string_view kHomepage = "https://quovix.example";

/// Stands for a secret in messages, logs and reproductions.
inline constexpr std::string_view kFiltered = "[FILTERED]";

}  // namespace quovix
