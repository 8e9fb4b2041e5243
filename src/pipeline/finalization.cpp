/*
 * Closes a request down in an order set by what each step uses. The mailbox closes first, the
 * profile and accessibility sidecars are written while the app exists, and the recorded ones
 * follow on the pool once it is gone. Each failure is noted and the next step still runs.
 */
#include "pipeline/finalization.h"

#include "base/text.h"
#include "pipeline/accessibility_outputs.h"
#include "pipeline/archive_outputs.h"
#include "pipeline/profile_outputs.h"

namespace quovix {

Task<RenderStatus> finalize_request(ActiveRequest& active) {
  active.mailbox.close();
  // A file that the request named and did not get fails it, though the main output stands.
  std::vector<std::string> failures;
  const auto note = [&](const Result<>& written) {
    if (!written) failures.push_back(written.error());
  };
  if (active.app) note(co_await write_profile_sidecars(active));
  note(co_await write_axtree_sidecar(active));
  active.app.reset();

  // Taken before the cleanup and returned ahead of the noted failures, so a request with both ends
  // as CaptureSpillFailed.
  auto spill_failure = active.monitor->archiver().fatal();
  note(co_await on_pool([&] { return write_recording_sidecars(active); }));
  co_await on_pool([&] { active.monitor->archiver().cleanup(); });
  if (spill_failure) co_return RenderStatus(RenderStatus::CaptureSpillFailed, *spill_failure);
  if (!failures.empty())
    co_return RenderStatus(RenderStatus::AuxiliaryWriteFailed, join(failures, "; "));
  co_return RenderStatus::Successful;
}

std::vector<std::string> additional_asset_handback(const RenderRequest& request) {
  std::vector<std::string> names;
  for (const auto& path : request.sidecar_files())
    if (std::error_code ignored; fs::exists(path, ignored)) names.push_back(path.filename());
  return names;
}

}  // namespace quovix
