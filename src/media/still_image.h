#pragma once

#include <string>

#include "base/file.h"
#include "base/frame.h"
#include "media/codecs.h"
#include "request/render_status.h"

namespace quovix {

/// The bytes of an image file, without provenance.
Result<std::string, EncoderError> encode_still(const Frame& frame, const StillSettings& settings);

/// Writes the image with its provenance, whole or not at all.
Result<void, RenderStatus> write_still(const Frame& frame, const StillSettings& settings,
                                       const fs::path& path);

}  // namespace quovix
