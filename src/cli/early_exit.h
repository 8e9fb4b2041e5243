#pragma once

#include <string>

namespace quovix {

/// A command line that is answered with a text instead of a run. The text belongs on standard
/// output when the exit code is 0, and on standard error otherwise.
struct EarlyExit {
  int exit_code = 0;
  std::string text;
};

}  // namespace quovix
