#pragma once

#include <string>

#include "request/argument_error.h"
#include "request/render_options.h"

// Which outputs the FFmpeg libraries on this machine can encode.

namespace quovix {

/// One name to a line, without a final line feed.
std::string format_available_output_types();
std::string format_available_output_types_json();

/// Refuses a render whose output or navigator video has no encoder.
Checked<> check_encoders(const RenderOptions& options);

}  // namespace quovix
