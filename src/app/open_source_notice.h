#pragma once

#include <string>

namespace quovix {

/// The licences of FFmpeg, as the loaded libraries report them, and of everything else that quovix
/// links or embeds.
std::string open_source_notice();

}  // namespace quovix
