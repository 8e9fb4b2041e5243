#include "base/json_stream.h"

#include <yajl/yajl_parse.h>

#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace quovix {
namespace {

constexpr size_t kEscapeBytes = 6;

bool is_high_surrogate(unsigned unit) { return (unit & 0xFC00) == 0xD800; }
bool is_low_surrogate(unsigned unit) { return (unit & 0xFC00) == 0xDC00; }

std::optional<unsigned> hex_unit(std::string_view digits) {
  unsigned unit = 0;
  const auto [end, error] = std::from_chars(digits.begin(), digits.end(), unit, 16);
  if (error != std::errc{} || end != digits.end()) return std::nullopt;
  return unit;
}

/// The UTF-16 code unit of a `\uXXXX` escape at `at`; 0 when there is none.
unsigned escaped_unit(std::string_view text, size_t at) {
  const auto escape = text.substr(std::min(at, text.size()), kEscapeBytes);
  unsigned unit = 0;
  if (escape.starts_with("\\u")) std::from_chars(escape.begin() + 2, escape.end(), unit, 16);
  return unit;
}

/// The first escape of `text`, from `from` on, that is half a surrogate pair, or, unless `text`
/// is `whole`, that the next piece may complete or pair.
std::optional<size_t> first_unsettled_escape(std::string_view text, size_t from, bool whole) {
  for (size_t at = text.find('\\', from); at != std::string_view::npos;
       at = text.find('\\', at + 2)) {
    if (!whole && at + 2 * kEscapeBytes > text.size()) return at;
    const unsigned unit = escaped_unit(text, at);
    if (is_high_surrogate(unit) && is_low_surrogate(escaped_unit(text, at + kEscapeBytes))) {
      at += kEscapeBytes;
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      return at;
    }
  }
  return std::nullopt;
}

/// A page's strings may hold half a surrogate pair, which no UTF-8 can hold: it becomes U+FFFD.
/// Returns how much of `text` is settled: all of it when it is `whole`, else the part before an
/// escape that the next piece may complete or pair.
size_t mend_lone_surrogates(std::string& text, bool whole) {
  for (auto at = first_unsettled_escape(text, 0, whole); at;
       at = first_unsettled_escape(text, *at + kEscapeBytes, whole)) {
    if (!whole && *at + 2 * kEscapeBytes > text.size()) return *at;
    text.replace(*at, kEscapeBytes, "\\ufffd");
  }
  return text.size();
}

/// As the parser writes a code point.
void append_code_point(std::string& text, unsigned point) {
  constexpr unsigned kContinuation = 0x80;
  constexpr unsigned kSixBits = 0x3F;
  const auto add = [&](unsigned byte) { text += static_cast<char>(byte); };
  if (point < 0x80) {
    add(point);
  } else if (point < 0x800) {
    add(0xC0 | point >> 6);
    add(kContinuation | (point & kSixBits));
  } else if (point < 0x10000) {
    add(0xE0 | point >> 12);
    add(kContinuation | (point >> 6 & kSixBits));
    add(kContinuation | (point & kSixBits));
  } else {
    add(0xF0 | point >> 18);
    add(kContinuation | (point >> 12 & kSixBits));
    add(kContinuation | (point >> 6 & kSixBits));
    add(kContinuation | (point & kSixBits));
  }
}

/// The bytes that end a run of plain text in a string: a quote, a backslash and control characters.
constexpr std::array<bool, 256> kStops = [] {
  std::array<bool, 256> stops{};
  for (size_t byte = 0; byte < 0x20; ++byte) stops[byte] = true;
  stops['"'] = stops['\\'] = true;
  return stops;
}();

/// Where the run of plain text in a string that begins at `at` ends. Eight bytes at a time: a
/// base64 body is megabytes of such text.
size_t plain_run_end(std::string_view text, size_t at) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHighBits = 0x8080808080808080;
  // Whether any byte is below `bound` (at most 0x80), or equal to `byte`.
  const auto any_below = [](uint64_t word, uint64_t bound) {
    return ((word - kOnes * bound) & ~word & kHighBits) != 0;
  };
  const auto any_equal = [&](uint64_t word, char byte) {
    return any_below(word ^ (kOnes * static_cast<unsigned char>(byte)), 1);
  };
  for (uint64_t word = 0; at + sizeof word <= text.size(); at += sizeof word) {
    std::memcpy(&word, text.data() + at, sizeof word);
    if (any_below(word, 0x20) || any_equal(word, '"') || any_equal(word, '\\')) break;
  }
  while (at < text.size() && !kStops[static_cast<unsigned char>(text[at])]) ++at;
  return at;
}

/// How much of a string's text was read, and whether its closing quote was reached.
struct StringText {
  size_t read = 0;
  bool closed = false;
};

/// Reads the text of a string from `text` into `into`, its escapes as the parser reads them, up to
/// the closing quote or to an escape that the next piece may complete.
Result<StringText> read_string_text(std::string_view text, std::string& into) {
  size_t at = 0;
  while (at < text.size()) {
    const size_t plain = plain_run_end(text, at);
    into.append(text.substr(at, plain - at));
    at = plain;
    if (at == text.size()) break;
    if (text[at] == '"') return StringText{.read = at, .closed = true};
    if (text[at] != '\\') return fail("Not JSON: invalid character inside string");
    if (at + 1 == text.size()) break;
    const char escaped = text[at + 1];
    if (escaped != 'u') {
      static constexpr std::string_view kEscapes = "\"\\/bfnrt";
      static constexpr std::string_view kMeanings = "\"\\/\b\f\n\r\t";
      const auto which = kEscapes.find(escaped);
      if (which == std::string_view::npos) return fail("Not JSON: invalid escape inside string");
      into += kMeanings[which];
      at += 2;
      continue;
    }
    if (at + kEscapeBytes > text.size()) break;
    const auto unit = hex_unit(text.substr(at + 2, 4));
    if (!unit) return fail("Not JSON: invalid escape inside string");
    if (!is_high_surrogate(*unit)) {
      append_code_point(into, *unit);
      at += kEscapeBytes;
      continue;
    }
    // Lone surrogates have been mended, so that the next escape is this one's pair.
    const auto next = text.substr(at + kEscapeBytes);
    if (next.size() < kEscapeBytes) break;
    const auto low = hex_unit(next.substr(2, 4));
    if (!next.starts_with("\\u") || !low || !is_low_surrogate(*low)) {
      return fail("Not JSON: invalid escape inside string");
    }
    append_code_point(into, 0x10000 + ((*unit - 0xD800) << 10 | (*low - 0xDC00)));
    at += 2 * kEscapeBytes;
  }
  return StringText{.read = at};
}

}  // namespace

struct JsonStream::Parser {
  JsonEvents& events;
  size_t max_depth;
  size_t depth = 0;
  bool too_deep = false;
  std::optional<std::string> unreadable_number;  ///< One beyond the range of a double.
  yajl_handle handle = nullptr;

  // Whether each open container is an object, and so whether the next string is a key.
  std::vector<bool> in_object;
  bool expects_key = false;

  // A string being read here, and whether it is heard in parts. The parser has been given its
  // opening quote alone.
  bool parting = false;
  bool in_parts = false;
  bool ending_part = false;
  std::string held;  ///< An escape cut by the end of a piece.
  std::string part;

  std::string unsettled;  ///< Text from an escape that the next piece may complete or pair.

  static Parser& of(void* context) { return *static_cast<Parser*>(context); }

  int enter(bool is_object) {
    in_object.push_back(is_object);
    expects_key = is_object;
    if (++depth <= max_depth) return 1;
    too_deep = true;
    return 0;
  }

  int leave() {
    --depth;
    in_object.pop_back();
    return value_read();
  }

  int value_read() {
    expects_key = !in_object.empty() && in_object.back();
    return 1;
  }

  static int on_null(void* context) { return of(context).scalar(nullptr); }
  static int on_boolean(void* context, int value) { return of(context).scalar(value != 0); }
  /// Numbers come as text, since the parser's own reading fails on an integer beyond 64 bits,
  /// which Chromium writes for a whole double such as 1e19. Such an integer becomes a double.
  static int on_number(void* context, const char* text, size_t size) {
    auto& parser = of(context);
    const std::string_view number(text, size);
    int64_t integer = 0;
    if (const auto [end, error] = std::from_chars(number.begin(), number.end(), integer);
        error == std::errc{} && end == number.end()) {
      parser.events.number(number, integer);
      return parser.value_read();
    }
    double real = 0;
    if (const auto [end, error] = std::from_chars(number.begin(), number.end(), real);
        error == std::errc{} && end == number.end()) {
      parser.events.number(number, real);
      return parser.value_read();
    }
    constexpr size_t kShownDigits = 40;
    parser.unreadable_number = number.size() > kShownDigits
                                   ? fmt::format("{}…", number.substr(0, kShownDigits))
                                   : std::string(number);
    return 0;
  }
  static int on_string(void* context, const unsigned char* text, size_t size) {
    auto& parser = of(context);
    // The closing quote of a string read here; the parser saw nothing between.
    if (std::exchange(parser.ending_part, false))
      return parser.scalar(std::string_view(parser.part));
    return parser.scalar(std::string_view(reinterpret_cast<const char*>(text), size));
  }
  static int on_begin_object(void* context) {
    auto& parser = of(context);
    parser.events.begin_object();
    return parser.enter(true);
  }
  static int on_key(void* context, const unsigned char* text, size_t size) {
    auto& parser = of(context);
    parser.expects_key = false;
    if (std::exchange(parser.ending_part, false)) {
      parser.events.key(parser.part);
    } else {
      parser.events.key(std::string_view(reinterpret_cast<const char*>(text), size));
    }
    return 1;
  }
  static int on_end_object(void* context) {
    auto& parser = of(context);
    parser.events.end_object();
    return parser.leave();
  }
  static int on_begin_array(void* context) {
    auto& parser = of(context);
    parser.events.begin_array();
    return parser.enter(false);
  }
  static int on_end_array(void* context) {
    auto& parser = of(context);
    parser.events.end_array();
    return parser.leave();
  }

  int scalar(const JsonScalar& value) {
    events.scalar(value);
    return value_read();
  }

  Result<void> check(yajl_status status, std::string_view piece) {
    if (status == yajl_status_ok) return kOk;
    if (too_deep) return fail("JSON nested deeper than {} levels", max_depth);
    if (unreadable_number) return fail("JSON number {} is out of range", *unreadable_number);
    auto* message = yajl_get_error(handle, 0, reinterpret_cast<const unsigned char*>(piece.data()),
                                   piece.size());
    std::string text = reinterpret_cast<const char*>(message);
    yajl_free_error(handle, message);
    return fail("Not JSON: {}", text);
  }

  Result<void> parse(std::string_view piece) {
    const auto status =
        yajl_parse(handle, reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
    return check(status, piece);
  }

  /// Where the string that `text` ends inside began, if it does; `text` begins outside a string.
  static std::optional<size_t> open_string_at_end(std::string_view text) {
    bool in_string = false;
    size_t opened = 0;
    for (size_t at = 0; (at = text.find('"', at)) != std::string_view::npos; ++at) {
      if (!in_string) {
        in_string = true;
        opened = at;
        continue;
      }
      // A quote after an odd number of backslashes is part of the string.
      size_t backslashes = 0;
      while (at - backslashes > opened + 1 && text[at - backslashes - 1] == '\\') ++backslashes;
      if (backslashes % 2 == 0) in_string = false;
    }
    if (!in_string) return std::nullopt;
    return opened;
  }

  // A string that a piece does not end is kept from the parser, which would read it again from its
  // start with every piece; the parser is given its opening quote, and its closing one once the
  // string has been read here.
  Result<void> take(std::string_view text) {
    const auto opened = open_string_at_end(text);
    if (!opened) return parse(text);
    QUOVIX_TRY(parse(text.substr(0, *opened + 1)));
    parting = true;
    in_parts = !expects_key && events.wants_parts();
    part.clear();
    return take_part(text.substr(*opened + 1));
  }

  Result<void> read(std::string_view text) { return parting ? take_part(text) : take(text); }

  Result<void> take_part(std::string_view text) {
    std::string joined;
    if (!held.empty()) {
      joined = std::exchange(held, {}).append(text);
      text = joined;
    }
    if (in_parts) part.clear();
    QUOVIX_TRY_ASSIGN(const auto read, read_string_text(text, part));
    if (!read.closed) {
      held = text.substr(read.read);
      if (in_parts) events.string_part(part);
      return kOk;
    }
    parting = false;
    ending_part = true;
    QUOVIX_TRY(parse("\""));
    return take(text.substr(read.read + 1));
  }
};

JsonStream::JsonStream(JsonEvents& events, size_t max_depth)
    : parser_(new Parser{.events = events, .max_depth = max_depth}) {
  static constexpr yajl_callbacks kCallbacks = {
      .yajl_null = Parser::on_null,
      .yajl_boolean = Parser::on_boolean,
      .yajl_number = Parser::on_number,
      .yajl_string = Parser::on_string,
      .yajl_start_map = Parser::on_begin_object,
      .yajl_map_key = Parser::on_key,
      .yajl_end_map = Parser::on_end_object,
      .yajl_start_array = Parser::on_begin_array,
      .yajl_end_array = Parser::on_end_array,
  };
  parser_->handle = yajl_alloc(&kCallbacks, nullptr, parser_.get());
  yajl_config(parser_->handle, yajl_dont_validate_strings, 1);
}

JsonStream::~JsonStream() { yajl_free(parser_->handle); }

Result<void> JsonStream::feed(std::string_view piece) {
  auto& unsettled = parser_->unsettled;
  if (unsettled.empty()) {
    const auto at = first_unsettled_escape(piece, 0, /*whole=*/false);
    if (!at) return parser_->read(piece);
    QUOVIX_TRY(parser_->read(piece.substr(0, *at)));
    piece.remove_prefix(*at);
  }
  unsettled += piece;
  const size_t settled = mend_lone_surrogates(unsettled, /*whole=*/false);
  QUOVIX_TRY(parser_->read(std::string_view(unsettled).substr(0, settled)));
  unsettled.erase(0, settled);
  return kOk;
}

Result<void> JsonStream::finish() {
  if (auto& unsettled = parser_->unsettled; !unsettled.empty()) {
    mend_lone_surrogates(unsettled, /*whole=*/true);
    QUOVIX_TRY(parser_->read(std::exchange(unsettled, {})));
  }
  // The parser would take a string begun after the document for trailing space.
  if (parser_->parting) return fail("Not JSON: a string is not ended");
  return parser_->check(yajl_complete_parse(parser_->handle), {});
}

}  // namespace quovix
