#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"
#include "base/json_stream.h"
#include "base/result.h"

namespace quovix {

/// Copying, comparing and writing a value recurse, so the depth of outside input is bounded.
inline constexpr size_t kMaxJsonDepth = 128;

/// Takes linear time. Of a repeated key the last value holds.
Result<Json> parse_json(std::string_view text, size_t max_depth = kMaxJsonDepth);

/// Builds, from what a `JsonStream` reads, the value that `parse_json` makes of the same text: its
/// numbers of the same types, and ill-formed UTF-8 refused. The stream bounds the depth. Unlike the
/// parser, the stream takes half a surrogate pair for U+FFFD, and a form feed or vertical tab
/// between values for space.
class JsonBuilder final : public JsonEvents {
 public:
  explicit JsonBuilder(size_t max_depth = kMaxJsonDepth) : max_depth_(max_depth) {}

  /// The value, once the stream has read it whole.
  Result<Json> take();

  void begin_object() override { open(); }
  void key(std::string_view name) override;
  void end_object() override;
  void begin_array() override { open(); }
  void end_array() override;
  void scalar(const JsonScalar& value) override;
  void number(std::string_view text, const JsonScalar& value) override;

  /// A value read by other means, and a failure to read one.
  void add(Json value);
  void fail(std::string error);
  bool has_failed() const { return !error_.empty(); }

 private:
  void open();
  std::span<Json> close();

  size_t max_depth_;
  std::vector<Json> values_;
  std::vector<std::string> keys_;
  std::vector<size_t> starts_;
  std::string error_;
};

/// Hands `value` to `events` as a stream reading its text would.
void emit_json(const Json& value, JsonEvents& events);

/// A name that one object of a JSON text gives twice. A parsed value keeps only one of the two, so
/// a reader that must not guess asks for these.
struct RepeatedMember {
  /// The names and array positions that lead from the root to the object.
  std::vector<std::string> path;
  std::string name;
};

/// The first repetition in `json`, a text that has already parsed, for which `wanted` holds when
/// given its path and name.
using RepeatFilter = std::function<bool(std::span<const std::string>, std::string_view)>;
std::optional<RepeatedMember> find_repeated_member(std::string_view json,
                                                   const RepeatFilter& wanted);

/// A value, and the first repetition in its text for which the filter held.
struct CheckedJson {
  Json value;
  std::optional<RepeatedMember> repeat;
};

/// `parse_json` and `find_repeated_member` in one pass over the text.
Result<CheckedJson> parse_json_finding_repeats(std::string_view text, const RepeatFilter& wanted,
                                               size_t max_depth = kMaxJsonDepth);

/// Compact, or indented by two spaces. Ill-formed UTF-8 becomes U+FFFD.
std::string dump_json(const Json& value);
std::string dump_json_pretty(const Json& value);

/// Stands in a value for `texts[index]` of `dump_json(value, texts)`.
Json text_placeholder(size_t index);

/// What `dump_json` writes of `value` with its placeholders replaced by their texts. A text may be
/// long: it is escaped a piece at a time, and never held twice. `value` holds no other binary
/// value, and no placeholder without its text: either is a fault of the caller, and throws.
std::string dump_json(const Json& value, std::span<const std::string_view> texts);

/// With the members of every object in ascending byte order of their keys.
Json with_sorted_keys(Json value);

/// A JSON string literal, which is a JavaScript one as well.
std::string json_quote(std::string_view text);

/// Readers that never throw. What is missing, or of another type, is null or empty.
const Json& member(const Json& object, std::string_view key);
const Json& member(const Json& object, std::initializer_list<std::string_view> path);
std::span<const Json> elements(const Json& array);
std::optional<std::string> as_string(const Json& value);
std::optional<double> as_number(const Json& value);
std::optional<int64_t> as_integer(const Json& value);
std::optional<bool> as_bool(const Json& value);
/// The text of a string member, or "".
std::string string_member(const Json& object, std::string_view key);

/// The value, or null.
template <class T>
Json json_or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json();
}

}  // namespace quovix
