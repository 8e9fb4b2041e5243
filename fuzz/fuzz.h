#pragma once

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "base/json_stream.h"
#include "base/text.h"

namespace quovix {

/// Each target defines this.
void fuzz(std::string_view input);

/// For targets that need two texts: the first line, and the rest.
inline std::pair<std::string_view, std::string_view> first_line_and_rest(std::string_view input) {
  return split_once(input, "\n").value_or(std::pair(input, ""));
}

/// What `Reader` makes of `text` when it comes in pieces of `piece` bytes.
template <class Reader>
auto read_in_pieces(std::string_view text, size_t piece) -> decltype(Reader().take()) {
  Reader reader;
  JsonStream stream(reader, 64);
  for (size_t at = 0; at < text.size(); at += piece)
    if (auto fed = stream.feed(text.substr(at, piece)); !fed) return std::unexpected(fed.error());
  if (auto done = stream.finish(); !done) return std::unexpected(done.error());
  return std::move(reader).take();
}

inline void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace quovix

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quovix::fuzz({reinterpret_cast<const char*>(data), size});
  return 0;
}
