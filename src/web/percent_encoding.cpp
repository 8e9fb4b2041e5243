#include "web/percent_encoding.h"

#include <algorithm>
#include <charconv>

#include "base/text.h"

namespace quovix {
namespace {

template <typename Keep>
std::string encode(std::string_view text, Keep keep) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && keep(c))
      encoded += c;
    else
      encoded += {'%', kDigits[byte >> 4], kDigits[byte & 0xf]};
  }
  return encoded;
}

std::string form_decode(std::string_view text) {
  std::string spaced(text);
  std::ranges::replace(spaced, '+', ' ');
  return to_valid_utf8(percent_decode(spaced));
}

}  // namespace

std::string percent_encode(std::string_view text, std::string_view also) {
  return encode(text, [&](char c) { return !also.contains(c); });
}

std::string percent_encode_component(std::string_view text) {
  return encode(text,
                [](char c) { return is_ascii_alnum(c) || std::string_view("-._~").contains(c); });
}

std::string percent_decode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '%' && i + 2 < text.size()) {
      auto digits = text.substr(i + 1, 2);
      unsigned char value = 0;
      if (std::from_chars(digits.begin(), digits.end(), value, 16).ptr == digits.end()) {
        byte = value;
        i += 2;
      }
    }
    decoded += static_cast<char>(byte);
  }
  return decoded;
}

FormPairs parse_form(std::string_view query) {
  FormPairs pairs;
  for (auto pair : split(query, "&")) {
    if (pair.empty()) continue;
    auto name = pair.substr(0, pair.find('='));
    auto value = pair.substr(std::min(name.size() + 1, pair.size()));
    pairs.emplace_back(form_decode(name), form_decode(value));
  }
  return pairs;
}

std::string form_encode(std::string_view text) {
  auto encoded = encode(
      text, [](char c) { return is_ascii_alnum(c) || std::string_view("*-._ ").contains(c); });
  std::ranges::replace(encoded, ' ', '+');
  return encoded;
}

std::string serialize_form(const FormPairs& pairs) {
  std::string query;
  for (const auto& [name, value] : pairs) {
    if (!query.empty()) query += '&';
    query += form_encode(name) + '=' + form_encode(value);
  }
  return query;
}

}  // namespace quovix
