/*
 * Walks, trims, splits, checks and converts UTF-8 text. Code that needs whole characters steps
 * through `pop_char` or `pop_code_point`, which take at least one byte off the view even when it
 * is ill-formed, so their loops end. ASCII case mapping works on single bytes, which is enough
 * because no byte of a multi-byte character is ASCII. Functions that return views copy no text, so
 * the argument's buffer must outlive the result.
 */
#include "base/text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>

namespace quovix {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

/// Negative when the sequence is ill-formed.
UChar32 pop_code_point(std::string_view& text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  // Four bytes are enough for one character, and the cap keeps a huge view from overflowing
  // `int32_t`. The text must not be empty, as its first byte is read unchecked.
  auto length = static_cast<int32_t>(std::min<size_t>(text.size(), U8_MAX_LENGTH));
  int32_t used = 0;
  UChar32 c = 0;
  // An ill-formed sequence is consumed up to the byte that breaks it: E2 82 41 uses two bytes and
  // leaves the `A`.
  U8_NEXT(bytes, used, length, c);  // NOLINT(bugprone-inc-dec-in-conditions)
  text.remove_prefix(used);
  return c;
}

icu::UnicodeString to_icu(std::string_view text) { return icu::UnicodeString::fromUTF8(text); }

std::string from_icu(const icu::UnicodeString& text) {
  std::string result;
  return text.toUTF8String(result);
}

}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = ascii_lower(c);
  return result;
}

std::string ascii_upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = ascii_upper(c);
  return result;
}

std::string to_lower(std::string_view text) {
  // The root locale keeps the system's language out of the result, such as Turkish rules for `i`.
  // Ill-formed input comes back as U+FFFD.
  return from_icu(to_icu(text).toLower(icu::Locale::getRoot()));
}

std::string to_upper(std::string_view text) {
  // The length can change: `ß` becomes `SS`.
  return from_icu(to_icu(text).toUpper(icu::Locale::getRoot()));
}

bool equals_ignore_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool starts_with_ignore_case(std::string_view text, std::string_view prefix) {
  return equals_ignore_case(text.substr(0, prefix.size()), prefix);
}

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

std::string_view trim_start(std::string_view text) {
  for (auto rest = text; !rest.empty() && is_white_space(pop_char(rest));) text = rest;
  return text;
}

std::string_view trim_end(std::string_view text) {
  while (!text.empty()) {
    size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < U8_MAX_LENGTH && U8_IS_TRAIL(text[start])) --start;
    auto last = text.substr(start);
    // The character must also reach the end of the text. For bytes 20 80 the step back lands on
    // the space, but a stray byte is left over, so nothing is trimmed.
    if (!is_white_space(pop_char(last)) || !last.empty()) break;
    text = text.substr(0, start);
  }
  return text;
}

std::string_view trim_chars(std::string_view text, std::string_view set) {
  // When all bytes are in `set` the text becomes empty; `find_last_not_of` then gives `npos`, and
  // adding 1 wraps to 0.
  text.remove_prefix(std::min(text.find_first_not_of(set), text.size()));
  return text.substr(0, text.find_last_not_of(set) + 1);
}

std::optional<std::string_view> strip_prefix(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return std::nullopt;
  return text.substr(prefix.size());
}

std::optional<std::string_view> strip_suffix(std::string_view text, std::string_view suffix) {
  if (!text.ends_with(suffix)) return std::nullopt;
  return text.substr(0, text.size() - suffix.size());
}

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  while (auto halves = split_once(text, separator)) {
    pieces.push_back(halves->first);
    text = halves->second;
  }
  pieces.push_back(text);
  return pieces;
}

std::optional<std::pair<std::string_view, std::string_view>> split_once(
    std::string_view text, std::string_view separator) {
  size_t at = text.find(separator);
  // An empty separator would be found at 0 each time and keep `split` looping for ever, so it
  // counts as absent.
  if (at == std::string_view::npos || separator.empty()) return std::nullopt;
  return std::pair(text.substr(0, at), text.substr(at + separator.size()));
}

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> words;
  while (!(text = trim_start(text)).empty()) {
    // The first character is not white space after `trim_start`, so `length` ends up at 1 or more
    // and the outer loop advances.
    size_t length = 0;
    for (auto rest = text; !rest.empty() && !is_white_space(pop_char(rest));)
      length = text.size() - rest.size();
    words.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return words;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  auto lines = split(text, "\n");
  // `split` gives at least one piece, so `back` is valid. For "a\r\nb\n" the pieces are "a\r", "b"
  // and an empty one, which is dropped; the result is "a" and "b".
  if (lines.back().empty()) lines.pop_back();
  for (auto& line : lines) line = strip_suffix(line, "\r").value_or(line);
  return lines;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  // An empty `from` changes nothing. Matches are taken from the left without overlap: replacing
  // "aa" in "aaa" by "b" gives "ba".
  return join(split(text, from), to);
}

bool is_valid_utf8(std::string_view bytes) { return !utf8_error(bytes); }

std::optional<std::string> utf8_error(std::string_view bytes) {
  for (auto rest = bytes; !rest.empty();) {
    const auto before = rest;
    if (pop_code_point(rest) >= 0) continue;
    const size_t index = bytes.size() - before.size();
    const size_t length = before.size() - rest.size();
    const auto lead = static_cast<uint8_t>(before.front());
    // C2 to F4 are the bytes that can start a multi-byte character. Bytes 61 E2 82 run out inside
    // one and are incomplete from index 1; followed by 62, the same two bytes are invalid.
    if (rest.empty() && lead >= 0xC2 && lead <= 0xF4)
      return fmt::format("incomplete utf-8 byte sequence from index {}", index);
    return fmt::format("invalid utf-8 sequence of {} bytes from index {}", length, index);
  }
  return std::nullopt;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) append_utf8(text, pop_char(bytes));
  return text;
}

char32_t pop_char(std::string_view& text) {
  UChar32 c = pop_code_point(text);
  return c < 0 ? kReplacement : static_cast<char32_t>(c);
}

void append_utf8(std::string& text, char32_t c) {
  // `U8_APPEND_UNSAFE` checks nothing, so values that UTF-8 cannot hold are replaced first.
  if (c > 0x10FFFF || U_IS_SURROGATE(c)) c = kReplacement;
  std::array<char, U8_MAX_LENGTH> bytes{};
  size_t length = 0;
  U8_APPEND_UNSAFE(bytes, length, c);
  text.append(bytes.data(), length);
}

size_t char_count(std::string_view text) {
  size_t count = 0;
  for (; !text.empty(); ++count) pop_char(text);
  return count;
}

std::string_view take_chars(std::string_view text, size_t count) {
  auto rest = text;
  for (; count > 0 && !rest.empty(); --count) pop_char(rest);
  return text.substr(0, text.size() - rest.size());
}

std::string ellipsize(std::string_view text, size_t count, std::string_view mark) {
  auto kept = take_chars(text, count);
  // Byte sizes tell whether anything was cut. `mark` comes on top of `count`: "abcdef" with 3
  // gives "abc...".
  return std::string(kept).append(kept.size() < text.size() ? mark : "");
}

bool contains_any(std::string_view text, std::span<const std::string_view> words) {
  return std::ranges::any_of(words, [&](std::string_view word) { return text.contains(word); });
}

bool is_one_of(std::string_view text, std::span<const std::string_view> words) {
  return std::ranges::find(words, text) != words.end();
}

std::optional<std::string> first_sentence(std::string_view text, size_t max_chars) {
  // Cut first, so that a mark beyond the limit does not count. Even a dot inside a number ends the
  // sentence: "Version 1.2 is out" gives "Version 1".
  text = take_chars(text, max_chars);
  text = trim(text.substr(0, text.find_first_of(".!?")));
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

}  // namespace quovix
