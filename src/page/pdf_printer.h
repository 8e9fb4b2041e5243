#pragma once

#include "base/file.h"
#include "page/cdp_operations.h"
#include "request/output_instructions.h"
#include "request/render_status.h"

namespace quovix {

/// Prints the page with its backgrounds. The file appears whole or not at all.
Task<Result<void, RenderStatus>> write_to_pdf(CdpOperations& page,
                                              const PdfOutputInstructions& instructions,
                                              const fs::path& path);

}  // namespace quovix
