#pragma once

#include <optional>
#include <string_view>

#include "base/file.h"
#include "request/argument_error.h"
#include "request/render_options.h"

// The rules that hold for a render whichever way it was asked for. They come in groups because
// the command line runs checks of its own between them. Each gives the first fault it meets.

namespace quovix {

/// Link selectors parse.
Checked<> check_link_selectors(const RenderOptions& options);

/// URL globs compile, and the per-page time-out is a number of seconds.
Checked<> check_crawl_scope(const RenderOptions& options);

/// Every header has a colon, and every cookie parses.
Checked<> check_headers_and_cookies(const RenderOptions& options);

/// Options that the output type has no use for are refused, named as `dialect` spells them.
/// Without an output type, only the rules that need none apply. Selectors must parse.
Checked<> check_output_options(const RenderOptions& options, Dialect dialect);

/// Prompts, expectations, goals and connection strings.
Checked<> check_model_options(const RenderOptions& options);

/// Whether the time-zone database knows `name`.
bool is_known_timezone(std::string_view name);

/// A trace is compressed unless that is switched off or its file name says that it is plain.
bool resolve_trace_gzip(const std::optional<fs::path>& path, bool no_gzip);

}  // namespace quovix
