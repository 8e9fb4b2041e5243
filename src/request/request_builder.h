#pragma once

#include <optional>
#include <string>

#include "base/file.h"
#include "request/render_options.h"
#include "request/render_request.h"

namespace quovix {

/// The page to load: a web URL, or the file URL of a local input.
struct RenderTarget {
  std::string url;
  std::optional<fs::path> local_directory;  ///< As in `RenderRequest`.
  std::optional<fs::path> page_file;        ///< As in `RenderRequest`.
};

/// Turns options that have passed the checks of `option_checks.h` into a request, and checks the
/// ranges of its values. The caller adds what depends on where the request came from: the output
/// path, the navigator's credentials and files, a formatter of its own, and the time-out.
Checked<RenderRequest> build_render_request(const RenderOptions& options, RenderTarget target);

}  // namespace quovix
