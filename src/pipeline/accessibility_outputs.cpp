/*
 * Writes a page's accessibility tree to a file, either as the main output or as a sidecar beside
 * it. Both ways go through `write_tree`, which captures the tree first and then writes it on the
 * pool. Its result has two layers: absent when the capture failed, otherwise the result of the
 * writing. One caller turns these into a render status, the other into an error that names the
 * path.
 */
#include "pipeline/accessibility_outputs.h"

#include "base/json.h"
#include "base/log.h"
#include "pipeline/document_outputs.h"

namespace quovix {
namespace {

/// Writes the tree to `path` as it is made, so that a large page's is never held whole. Gives
/// nothing when it cannot be captured, which it logs; `purpose` completes the message of that.
Task<std::optional<Result<>>> write_tree(QuovixApp& app, bool as_json, const fs::path& path,
                                         std::string_view purpose) {
  // This step and the next each have the full timeout, so a capture can take up to twice
  // `kDocumentTimeout`.
  if (const auto enabled = co_await app.ensure_accessibility_enabled(kDocumentTimeout); !enabled) {
    log::error("Failed to enable accessibility {}: {}", purpose, debug_form(enabled.error()));
    co_return std::nullopt;
  }
  const auto source = co_await app.get_snapshot_source(kDocumentTimeout);
  if (!source) {
    log::error("Failed to capture accessibility tree: {}", debug_form(source.error()));
    co_return std::nullopt;
  }
  // The closure may refer to locals because this coroutine waits for it. Every early return comes
  // before `commit`, so a file whose writing failed is never committed.
  co_return co_await on_pool([&] -> Result<> {
    QUOVIX_TRY_ASSIGN(auto file, OutputFile::create(path));
    const auto form = as_json ? SnapshotWriter::Form::Json : SnapshotWriter::Form::Text;
    SnapshotWriter writer(form, source->page_title, source->url, file.sink());
    AxSnapshot::make(source->tree, source->dom, {},
                     [&](SnapshotNode&& node) { writer.add(std::move(node)); });
    QUOVIX_TRY(writer.finish());
    return file.commit();
  });
}

}  // namespace

Task<RenderStatus> handle_render_ax_tree(ActiveRequest& active) {
  const auto& request = active.request;
  const bool as_json = request.output_type == OutputType::AXTreeJson;
  // `active.app` must be present here, whereas the sidecar checks for it.
  const auto written = co_await write_tree(*active.app, as_json, request.output_path, "domain");
  if (!written) co_return EncoderError::CouldNotOpenOutputFile;
  if (!*written) {
    log::error("Failed to write AX tree file: {}", written->error());
    co_return unwritable_output(written->error());
  }
  log::info("AX tree written to {}", json_quote(request.output_path.native()));
  co_return RenderStatus::Successful;
}

Task<Result<>> write_axtree_sidecar(ActiveRequest& active) {
  const auto& sidecar = active.request.axtree_sidecar;
  // Having nothing to write counts as success.
  if (!sidecar) co_return kOk;
  const auto failed = [&](std::string_view reason) {
    return fail("Failed to write accessibility tree to {}: {}", sidecar->path.native(), reason);
  };
  if (!active.app) co_return failed("the page was gone");
  // The advisory is only logged; the tree is written all the same.
  if (const auto advisory = active.request.axtree_timed_frame_advisory())
    log::warn("{}", *advisory);
  const bool as_json = sidecar->format == AxtreeSidecarFormat::Json;
  const auto written = co_await write_tree(*active.app, as_json, sidecar->path, "for --axtree");
  if (!written) co_return failed("the tree could not be captured");
  if (!*written) {
    log::error("Failed to write accessibility tree: {}", written->error());
    co_return failed(written->error());
  }
  log::info("Wrote accessibility tree to {}", json_quote(sidecar->path.native()));
  co_return kOk;
}

}  // namespace quovix
