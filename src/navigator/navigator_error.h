#pragma once

#include <string>

#include "base/result.h"

namespace quovix {

struct NavigatorError {
  enum class Kind {
    ActionFailed,
    LlmError,
    ParseError,  ///< The model's reply was of no use. It costs a step; any other ends the
                 ///< navigation.
    DevToolsError,
    NavigationFailed,
  };

  Kind kind;
  std::string text;
};

template <class T = void>
using NavigatorResult = Result<T, NavigatorError>;

template <class... Args>
std::unexpected<NavigatorError> fail(NavigatorError::Kind kind, fmt::format_string<Args...> format,
                                     Args&&... args) {
  return std::unexpected(NavigatorError{kind, fmt::format(format, std::forward<Args>(args)...)});
}

/// As in "parse error: …".
std::string to_string(const NavigatorError& error);

/// As in `ParseError("…")`.
std::string debug_form(const NavigatorError& error);

}  // namespace quovix
