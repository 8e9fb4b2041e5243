#pragma once

#include "recording/body_ref.h"

namespace quovix {

enum class BodyEncoding {
  Text,  ///< Ill-formed UTF-8 becomes U+FFFD.
  Base64,
};

/// Verifies a body, and tells whether it is text.
Result<BodyEncoding, BodyLoadError> lossless_encoding(const BodyRef& body);

/// Writes a body as one JSON string, quotes included, a piece at a time.
Result<> write_json_string(const BodyRef& body, BodyEncoding encoding, const ByteSink& sink);

}  // namespace quovix
