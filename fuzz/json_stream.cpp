#include "base/json_stream.h"

#include <string>
#include <vector>

#include "base/format.h"
#include "fuzz.h"

namespace {

/// Writes down what it hears, so that two readings can be compared.
class Record final : public quovix::JsonEvents {
 public:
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
            events += fmt::format("s{}:{}", scalar.size(), scalar);
          } else {
            events += fmt::format("v{}", scalar);
          }
        },
        value);
  }

  std::string events;
};

/// The events and the verdict of reading `text` in pieces of `piece` bytes.
std::pair<std::string, bool> read(std::string_view text, size_t piece) {
  Record record;
  quovix::JsonStream stream(record, 64);
  bool read = true;
  for (size_t at = 0; read && at < text.size(); at += piece)
    read = stream.feed(text.substr(at, piece)).has_value();
  read = read && stream.finish().has_value();
  return {std::move(record.events), read};
}

}  // namespace

// The first byte chooses the size of the pieces; however a document is cut, it reads the same.
void quovix::fuzz(std::string_view input) {
  if (input.empty()) return;
  const size_t piece = static_cast<unsigned char>(input[0]) % 17 + 1;
  const auto text = input.substr(1);
  const auto whole = read(text, text.size() + 1);
  const auto cut = read(text, piece);
  require(whole.second == cut.second);
  // A refusal may come at a different point, but what came before it is the same.
  if (whole.second) {
    require(whole.first == cut.first);
  } else {
    require(whole.first.starts_with(cut.first) || cut.first.starts_with(whole.first));
  }
}
