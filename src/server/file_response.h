#pragma once

#include <string_view>

#include "http/message.h"

namespace quovix {

/// A 200 that streams `file`. Videos, and whatever `as_attachment` says, are for saving; the
/// rest is for showing. Blocks for a moment: JSON is looked at for gzip data.
http::Response file_response(UniqueFd file, std::string_view content_type,
                             bool as_attachment = false);

}  // namespace quovix
