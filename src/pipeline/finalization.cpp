#include "pipeline/finalization.h"

#include "pipeline/accessibility_outputs.h"
#include "pipeline/archive_outputs.h"
#include "pipeline/profile_outputs.h"

namespace quovix {

Task<RenderStatus> finalize_request(ActiveRequest& active) {
  active.mailbox.close();
  if (active.app) co_await write_profile_sidecars(active);
  co_await write_axtree_sidecar(active);
  active.app.reset();

  auto spill_failure = active.monitor->archiver().fatal();
  auto sidecars = co_await on_pool([&] { return write_recording_sidecars(active); });
  co_await on_pool([&] { active.monitor->archiver().cleanup(); });
  if (spill_failure) co_return RenderStatus(RenderStatus::CaptureSpillFailed, *spill_failure);
  if (!sidecars) co_return RenderStatus(RenderStatus::AuxiliaryWriteFailed, sidecars.error());
  co_return RenderStatus::Successful;
}

std::vector<std::string> additional_asset_handback(const RenderRequest& request) {
  std::vector<std::string> names;
  for (const auto& path : request.sidecar_files())
    if (std::error_code ignored; fs::exists(path, ignored)) names.push_back(path.filename());
  return names;
}

}  // namespace quovix
