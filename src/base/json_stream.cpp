#include "base/json_stream.h"

#include <yajl/yajl_parse.h>

#include <charconv>
#include <optional>
#include <string>

namespace quovix {

struct JsonStream::Parser {
  JsonEvents& events;
  size_t max_depth;
  size_t depth = 0;
  bool too_deep = false;
  std::optional<std::string> unreadable_number;  ///< One beyond the range of a double.
  yajl_handle handle = nullptr;

  static Parser& of(void* context) { return *static_cast<Parser*>(context); }

  int enter() {
    if (++depth <= max_depth) return 1;
    too_deep = true;
    return 0;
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
      return parser.scalar(integer);
    }
    double real = 0;
    if (const auto [end, error] = std::from_chars(number.begin(), number.end(), real);
        error == std::errc{} && end == number.end()) {
      return parser.scalar(real);
    }
    constexpr size_t kShownDigits = 40;
    parser.unreadable_number = number.size() > kShownDigits
                                   ? fmt::format("{}…", number.substr(0, kShownDigits))
                                   : std::string(number);
    return 0;
  }
  static int on_string(void* context, const unsigned char* text, size_t size) {
    return of(context).scalar(std::string_view(reinterpret_cast<const char*>(text), size));
  }
  static int on_begin_object(void* context) {
    auto& parser = of(context);
    parser.events.begin_object();
    return parser.enter();
  }
  static int on_key(void* context, const unsigned char* text, size_t size) {
    of(context).events.key(std::string_view(reinterpret_cast<const char*>(text), size));
    return 1;
  }
  static int on_end_object(void* context) {
    auto& parser = of(context);
    --parser.depth;
    parser.events.end_object();
    return 1;
  }
  static int on_begin_array(void* context) {
    auto& parser = of(context);
    parser.events.begin_array();
    return parser.enter();
  }
  static int on_end_array(void* context) {
    auto& parser = of(context);
    --parser.depth;
    parser.events.end_array();
    return 1;
  }

  int scalar(const JsonScalar& value) {
    events.scalar(value);
    return 1;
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
  const auto status = yajl_parse(
      parser_->handle, reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
  return parser_->check(status, piece);
}

Result<void> JsonStream::finish() {
  return parser_->check(yajl_complete_parse(parser_->handle), {});
}

}  // namespace quovix
