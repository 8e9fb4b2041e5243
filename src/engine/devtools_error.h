#pragma once

#include <string>

#include "base/json_fwd.h"
#include "base/result.h"
#include "base/time.h"

namespace quovix::engine {

/// Why a DevTools call gave no result.
struct DevToolsError {
  enum class Kind {
    Timeout,
    MethodFailed,
    NoBrowserHost,  ///< The page was already gone when the call was made.
    ChannelClosed,  ///< The page or Chromium went away before the answer.
  };

  static DevToolsError timeout(Duration limit);
  static DevToolsError method_failed(std::string message);

  bool operator==(const DevToolsError&) const = default;

  Kind kind;
  std::string detail = {};
};

std::string to_string(const DevToolsError& error);

/// The kind and its detail, as in `Timeout(30000)`.
std::string debug_form(const DevToolsError& error);

using DevToolsResult = Result<Json, DevToolsError>;

}  // namespace quovix::engine
