/*
 * Turns a command line written as one string into arguments, for use in tests. The line is split
 * into words, parsed, and then optionally post-processed.
 */
#pragma once

#include <stdexcept>

#include "base/text.h"
#include "cli/parser.h"
#include "cli/post_process.h"

namespace quovix {

/// Splits at blanks. Within a word, "·" stands for a blank.
inline std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> result;
  for (const auto word : split_white_space(line)) result.push_back(replace_all(word, "·", " "));
  return result;
}

inline QuovixArgs parsed(std::string_view line) {
  auto args = parse_command_line(words(line));
  // Throwing makes a bad line fail the test with the parser's own message.
  if (!args) throw std::invalid_argument(args.error().text);
  return *args;
}

inline QuovixArgs processed(std::string_view line) {
  auto args = post_process(parsed(line));
  if (!args) throw std::invalid_argument(args.error().message());
  return *args;
}

}  // namespace quovix
