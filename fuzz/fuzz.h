#pragma once

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "base/text.h"

namespace quovix {

/// Each target defines this.
void fuzz(std::string_view input);

/// For targets that need two texts: the first line, and the rest.
inline std::pair<std::string_view, std::string_view> first_line_and_rest(std::string_view input) {
  return split_once(input, "\n").value_or(std::pair(input, ""));
}

inline void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace quovix

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quovix::fuzz({reinterpret_cast<const char*>(data), size});
  return 0;
}
