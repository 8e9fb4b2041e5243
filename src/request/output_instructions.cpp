/*
 * Picks an accessibility tree's format from its path's last extension; a path without one gives
 * JSON.
 */
#include "request/output_instructions.h"

#include "base/text.h"

namespace quovix {

AxtreeSidecar AxtreeSidecar::from_path(fs::path path) {
  const auto suffix = ascii_lower(path.extension().string());
  const bool text = suffix == ".txt" || suffix == ".text";
  return {std::move(path), text ? AxtreeSidecarFormat::Text : AxtreeSidecarFormat::Json};
}

}  // namespace quovix
