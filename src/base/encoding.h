#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

/// Bytes are held in `std::string`, here and everywhere else.
namespace quovix {

/// Standard alphabet, padded.
std::string base64_encode(std::string_view bytes);
/// Strict: padding is required and white space is an error.
Result<std::string> base64_decode(std::string_view text);

/// Lower case.
std::string hex_encode(std::string_view bytes);
std::optional<std::string> hex_decode(std::string_view text);
std::optional<int> hex_digit_value(char c);

}  // namespace quovix
