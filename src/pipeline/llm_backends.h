#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "cli/quovix_args.h"
#include "llm/llm_debug.h"
#include "request/connection_string.h"
#include "request/render_request.h"
#include "request/render_status.h"

namespace quovix {

/// The language-model connections of a run, and which of them serves a request.
class LlmBackends {
 public:
  /// Opens the debug log, and fails for a connection that could serve no request.
  static Result<LlmBackends, RenderStatus> from_args(const QuovixArgs& args);

  /// The request's own connection for `role`, else the run's, else the run's for the other role.
  /// A connection of the request that does not parse is an error, and nothing stands in for it.
  Result<std::optional<ConnectionString>> connection_for(const RenderRequest& request,
                                                         ConnectionRole role) const;

  /// Null without `--debug-llm`.
  const std::shared_ptr<LlmDebugLogger>& debug_log() const { return debug_log_; }

 private:
  std::optional<ConnectionString> run_connection(ConnectionRole role) const;

  std::optional<ConnectionString> formatter_;
  std::optional<ConnectionString> navigator_;
  std::shared_ptr<LlmDebugLogger> debug_log_;
};

}  // namespace quovix
