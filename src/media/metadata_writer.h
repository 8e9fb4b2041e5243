#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "request/output_type.h"

namespace quovix {

/// "Created by quovix" and the version.
std::string provenance_text();

/// A PNG, JPEG or WebP file with the provenance text as its software tag. Other types are returned
/// as they are.
Result<std::string> with_provenance(std::string_view image, OutputType type);

}  // namespace quovix
