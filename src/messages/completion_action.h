#pragma once

#include <string>
#include <variant>
#include <vector>

#include "base/file.h"
#include "request/output_type.h"
#include "request/render_status.h"

namespace quovix {

/// The output was written in full. The file goes with the object, so one that nobody takes is not
/// left on disk.
struct CompletedFile {
  OutputType output_type;
  TempPath file;
  /// The names of the request's sidecar files that exist.
  std::vector<std::string> additional_assets;
};

/// Every slot is busy and the queue has no room, or the server is shutting down.
struct CapacityExceeded {};

/// The request's time ran out before it had a slot.
struct QueueTimeout {};

/// The request was admitted and failed. One that a shutdown cut short has timed out.
struct RenderFailed {
  RenderStatus status;
};

/// The event loop's answer to an HTTP or MCP caller.
using CompletionAction = std::variant<CompletedFile, CapacityExceeded, QueueTimeout, RenderFailed>;

}  // namespace quovix
