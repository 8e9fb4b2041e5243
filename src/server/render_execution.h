#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "api/http_request_params.h"
#include "server/server_state.h"

namespace quovix {

struct RenderedFile {
  TempPath file;
  OutputType output_type;
  Uuid request_id;
  double elapsed_ms;
  std::vector<std::string> asset_links;  ///< Values of Link headers.
};

struct DiagnosticsReport {
  std::string text;
};

/// Why there is no output, as each kind of caller is told.
struct RenderFailure {
  int http_status;
  std::string http_text;
  std::string tool_text = http_text;
  /// The text repeats what the caller sent, so that a browser must not take it for markup.
  bool echoes_input = false;
};

using RenderOutcome = std::variant<RenderedFile, DiagnosticsReport, RenderFailure>;

/// The one road from a caller's record to the event loop and back, for REST and MCP alike.
/// Counts the outcome. Cancelling it leaves no file behind.
Task<RenderOutcome> execute_render(ServerState& state, const HttpRequestParams& params,
                                   RequestEndpoint endpoint);

/// The extension of the output that `params` asks for.
std::string_view requested_format_label(const HttpRequestParams& params);

}  // namespace quovix
