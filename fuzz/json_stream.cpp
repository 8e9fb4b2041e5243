#include "base/json_stream.h"

#include <string>
#include <vector>

#include "base/format.h"
#include "base/json.h"
#include "fuzz.h"

namespace {

/// Writes down what it hears, so that two readings can be compared; a string heard in parts is
/// joined.
class Record final : public quovix::JsonEvents {
 public:
  explicit Record(bool in_parts) : in_parts_(in_parts) {}

  void begin_object() override { events += '{'; }
  void key(std::string_view name) override { events += fmt::format("k{}:{}", name.size(), name); }
  void end_object() override { events += '}'; }
  void begin_array() override { events += '['; }
  void end_array() override { events += ']'; }
  void scalar(const quovix::JsonScalar& value) override {
    std::visit(
        [&](const auto& scalar) {
          using T = std::decay_t<decltype(scalar)>;
          if constexpr (std::is_same_v<T, std::nullptr_t>) {
            events += 'n';
          } else if constexpr (std::is_same_v<T, std::string_view>) {
            const auto string = std::exchange(joined_, {}) + std::string(scalar);
            events += fmt::format("s{}:{}", string.size(), string);
          } else {
            events += fmt::format("v{}", scalar);
          }
        },
        value);
  }
  bool wants_parts() override { return in_parts_; }
  void string_part(std::string_view part) override { joined_ += part; }

  std::string events;

 private:
  bool in_parts_;
  std::string joined_;
};

/// The events and the verdict of reading `text` in pieces of `piece` bytes.
std::pair<std::string, bool> read(std::string_view text, size_t piece, bool in_parts) {
  Record record(in_parts);
  quovix::JsonStream stream(record, 64);
  bool read = true;
  for (size_t at = 0; at < text.size(); at += piece)
    read = read && stream.feed(text.substr(at, piece)).has_value();
  read = read && stream.finish().has_value();
  return {std::move(record.events), read};
}

/// The value that a stream builds of `text`, read in pieces of `piece` bytes.
quovix::Result<quovix::Json> build(std::string_view text, size_t piece) {
  quovix::JsonBuilder builder(64);
  quovix::JsonStream stream(builder, 64);
  for (size_t at = 0; at < text.size(); at += piece)
    QUOVIX_TRY(stream.feed(text.substr(at, piece)));
  QUOVIX_TRY(stream.finish());
  return builder.take();
}

/// Whether the two values, equal, are of the same types throughout, numbers included.
bool same_types(const quovix::Json& one, const quovix::Json& other) {
  if (one.type() != other.type() || one.size() != other.size()) return false;
  if (!one.is_structured()) return true;
  for (auto a = one.begin(), b = other.begin(); a != one.end(); ++a, ++b)
    if (!same_types(*a, *b)) return false;
  return true;
}

}  // namespace

// The first byte chooses the size of the pieces and whether strings are heard in parts; however a
// document is cut, it reads the same, and builds what the parser makes of it.
void quovix::fuzz(std::string_view input) {
  if (input.empty()) return;
  const auto choice = static_cast<unsigned char>(input[0]);
  const size_t piece = choice % 17 + 1;
  const bool in_parts = (choice & 0x80) != 0;
  const auto text = input.substr(1);
  const auto whole = read(text, text.size() + 1, false);
  const auto cut = read(text, piece, in_parts);
  require(whole.second == cut.second);
  // A refusal may come at a different point, but what came before it is the same.
  if (whole.second) {
    require(whole.first == cut.first);
  } else {
    require(whole.first.starts_with(cut.first) || cut.first.starts_with(whole.first));
  }

  // The parser refuses half a surrogate pair, which the stream reads as U+FFFD, and form
  // feeds and vertical tabs between values, which the stream takes for space; it skips a byte-order
  // mark, and reads a number too small for a double as 0.
  const auto lower = ascii_lower(text);
  if (lower.contains("\\ud") || text.find_first_of("\f\v") != std::string_view::npos ||
      text.starts_with("\xEF\xBB\xBF") || lower.contains("e-")) {
    return;
  }
  const auto parsed = parse_json(text, 64);
  const auto built = build(text, piece);
  require(parsed.has_value() == built.has_value());
  if (parsed) require(*parsed == *built && same_types(*parsed, *built));
}
