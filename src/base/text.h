#pragma once

#include <fmt/ranges.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/format.h"

/// Text is UTF-8 throughout. "Characters" are code points; "white space" is Unicode's.
/// Views point into the argument.
namespace quovix {

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_alnum(char c) { return is_ascii_digit(c) || is_ascii_alpha(c); }
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

/// These two ignore ASCII case only.
bool equals_ignore_case(std::string_view a, std::string_view b);
bool starts_with_ignore_case(std::string_view text, std::string_view prefix);

bool is_white_space(char32_t c);
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
/// Without any of the bytes in `set` at either end.
std::string_view trim_chars(std::string_view text, std::string_view set);

std::optional<std::string_view> strip_prefix(std::string_view text, std::string_view prefix);
std::optional<std::string_view> strip_suffix(std::string_view text, std::string_view suffix);

/// Keeps empty pieces.
std::vector<std::string_view> split(std::string_view text, std::string_view separator);
/// The text before and after the first separator.
std::optional<std::pair<std::string_view, std::string_view>> split_once(std::string_view text,
                                                                        std::string_view separator);
std::vector<std::string_view> split_white_space(std::string_view text);
/// Lines end in LF or CRLF; a final line end starts no further line.
std::vector<std::string_view> split_lines(std::string_view text);

template <class Range>
std::string join(const Range& pieces, std::string_view separator) {
  return fmt::format("{}", fmt::join(pieces, separator));
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

bool is_valid_utf8(std::string_view bytes);
/// What is wrong with the first ill-formed sequence, as in "invalid utf-8 sequence of 1 bytes
/// from index 5", or "incomplete utf-8 byte sequence from index 5" where the text ends inside a
/// character. Empty for valid UTF-8.
std::optional<std::string> utf8_error(std::string_view bytes);
/// Without the UTF-8 byte-order mark that it may begin with.
constexpr std::string_view without_byte_order_mark(std::string_view text) {
  return text.substr(text.starts_with("\xEF\xBB\xBF") ? 3 : 0);
}
/// With U+FFFD for each ill-formed sequence.
std::string to_valid_utf8(std::string_view bytes);
/// Takes the first character off a text that is not empty; U+FFFD when ill-formed.
char32_t pop_char(std::string_view& text);
void append_utf8(std::string& text, char32_t c);
size_t char_count(std::string_view text);
/// The first `count` characters.
std::string_view take_chars(std::string_view text, size_t count);

/// `text` when it has at most `count` characters, else its first `count` and `mark`.
std::string ellipsize(std::string_view text, size_t count, std::string_view mark = "...");

bool is_one_of(std::string_view text, std::span<const std::string_view> words);
bool contains_any(std::string_view text, std::span<const std::string_view> words);

/// What stands before the first ".", "!" or "?" within `max_chars` characters, trimmed. Absent when
/// that is nothing.
std::optional<std::string> first_sentence(std::string_view text, size_t max_chars);

}  // namespace quovix
