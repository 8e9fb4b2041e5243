#include "cli/parser.h"

#include <algorithm>
#include <numeric>

#include "base/product.h"
#include "base/text.h"
#include "cli/option_value.h"

namespace quovix {
namespace {

constexpr int kUsageExitCode = 2;

size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), 0);
  for (const char c : a) {
    size_t diagonal = row[0]++;
    for (size_t j = 1; j < row.size(); ++j) {
      const auto best = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (c == b[j - 1] ? 0 : 1)});
      diagonal = std::exchange(row[j], best);
    }
  }
  return row.back();
}

std::unexpected<std::string> unexpected_argument(std::string_view flag) {
  std::string tip;
  size_t closest = flag.size() / 3;
  for (const auto& option : all_options()) {
    if (option.is_positional() || option.traits.hidden) continue;
    if (const auto distance = edit_distance(flag, option.flag()); distance < closest) {
      closest = distance;
      tip = fmt::format("\n\n  tip: a similar argument exists: '{}'", option.flag());
    }
  }
  return fail("unexpected argument '{}' found{}", to_valid_utf8(flag), tip);
}

const Option* find_option(auto matches) {
  for (const auto& option : all_options())
    if (!option.is_positional() && matches(option)) return &option;
  return nullptr;
}

class Parser {
 public:
  explicit Parser(std::span<const std::string> arguments) : rest_(arguments) {}

  /// Stops at a request for the version.
  Result<QuovixArgs> run() {
    bool only_positionals = false;
    while (!rest_.empty()) {
      const auto argument = take();
      if (only_positionals || !looks_like_option(argument)) {
        QUOVIX_TRY(accept(option_by_id("urls"), argument));
      } else if (argument == "--") {
        only_positionals = true;
      } else {
        QUOVIX_TRY(argument.starts_with("--") ? read_long(argument)
                                              : read_shorts(argument.substr(1)));
        if (wants_version_) return args_;
      }
    }
    QUOVIX_TRY(check_relations());
    return args_;
  }

  bool wants_version() const { return wants_version_; }

 private:
  std::string_view take() { return std::exchange(rest_, rest_.subspan(1)).front(); }
  bool was_given(const Option& option) const { return std::ranges::count(given_, &option) > 0; }

  Result<> read_long(std::string_view argument) {
    wants_version_ = argument == "--version";
    if (wants_version_) return {};
    const auto assignment = split_once(argument, "=");
    const auto flag = assignment ? assignment->first : argument;
    const auto* option = find_option([&](const Option& row) { return row.flag() == flag; });
    if (option == nullptr) return unexpected_argument(flag);
    return accept(*option, assignment ? std::optional(assignment->second) : std::nullopt);
  }

  /// Flags may be grouped; the first letter that takes a value takes the rest of the group.
  Result<> read_shorts(std::string_view letters) {
    while (!letters.empty()) {
      const auto letter = take_chars(letters, 1);
      letters.remove_prefix(letter.size());
      wants_version_ = letter == "V";
      if (wants_version_) return {};
      const auto* option =
          find_option([&](const Option& row) { return row.traits.short_flag == letter[0]; });
      if (option == nullptr) return unexpected_argument(fmt::format("-{}", letter));
      if (letters.starts_with('=')) return accept(*option, letters.substr(1));
      if (option->takes_value() && !letters.empty()) return accept(*option, letters);
      QUOVIX_TRY(accept(*option, std::nullopt));
    }
    return {};
  }

  Result<> accept(const Option& option, std::optional<std::string_view> value) {
    if (!option.is_list() && was_given(option))
      return fail("the argument '{}' cannot be used multiple times", option.display());
    given_.push_back(&option);
    if (value && !option.takes_value())
      return fail("unexpected value '{}' for '{}' found; no more were expected", *value,
                  option.display());

    const bool value_follows =
        !rest_.empty() && (option.traits.hyphen_values || !looks_like_option(rest_.front()));
    if (!value && option.takes_value() && value_follows) value = take();
    if (value) return store_value(option, *value, args_);
    if (option.takes_value() && !option.traits.optional_value)
      return fail("a value is required for '{}' but none was supplied", option.display());
    store_presence(option, args_);
    return {};
  }

  Result<> check_relations() const {
    for (const auto* option : given_) {
      const auto& traits = option->traits;
      if (traits.exclusive && given_.size() > 1) {
        return fail(
            "the argument '{}' cannot be used with one or more of the other specified arguments",
            option->display());
      }
      if (!traits.conflicts_with.empty() && was_given(option_by_id(traits.conflicts_with))) {
        return fail("the argument '{}' cannot be used with '{}'", option->display(),
                    option_by_id(traits.conflicts_with).display());
      }
      if (!traits.needs.empty() && !was_given(option_by_id(traits.needs))) {
        return fail("the following required arguments were not provided:\n  {}",
                    option_by_id(traits.needs).display());
      }
    }
    return {};
  }

  std::span<const std::string> rest_;
  std::vector<const Option*> given_;
  QuovixArgs args_;
  bool wants_version_ = false;
};

}  // namespace

std::string usage_line(std::string_view program) {
  return fmt::format("Usage: {} [OPTIONS] [URLS]...", program);
}

std::string program_name(std::string_view path) {
  const auto name = fs::path(path).filename().string();
  return name.empty() || !is_valid_utf8(name) ? std::string(kProductName) : name;
}

bool looks_like_option(std::string_view argument) {
  return argument.size() > 1 && argument.front() == '-';
}

Result<QuovixArgs, EarlyExit> parse_command_line(std::span<const std::string> arguments,
                                                 std::string_view program) {
  Parser parser(arguments);
  auto args = parser.run();
  if (!args)
    return std::unexpected(EarlyExit{
        kUsageExitCode, fmt::format("error: {}\n\n{}\n", args.error(), usage_line(program))});
  if (parser.wants_version())
    return std::unexpected(EarlyExit{0, fmt::format("{} {}\n", kProductName, kVersion)});
  return std::move(*args);
}

}  // namespace quovix
