#pragma once

#include <source_location>
#include <string_view>
#include <type_traits>

#include "base/format.h"

/// The process-wide log on standard error. An event's target is named after the file that logs it.
/// Nothing is written before `setup`.
namespace quovix::log {

enum class Level { Off, Error, Warn, Info, Debug, Trace };

/// "off", "error", "warn", "info", "debug" or "trace".
std::string_view to_string(Level level);

/// Colour is on unless NO_COLOR is set and not empty.
void setup(Level filter);
bool enabled(Level level);
void write(Level level, std::string_view message,
           std::source_location where = std::source_location::current());

/// A format string that knows where it was written.
template <class... Args>
struct LocatedFormat {
  template <class Text>
  consteval LocatedFormat(const Text& text,
                          std::source_location where = std::source_location::current())
      : format(text), where(where) {}

  fmt::format_string<Args...> format;
  std::source_location where;
};

template <Level kLevel>
struct Writer {
  template <class... Args>
  void operator()(std::type_identity_t<LocatedFormat<Args...>> text, Args&&... args) const {
    if (enabled(kLevel))
      write(kLevel, fmt::format(text.format, std::forward<Args>(args)...), text.where);
  }
};

inline constexpr Writer<Level::Error> error;
inline constexpr Writer<Level::Warn> warn;
inline constexpr Writer<Level::Info> info;
inline constexpr Writer<Level::Debug> debug;
inline constexpr Writer<Level::Trace> trace;

}  // namespace quovix::log
