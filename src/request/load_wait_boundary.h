#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace quovix {

/// When a loading page counts as ready to be captured.
struct LoadWaitBoundary {
  enum Kind {
    NetworkIdle0,  ///< `delay` after the load event and an idle network.
    NetworkIdle2,  ///< The same, with up to two requests still in flight.
    Immediate,     ///< At DOMContentLoaded.
    Constant,      ///< `delay` after DOMContentLoaded.
    Load,          ///< At the window's load event.
    Javascript,    ///< When the page fires the event named `target`.
    Css,           ///< When the selector `target` matches an element.
  };

  /// Reads the syntax of `--wait-for`.
  static Result<LoadWaitBoundary> parse(std::string_view text);

  Kind kind = Load;
  double delay = 0;  ///< Seconds; finite and never negative.
  std::string target;

  bool operator==(const LoadWaitBoundary&) const = default;
};

/// The text that parses back to the same boundary.
std::string to_string(const LoadWaitBoundary& boundary);

}  // namespace quovix
