#include "pipeline/accessibility_outputs.h"

#include "base/json.h"
#include "base/log.h"
#include "pipeline/document_outputs.h"

namespace quovix {
namespace {

/// Logs its failures. `purpose` completes the message of one.
Task<std::optional<std::string>> capture_tree(QuovixApp& app, bool as_json,
                                              std::string_view purpose) {
  if (const auto enabled = co_await app.ensure_accessibility_enabled(kDocumentTimeout); !enabled) {
    log::error("Failed to enable accessibility {}: {}", purpose, debug_form(enabled.error()));
    co_return std::nullopt;
  }
  const auto snapshot = co_await app.build_ax_snapshot({}, kDocumentTimeout);
  if (!snapshot) {
    log::error("Failed to capture accessibility tree: {}", debug_form(snapshot.error()));
    co_return std::nullopt;
  }
  co_return co_await on_pool([&] { return as_json ? snapshot->to_json() : snapshot->to_text(); });
}

}  // namespace

Task<RenderStatus> handle_render_ax_tree(ActiveRequest& active) {
  const bool as_json = active.request.output_type == OutputType::AXTreeJson;
  auto tree = co_await capture_tree(*active.app, as_json, "domain");
  if (!tree) co_return EncoderError::CouldNotOpenOutputFile;
  co_return co_await write_document(active.request, "AX tree", std::move(*tree));
}

Task<Result<>> write_axtree_sidecar(ActiveRequest& active) {
  const auto& sidecar = active.request.axtree_sidecar;
  if (!sidecar) co_return kOk;
  const auto failed = [&](std::string_view reason) {
    return fail("Failed to write accessibility tree to {}: {}", sidecar->path.native(), reason);
  };
  if (!active.app) co_return failed("the page was gone");
  if (const auto advisory = active.request.axtree_timed_frame_advisory())
    log::warn("{}", *advisory);
  const bool as_json = sidecar->format == AxtreeSidecarFormat::Json;
  const auto tree = co_await capture_tree(*active.app, as_json, "for --axtree");
  if (!tree) co_return failed("the tree could not be captured");
  const auto written = co_await on_pool([&] { return write_file(sidecar->path, *tree); });
  if (!written) {
    log::error("Failed to write accessibility tree: {}", written.error());
    co_return failed(written.error());
  }
  log::info("Wrote accessibility tree to {}", json_quote(sidecar->path.native()));
  co_return kOk;
}

}  // namespace quovix
