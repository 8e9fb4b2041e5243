/*
 * Sets up process-wide state, then either runs the parsed options or finishes early.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "app/backtrace_signal.h"
#include "app/command_line.h"
#include "app/run.h"
#include "base/digest.h"
#include "base/memory.h"
#include "llm/stdio_transport.h"

int main(int argc, char** argv) {
  using namespace quovix;
  // Before anything opens a descriptor of our own.
  record_inherited_descriptors();
  install_backtrace_signal();
  initialize_cryptography();
  set_up_allocator();

  // Skips the program name: three arguments give argv[1] and argv[2], and an argc of 0 gives none.
  const auto args = read_command_line(
      argc > 0 ? argv[0] : "", std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
  return args ? run(*args) : finish_early(args.error());
}
