#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "api/http_request_params.h"
#include "base/byte_limits.h"
#include "base/file.h"
#include "cli/quovix_args.h"
#include "request/render_request.h"

namespace quovix {

/// Where a render's files go, and how much of them it may keep.
struct ServerDirectories {
  fs::path temp_dir;                  ///< For the output and the decoded data: inputs.
  std::optional<fs::path> asset_dir;  ///< For sidecars, which are not produced without it.
  std::uint64_t spill_bound = kUnboundedBytes;     ///< What one render may spill at most.
  std::uint64_t download_bound = kUnboundedBytes;  ///< What a download render's file may hold.
};

struct MappedRequest {
  RenderRequest request;
  /// Holds a data: page and the navigator's files. Keep it until the render has ended.
  TempPath inputs;
};

/// Checks a caller's record and makes the request, time-out included. What the record leaves out
/// comes from its device preset, then from the few `server` options that are defaults, then from
/// the default preset; never from the server's headers, cookies, credentials or files. What it
/// may spill is bounded by `directories`.
///
/// Blocks while it writes data: inputs. The error is the text of the 400 answer.
Result<MappedRequest> map_request(const HttpRequestParams& params, const QuovixArgs& server,
                                  const ServerDirectories& directories);

/// The answer to a record that asks for `diagnostics`; the record need not be valid. Blocks.
std::string request_diagnostics(const HttpRequestParams& params, const QuovixArgs& server);

}  // namespace quovix
