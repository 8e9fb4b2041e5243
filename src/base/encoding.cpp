/*
 * Turns bytes into base64 or hexadecimal text and back. Both base64 directions pass the input
 * through a small bit buffer, and share one alphabet and the reverse table built from it at
 * compile time. Bad input is reported, not skipped: base64 gives an error message, hexadecimal an
 * empty optional.
 */
#include "base/encoding.h"

#include <array>
#include <cstdint>

#include "base/text.h"

namespace quovix {
namespace {

constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kHex = "0123456789abcdef";

constexpr auto kBase64Values = [] {
  std::array<int, 256> values{};
  // -1 marks a byte outside the alphabet. `=` is one of them, so padding in the middle of a text
  // is refused as an invalid symbol.
  values.fill(-1);
  for (size_t i = 0; i < kBase64.size(); ++i)
    values[static_cast<uint8_t>(kBase64[i])] = static_cast<int>(i);
  return values;
}();

}  // namespace

std::string base64_encode(std::string_view bytes) {
  // Starts as all padding, so only the symbols need writing. The single byte `M` (0x4D) gets 4
  // characters: its top six bits give `T`, the two left over, shifted up by 4, give `Q`, and the
  // text is `TQ==`.
  std::string text((bytes.size() + 2) / 3 * 4, '=');
  char* out = text.data();
  uint32_t bits = 0;
  int count = 0;
  for (uint8_t byte : bytes) {
    bits = bits << 8 | byte;
    for (count += 8; count >= 6; count -= 6) *out++ = kBase64[bits >> (count - 6) & 63];
  }
  if (count > 0) *out = kBase64[bits << (6 - count) & 63];
  return text;
}

Result<std::string> base64_decode(std::string_view text) {
  auto symbols = text.substr(0, text.find_last_not_of('=') + 1);
  std::string bytes(symbols.size() * 3 / 4, '\0');
  char* out = bytes.data();
  uint32_t bits = 0;
  int count = 0;
  for (const char& symbol : symbols) {
    int value = kBase64Values[static_cast<uint8_t>(symbol)];
    if (value < 0)
      return fail("Invalid symbol {}, offset {}.", static_cast<uint8_t>(symbol),
                  &symbol - symbols.data());
    bits = bits << 6 | value;
    count += 6;
    if (count < 8) continue;
    count -= 8;
    *out++ = static_cast<char>(bits >> count);
  }
  // One symbol beyond a group of four carries six bits, too few for a byte.
  if (symbols.size() % 4 == 1) return fail("Invalid input length: {}", symbols.size());
  // Two symbols call for (2 + 3) / 4 * 4 = 4 characters, so `TQ` and `TQ===` both fail.
  if (text.size() != (symbols.size() + 3) / 4 * 4) return fail("Invalid padding");
  return bytes;
}

std::string hex_encode(std::string_view bytes) {
  std::string text;
  for (uint8_t byte : bytes) text.append({kHex[byte >> 4], kHex[byte & 15]});
  return text;
}

std::optional<std::string> hex_decode(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (size_t i = 0; i < text.size(); i += 2) {
    auto high = hex_digit_value(text[i]);
    auto low = hex_digit_value(text[i + 1]);
    if (!high || !low) return std::nullopt;
    bytes += static_cast<char>(*high << 4 | *low);
  }
  return bytes;
}

std::optional<int> hex_digit_value(char c) {
  size_t at = kHex.find(ascii_lower(c));
  if (at == std::string_view::npos) return std::nullopt;
  return static_cast<int>(at);
}

}  // namespace quovix
