/*
 * Parses, builds, searches and writes JSON on top of the library's value type and event parser.
 * Parser events go through `Builder` into a `JsonBuilder`, which keeps finished values, pending
 * names and the start of each open container on flat stacks and folds them together when a
 * container ends. `RepeatScan` follows the same events to find a repeated name, and
 * `CheckingBuilder` feeds both in one pass. Errors stay in the builder until `take` returns them.
 * The lookups near the end answer a missing or mistyped value with null or an empty result, so
 * they can be chained without checks.
 */
#include "base/json.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <span>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/text.h"

namespace quovix {
namespace {

// Up to this size a search for each key is cheap: 32 keys take at most 0 + 1 + ... + 31 = 496
// comparisons.
constexpr size_t kSmallObject = 32;
constexpr size_t kTextPiece = size_t{64} * 1024;

/// The library's own builder searches an object for every key that it adds and copies all members
/// whenever it grows, which hostile input can exploit.
Json::object_t make_object(std::span<std::string> keys, std::span<Json> values) {
  Json::object_t object;
  // The slots below point at values inside the object, so it must not reallocate while it is being
  // filled.
  object.reserve(keys.size());
  if (keys.size() <= kSmallObject) {
    for (size_t i = 0; i < keys.size(); ++i) object[keys[i]] = std::move(values[i]);
    return object;
  }
  // The views refer to `keys`, which outlives the map. A repeated key keeps its first place and
  // takes its last value, as in the small case above: `a`, `b`, `a` with 1, 2, 3 gives `a` 3 and
  // `b` 2.
  std::unordered_map<std::string_view, Json*> slots;
  for (size_t i = 0; i < keys.size(); ++i) {
    Json*& slot = slots[keys[i]];
    if (slot == nullptr) slot = &object.emplace_back(keys[i], nullptr).second;
    *slot = std::move(values[i]);
  }
  return object;
}

/// As the library's parser checks a string; most are ASCII.
bool is_utf8(std::string_view text) {
  constexpr uint64_t kHighBits = 0x8080808080808080;
  for (size_t at = 0; at < text.size();) {
    uint64_t word = 0;
    // Takes eight bytes at a time while none has its high bit set. Near the end, or in a word with
    // other text, it falls through to a single character.
    if (at + sizeof word <= text.size()) {
      std::memcpy(&word, text.data() + at, sizeof word);
      if ((word & kHighBits) == 0) {
        at += sizeof word;
        continue;
      }
    }
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
      ++at;
      continue;
    }
    // The lead byte fixes the length, so just one sequence is checked. A stray continuing byte is
    // taken as a lead of two, and a sequence cut off by the end of the text comes out short;
    // neither is valid UTF-8.
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (!is_valid_utf8(text.substr(at, length))) return false;
    at += length;
  }
  return true;
}

/// Builds a value from the library parser's events.
class Builder final : public Json::json_sax_t {
 public:
  explicit Builder(size_t max_depth) : builder_(max_depth) {}

  Result<Json> take() { return builder_.take(); }

  bool null() override { return add(nullptr); }
  bool boolean(bool value) override { return add(value); }
  bool number_integer(int64_t value) override { return add(value); }
  bool number_unsigned(uint64_t value) override { return add(value); }
  bool number_float(double value, const std::string&) override { return add(value); }
  bool string(std::string& value) override { return add(std::move(value)); }
  bool binary(Json::binary_t&) override { return false; }
  bool start_array(size_t) override { return went_on(&JsonBuilder::begin_array); }
  bool start_object(size_t) override { return went_on(&JsonBuilder::begin_object); }
  bool end_array() override { return went_on(&JsonBuilder::end_array); }
  bool end_object() override { return went_on(&JsonBuilder::end_object); }

  bool key(std::string& name) override {
    builder_.key(name);
    return true;
  }

  bool parse_error(size_t, const std::string&, const Json::exception& error) override {
    // Leaves out the exception's name, and the echo of the input, which may hold a secret.
    std::string_view text = error.what();
    if (auto halves = split_once(text, "] ")) text = halves->second;
    builder_.fail(std::string(text.substr(0, text.find("; last read"))));
    return false;
  }

 private:
  bool add(Json value) {
    builder_.add(std::move(value));
    return true;
  }

  bool went_on(void (JsonBuilder::*event)()) {
    (builder_.*event)();
    // Opening a container can exceed the depth limit. False then stops the parser at once, so deep
    // input is not read to its end.
    return !builder_.has_failed();
  }

  JsonBuilder builder_;
};

/// Follows the path to each member, and the names that each open object has given.
class RepeatScan final : public Json::json_sax_t {
 public:
  explicit RepeatScan(const RepeatFilter& wanted) : wanted_(wanted) {}

  std::optional<RepeatedMember> found;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(int64_t) override { return value(); }
  bool number_unsigned(uint64_t) override { return value(); }
  bool number_float(double, const std::string&) override { return value(); }
  bool string(std::string&) override { return value(); }
  bool binary(Json::binary_t&) override { return value(); }
  bool start_object(size_t) override { return open(true); }
  bool start_array(size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool parse_error(size_t, const std::string&, const Json::exception&) override { return false; }

  // The first repeat that the filter wants ends the scan; others are passed over. `name` is moved
  // from either way, so a caller that still needs it must pass a copy.
  bool key(std::string& name) override {
    Frame& frame = frames_.back();
    if (!frame.names.insert(name).second) {
      // Drops segments left by containers that have closed since, because `close` does not shorten
      // the path.
      path_.resize(frames_.size() - 1);
      if (wanted_(path_, name)) {
        found = RepeatedMember{std::move(path_), std::move(name)};
        return false;
      }
    }
    frame.segment = std::move(name);
    return true;
  }

 private:
  struct Frame {
    bool is_object = false;
    size_t elements = 0;
    std::string segment;  ///< The name or position of the member being read.
    std::set<std::string, std::less<>> names;
  };

  // Elements of an array have no name, so their position, counted here, serves as the segment. In
  // an object `key` has already set it.
  bool value() {
    if (!frames_.empty() && !frames_.back().is_object) {
      Frame& array = frames_.back();
      array.segment = std::to_string(array.elements++);
    }
    return true;
  }

  // A container is itself a member or element of its parent, so it is counted first. In
  // `{"a":[{"b":1,"b":2}]}` the outer object adds no segment, the array adds `a` and the inner
  // object adds `0`; the second `b` is then found with the path `a`, `0`.
  bool open(bool is_object) {
    value();
    if (!frames_.empty()) {
      path_.resize(frames_.size() - 1);
      path_.push_back(frames_.back().segment);
    }
    frames_.push_back({.is_object = is_object});
    return true;
  }

  bool close() {
    frames_.pop_back();
    return true;
  }

  // Held by reference, so the filter must outlive the scan.
  const RepeatFilter& wanted_;
  std::vector<Frame> frames_;
  std::vector<std::string> path_;  ///< The segments of the open frames but the innermost.
};

/// Hands each event to a builder and, until it has found its repetition, to a scan.
class CheckingBuilder final : public Json::json_sax_t {
 public:
  CheckingBuilder(size_t max_depth, const RepeatFilter& wanted)
      : builder(max_depth), scan(wanted) {}

  bool null() override {
    return both([](auto& to) { return to.null(); });
  }
  bool boolean(bool value) override {
    return both([&](auto& to) { return to.boolean(value); });
  }
  bool number_integer(int64_t value) override {
    return both([&](auto& to) { return to.number_integer(value); });
  }
  bool number_unsigned(uint64_t value) override {
    return both([&](auto& to) { return to.number_unsigned(value); });
  }
  bool number_float(double value, const std::string& text) override {
    return both([&](auto& to) { return to.number_float(value, text); });
  }
  bool string(std::string& value) override {
    // The builder takes the string away.
    if (scanning_) scanning_ = scan.string(value);
    return builder.string(value);
  }
  bool binary(Json::binary_t& value) override {
    return both([&](auto& to) { return to.binary(value); });
  }
  bool start_array(size_t size) override {
    return both([&](auto& to) { return to.start_array(size); });
  }
  bool start_object(size_t size) override {
    return both([&](auto& to) { return to.start_object(size); });
  }
  bool key(std::string& name) override {
    if (scanning_) {
      // The scan moves the name out, and the builder still needs it.
      std::string copy = name;
      scanning_ = scan.key(copy);
    }
    return builder.key(name);
  }
  bool end_array() override {
    return both([](auto& to) { return to.end_array(); });
  }
  bool end_object() override {
    return both([](auto& to) { return to.end_object(); });
  }
  bool parse_error(size_t position, const std::string& token,
                   const Json::exception& error) override {
    return builder.parse_error(position, token, error);
  }

  Builder builder;
  RepeatScan scan;

 private:
  /// The builder decides whether parsing goes on.
  template <class Event>
  bool both(const Event& event) {
    // After its first false the scan gets no more events, so its find stays as it is while the
    // builder reads on to the end.
    if (scanning_) scanning_ = event(scan);
    return event(builder);
  }

  bool scanning_ = true;
};

// One null that lives as long as the program, so that a lookup can return a reference even when it
// finds nothing.
const Json& null_value() {
  static const Json null;
  return null;
}

}  // namespace

// Succeeds only for a single value with no container left open. No events, two values side by side
// or a missing end event all give the error. The value is moved out, so this is to be called once.
Result<Json> JsonBuilder::take() {
  if (!error_.empty()) return std::unexpected(error_);
  if (values_.size() != 1 || !starts_.empty()) return quovix::fail("the value is not whole");
  return std::move(values_.back());
}

// Names wait in `keys_` until their object ends. Each must be followed by exactly one value, since
// `end_object` pairs the two by count alone.
void JsonBuilder::key(std::string_view name) {
  if (has_failed()) return;
  if (!is_utf8(name)) return fail("invalid string: ill-formed UTF-8 byte");
  keys_.emplace_back(name);
}

// For `{"a":1,"b":[2,3]}` the stack holds 1, 2, 3 when the array ends. Its start is 1, so 2 and 3
// fold into one value and leave 1 and `[2,3]`. The object's start is 0, so it takes both values
// and the last two names. Names of outer objects lie below those and are not touched.
void JsonBuilder::end_object() {
  if (has_failed()) return;
  auto values = close();
  auto object = make_object(std::span(keys_).last(values.size()), values);
  keys_.resize(keys_.size() - values.size());
  // `values` is a view into this vector, so the object is built before the vector shrinks, and
  // `add` comes last because it may reallocate.
  values_.resize(values_.size() - values.size());
  add(std::move(object));
}

void JsonBuilder::end_array() {
  if (has_failed()) return;
  auto values = close();
  Json::array_t array(std::move_iterator(values.begin()), std::move_iterator(values.end()));
  // The elements have been moved into `array` by now; what is dropped here are the emptied places.
  values_.resize(values_.size() - values.size());
  add(std::move(array));
}

void JsonBuilder::scalar(const JsonScalar& value) {
  if (has_failed()) return;
  std::visit(
      [this](const auto& scalar) {
        using T = std::decay_t<decltype(scalar)>;
        if constexpr (std::is_same_v<T, std::string_view>) {
          // `add` does not look at text, so a string is checked here before it is copied into a
          // value.
          if (!is_utf8(scalar)) return fail("invalid string: ill-formed UTF-8 byte");
          add(std::string(scalar));
        } else {
          add(scalar);
        }
      },
      value);
}

// The library reads a number without a sign as unsigned, and one with a fraction or an exponent,
// or beyond 64 bits, as a double.
void JsonBuilder::number(std::string_view text, const JsonScalar& value) {
  if (has_failed()) return;
  const bool is_negative = text.starts_with('-');
  if (const auto* integer = std::get_if<int64_t>(&value)) {
    // Both `5` and `-5` arrive as `int64_t`; the first is stored unsigned, the second signed.
    return is_negative ? add(*integer) : add(static_cast<uint64_t>(*integer));
  }
  // Reached when the value came as something other than `int64_t`. 18446744073709551615 still fits
  // 64 unsigned bits and keeps its exact digits. The reading of `1.5` stops at the point, and
  // 18446744073709551616 is out of range, so those two are stored as the value given.
  uint64_t natural = 0;
  if (const auto [end, error] = std::from_chars(text.begin(), text.end(), natural);
      !is_negative && error == std::errc{} && end == text.end()) {
    return add(natural);
  }
  scalar(value);
}

void JsonBuilder::add(Json value) {
  if (has_failed()) return;
  values_.push_back(std::move(value));
}

// The first error is kept, since later ones would only follow from it. From then on events are
// ignored.
void JsonBuilder::fail(std::string error) {
  if (error_.empty()) error_ = std::move(error);
}

// Notes where the container's values will begin. With a limit of 1, `[]` passes and `[[]]` fails.
void JsonBuilder::open() {
  if (has_failed()) return;
  starts_.push_back(values_.size());
  if (starts_.size() > max_depth_) fail("recursion limit exceeded");
}

// Needs an open container, so end events must match begin events. The span points into `values_`
// and holds only until that vector changes.
std::span<Json> JsonBuilder::close() {
  const size_t start = starts_.back();
  starts_.pop_back();
  return std::span(values_).subspan(start);
}

// Walks the value depth first and replays it as events, calling itself once for each level of
// nesting. Numbers go out as text together with their value, so that a receiver can choose between
// the exact digits and the parsed number.
void emit_json(const Json& value, JsonEvents& events) {
  switch (value.type()) {
    case Json::value_t::object:
      events.begin_object();
      for (const auto& [name, member] : value.get_ref<const Json::object_t&>()) {
        events.key(name);
        emit_json(member, events);
      }
      return events.end_object();
    case Json::value_t::array:
      events.begin_array();
      for (const auto& element : value.get_ref<const Json::array_t&>()) emit_json(element, events);
      return events.end_array();
    case Json::value_t::string:
      return events.scalar(std::string_view(value.get_ref<const std::string&>()));
    case Json::value_t::boolean:
      return events.scalar(value.get<bool>());
    case Json::value_t::number_integer:
      return events.number(dump_json(value), value.get<int64_t>());
    case Json::value_t::number_unsigned:
      if (std::in_range<int64_t>(value.get<uint64_t>())) {
        return events.number(dump_json(value), value.get<int64_t>());
      }
      // Too large for `int64_t`, so the value goes as a double, which may be rounded. The text
      // beside it keeps the digits, from which `JsonBuilder::number` gets the unsigned number
      // back.
      return events.number(dump_json(value), value.get<double>());
    case Json::value_t::number_float:
      return events.number(dump_json(value), value.get<double>());
    default:
      // Null ends up here, and so does a binary value, whose content is not passed on.
      return events.scalar(nullptr);
  }
}

Result<Json> parse_json(std::string_view text, size_t max_depth) {
  // The parser would take a NUL for the end of the input.
  if (text.contains('\0')) return fail("unexpected NUL character");
  Builder builder(max_depth);
  // The returned flag can be ignored: a failure leaves its error in the builder, and `take`
  // returns it.
  Json::sax_parse(text, &builder);
  return builder.take();
}

// Builds no value and reports no syntax error. The scan stops at the first repeat wanted, so
// broken text after it goes unnoticed, and broken text before it gives an empty result. Empty
// therefore does not mean that the text is well formed.
std::optional<RepeatedMember> find_repeated_member(std::string_view json,
                                                   const RepeatFilter& wanted) {
  RepeatScan scan(wanted);
  Json::sax_parse(json, &scan);
  return std::move(scan.found);
}

Result<CheckedJson> parse_json_finding_repeats(std::string_view text, const RepeatFilter& wanted,
                                               size_t max_depth) {
  if (text.contains('\0')) return fail("unexpected NUL character");
  CheckingBuilder checking(max_depth, wanted);
  Json::sax_parse(text, &checking);
  // A parse failure is returned here, and a repeat found before it is dropped.
  QUOVIX_TRY_ASSIGN(auto value, checking.builder.take());
  return CheckedJson{std::move(value), std::move(checking.scan.found)};
}

std::string dump_json(const Json& value) {
  // -1 keeps everything on one line, and false leaves characters beyond ASCII unescaped.
  // Ill-formed UTF-8 is written as the replacement character, where the library's default would
  // throw.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string dump_json_pretty(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string json_quote(std::string_view text) { return dump_json(Json(text)); }

namespace {

bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

/// A piece ends before a byte that continues no sequence. There the reader of UTF-8 either starts
/// a sequence or finds the one before it cut short, which it replaces just as at the end of a text,
/// so the pieces are escaped as the whole would be.
void append_quoted(std::string_view text, std::string& output) {
  // Room for the text escaped, which is seldom twice as long, so that the output is not copied to
  // grow while a long text is written. What is never written to takes no memory.
  output.reserve(output.size() + 2 * text.size() + 2);
  output += '"';
  while (!text.empty()) {
    // A sequence of four bytes that starts at offset 65534 would be cut at 65536. The loop below
    // moves the end past its last two bytes, to 65538.
    size_t end = std::min(kTextPiece, text.size());
    // A sequence has three continuing bytes at most; any after those begins none wherever it is.
    for (int more = 0; more < 3 && end < text.size() && is_continuation_byte(text[end]); ++more)
      ++end;
    const std::string piece = json_quote(text.substr(0, end));
    // Leaves out the quotes that `json_quote` puts around each piece; the pair around the whole
    // text is written here.
    output.append(piece, 1, piece.size() - 2);
    text.remove_prefix(end);
  }
  output += '"';
}

// Writes containers itself, so that a placeholder at any depth can give way to its text, and
// leaves the other values to the library. The texts go straight from their views to the output and
// are never held in a `Json` as a whole.
void append_json(const Json& value, std::span<const std::string_view> texts, std::string& output) {
  switch (value.type()) {
    case Json::value_t::object: {
      output += '{';
      for (bool first = true; const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
        if (!std::exchange(first, false)) output += ',';
        append_quoted(key, output);
        output += ':';
        append_json(member, texts, output);
      }
      output += '}';
      return;
    }
    case Json::value_t::array: {
      output += '[';
      for (bool first = true; const Json& element : value) {
        if (!std::exchange(first, false)) output += ',';
        append_json(element, texts, output);
      }
      output += ']';
      return;
    }
    case Json::value_t::binary: {
      // A body holds binary values only as placeholders, each for a text that comes with it.
      const auto& bytes = value.get_binary();
      // The subtype is the index into `texts`. A binary value without one, or with an index past
      // the end, is a mistake of the caller, so it throws instead of returning an error.
      if (!bytes.has_subtype() || bytes.subtype() >= texts.size())
        throw std::logic_error("a binary value that stands for no text given");
      append_quoted(texts[bytes.subtype()], output);
      return;
    }
    default:
      break;
  }
  output += dump_json(value);
}

}  // namespace

// The index travels as the subtype and the bytes stay empty: `text_placeholder(2)` is written as
// the string `texts[2]`. Only the `dump_json` that takes texts does this; the other prints the
// binary value itself, as an object with its bytes and subtype.
Json text_placeholder(size_t index) { return Json::binary({}, index); }

std::string dump_json(const Json& value, std::span<const std::string_view> texts) {
  std::string output;
  append_json(value, texts, output);
  return output;
}

// Searches the members in order, so the cost grows with the size of the object. A missing member
// and one that is null look the same. A member found is a reference into `object`, and must not be
// used after that is destroyed or changed.
const Json& member(const Json& object, std::string_view key) {
  if (!object.is_object()) return null_value();
  for (const auto& [name, value] : object.get_ref<const Json::object_t&>())
    if (name == key) return value;
  return null_value();
}

// A step that finds nothing gives null, and looking into null gives null again, so the path needs
// no checks along the way. An empty path gives `object` itself.
const Json& member(const Json& object, std::initializer_list<std::string_view> path) {
  const Json* value = &object;
  for (auto key : path) value = &member(*value, key);
  return *value;
}

// The span refers to the array's own storage, so it must not outlive the array. Anything but an
// array gives an empty span, and a loop over it does nothing.
std::span<const Json> elements(const Json& array) {
  if (!array.is_array()) return {};
  return array.get_ref<const Json::array_t&>();
}

std::optional<std::string> as_string(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

// Takes integers as well; those beyond 2^53 may be rounded.
std::optional<double> as_number(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  return value.get<double>();
}

std::optional<int64_t> as_integer(const Json& value) {
  // True for signed and unsigned integers but not for doubles, so `5.0` gives nothing. An unsigned
  // 9223372036854775808 is one too many for `int64_t` and is refused below instead of wrapping to
  // a negative number.
  if (!value.is_number_integer()) return std::nullopt;
  if (value.is_number_unsigned() && !std::in_range<int64_t>(value.get<uint64_t>()))
    return std::nullopt;
  return value.get<int64_t>();
}

std::optional<bool> as_bool(const Json& value) {
  if (!value.is_boolean()) return std::nullopt;
  return value.get<bool>();
}

// A missing member, a null and a value of another type all give the empty string, as does a member
// that is empty.
std::string string_member(const Json& object, std::string_view key) {
  return as_string(member(object, key)).value_or("");
}

// Sorts the members of each object at every depth, by the bytes of their names, so that two values
// that differ only in the order of members come out alike. Arrays keep their order, though objects
// inside them are sorted.
Json with_sorted_keys(Json value) {
  if (!value.is_structured()) return value;
  for (Json& child : value) child = with_sorted_keys(std::move(child));
  if (value.is_array()) return value;
  std::map<std::string, Json> sorted;
  // The children are already sorted and are moved, not copied, into the map, which puts the names
  // in order.
  for (auto& [key, child] : value.get_ref<Json::object_t&>()) sorted.emplace(key, std::move(child));
  return Json::object_t(std::move_iterator(sorted.begin()), std::move_iterator(sorted.end()));
}

}  // namespace quovix
