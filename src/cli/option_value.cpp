#include "cli/option_value.h"

#include "base/number.h"
#include "base/text.h"
#include "base/utility.h"

namespace quovix {
namespace {

Result<log::Level> parse_log_level(std::string_view text) {
  if (text.empty()) return log::Level::Error;
  for (unsigned number = 0; number <= std::to_underlying(log::Level::Trace); ++number) {
    const auto level = static_cast<log::Level>(number);
    if (equals_ignore_case(text, to_string(level)) || parse_integer<unsigned>(text) == number)
      return level;
  }
  return fail("expected one of off, error, warn, info, debug, trace, or a number from 0 to 5");
}

/// Reads one value into whichever kind of member it is given. The error continues the sentence
/// "invalid value ... for ...".
struct ValueReader {
  template <class T, class E>
  static Result<> keep(T& target, Result<T, E> parsed) {
    if (!parsed) return fail(": {}", parsed.error());
    target = std::move(*parsed);
    return {};
  }

  Result<> operator()(bool&) const { return fail(": the option takes no value"); }
  Result<> operator()(uint32_t& target) const {
    return keep(target, parse_integer<uint32_t>(text));
  }
  Result<> operator()(uint64_t& target) const {
    return keep(target, parse_integer<uint64_t>(text));
  }
  Result<> operator()(double& target) const { return keep(target, parse_double(text)); }
  Result<> operator()(log::Level& target) const { return keep(target, parse_log_level(text)); }
  Result<> operator()(GeoUri& target) const { return keep(target, GeoUri::parse(text)); }
  Result<> operator()(LoadWaitBoundary& target) const {
    return keep(target, LoadWaitBoundary::parse(text));
  }

  Result<> operator()(std::string& target) const {
    target = text;
    return {};
  }

  Result<> operator()(fs::path& target) const {
    if (text.empty()) return fail(": a path cannot be empty");
    target = text;
    return {};
  }

  template <NamedEnum T>
  Result<> operator()(T& target) const {
    const auto value = parse_enum<T>(text, Dialect::CommandLine);
    if (!value) return fail("\n  [possible values: {}]", join(enum_spec(target).names(), ", "));
    target = *value;
    return {};
  }

  template <class T>
  Result<> operator()(std::optional<T>& target) const {
    return (*this)(target.emplace());
  }
  Result<> operator()(std::vector<std::string>& target) const {
    return (*this)(target.emplace_back());
  }

  std::string_view text;
};

bool takes_path(const Option& option) {
  return std::holds_alternative<std::optional<fs::path> QuovixArgs::*>(option.member) ||
         std::holds_alternative<std::optional<OptionalPath> QuovixArgs::*>(option.member);
}

}  // namespace

Result<> store_value(const Option& option, std::string_view text, QuovixArgs& args) {
  if (!takes_path(option) && !is_valid_utf8(text))
    return fail("invalid UTF-8 was detected in the value of '{}'", option.display());
  const auto stored =
      std::visit([&](auto member) { return ValueReader{text}(args.*member); }, option.member);
  if (!stored) return fail("invalid value '{}' for '{}'{}", text, option.display(), stored.error());
  return {};
}

void store_presence(const Option& option, QuovixArgs& args) {
  const Overloaded mark{
      [](bool& flag) { flag = true; },
      []<class T>(std::optional<T>& value) { value.emplace(); },
      [](auto&) {},
  };
  std::visit([&](auto member) { mark(args.*member); }, option.member);
}

}  // namespace quovix
