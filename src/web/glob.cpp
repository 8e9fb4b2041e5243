#include "web/glob.h"

namespace quovix {
namespace {

std::string literal(char c) { return fmt::format("\\x{:02x}", static_cast<unsigned char>(c)); }

/// Translates the class that `rest` continues after its "[", and consumes it.
Result<std::string> take_class(std::string_view& rest) {
  std::string regex = "[";
  if (rest.starts_with('!') || rest.starts_with('^')) {
    regex += '^';
    rest.remove_prefix(1);
  }
  // A "]" in first place is a member.
  auto end = rest.find(']', 1);
  if (end == std::string_view::npos) return fail("unclosed character class; missing ']'");
  for (std::size_t i = 0; i < end; ++i) {
    regex += literal(rest[i]);
    if (i + 2 >= end || rest[i + 1] != '-') continue;
    if (rest[i] > rest[i + 2]) return fail("invalid range; '{}' > '{}'", rest[i], rest[i + 2]);
    i += 2;
    regex += '-' + literal(rest[i]);
  }
  rest.remove_prefix(end + 1);
  return regex + ']';
}

}  // namespace

Result<std::string> glob_to_regex(std::string_view glob) {
  std::string regex;
  int open_groups = 0;
  while (!glob.empty()) {
    char c = glob.front();
    glob.remove_prefix(1);
    if (c == '*') {
      regex += ".*";
    } else if (c == '?') {
      regex += '.';
    } else if (c == '[') {
      auto members = take_class(glob);
      if (!members) return members;
      regex += *members;
    } else if (c == '{') {
      ++open_groups;
      regex += "(?:";
    } else if (c == ',' && open_groups > 0) {
      regex += '|';
    } else if (c == '}') {
      if (--open_groups < 0) return fail("unopened alternate group; missing '{{'");
      regex += ')';
    } else if (c == '\\') {
      if (glob.empty()) return fail("dangling '\\'");
      regex += literal(glob.front());
      glob.remove_prefix(1);
    } else {
      regex += literal(c);
    }
  }
  if (open_groups > 0) return fail("unclosed alternate group; missing '}}'");
  return regex;
}

std::string escape_glob(std::string_view text) {
  std::string glob;
  for (char c : text) {
    if (std::string_view("*?[]{}\\").contains(c)) glob += '\\';
    glob += c;
  }
  return glob;
}

}  // namespace quovix
