/*
 * Encodes the page as a video, either as the main output or as a film of a navigator at work.
 * `handle_render_video` records a fixed number of frames, then commits, syncs and verifies the
 * file. `with_navigator_video` has no such number: `film_navigation` and `navigate_on_film` share
 * one recorder, and the first records until the second stops it. Opening files, creating encoders
 * and syncing are done on a pool, away from the coroutine that waits for them.
 */
#include "pipeline/video_output.h"

#include <fcntl.h>

#include <cmath>

#include "base/log.h"
#include "base/number.h"
#include "media/output_check.h"
#include "page/video_recorder.h"

namespace quovix {
namespace {

PixelSize viewport_size(ActiveRequest& active) {
  const auto& viewport = active.app->page().viewport();
  return {viewport.device_width(), viewport.device_height()};
}

uint64_t frame_count(const VideoOutputInstructions& instructions) {
  // 0.1 s at 30 frames a second is three frames, although the product lies a hair above three.
  double exact = instructions.duration * instructions.framerate;
  // A part of a frame counts as a whole one: 0.11 s at 30 frames a second is 3.3 and gives 4. A
  // duration of 0 still gives one frame, and the saturating cast keeps a huge product within
  // range.
  return std::max<uint64_t>(saturate_cast<uint64_t>(std::ceil(exact - 1e-6)), 1);
}

// The commit comes first because the sync and the check both work on `path`. Details go to the log
// here, as the first two errors returned carry only their kind.
Result<void, EncoderError> commit_video(OutputFile& file, const fs::path& path) {
  if (auto committed = file.commit(); !committed) {
    log::error("Error finishing video: {}", committed.error());
    return std::unexpected(EncoderError::CouldNotFinishEncode);
  }
  if (auto synced = sync_path(path); !synced) {
    log::error("Error syncing video: {}", synced.error());
    return std::unexpected(EncoderError::CouldNotSyncOutputFile);
  }
  auto verified = verify_output_file(path);
  if (!verified) log::error("Video file verification failed: {}", verified.error());
  return verified;
}

// Returns no status: a film that breaks off is logged, and the navigation's result stands
// regardless.
Task<> film_navigation(VideoRecorder& recorder, const fs::path& path) {
  log::info("Starting navigator video encoder thread for {}", path);
  // The largest count stands for no limit; `recorder.stop()` in `navigate_on_film` is what ends
  // this recording.
  Result<void, RenderStatus> saved = co_await recorder.record(std::numeric_limits<uint64_t>::max());
  if (saved) saved = co_await on_pool([&] { return sync_path(path); });
  if (saved) {
    log::info("Navigator video saved to {}", path);
  } else {
    log::error("Navigator video {} is incomplete: {}", path, saved.error());
  }
}

Task<> navigate_on_film(ActiveRequest& active, VideoRecorder& recorder,
                        Task<RenderStatus> navigation) {
  // The navigation is awaited only once recording has started, so its first steps are on film.
  co_await recorder.started().wait();
  auto status = co_await std::move(navigation);
  if (status.is_failure()) {
    log::info("Navigation failed, preserving navigator video for debugging");
    active.navigation_video_status = status;
  } else {
    const auto& id = active.request.request_id;
    log::info("Signaled navigation video loop to continue capturing for {}", id);
    log::info("Navigation video capture in progress, waiting for video completion for {}", id);
    log::info("Navigation succeeded, finalizing navigator video");
  }
  // Reached after success and failure alike. Without it `film_navigation` would go on recording,
  // and the `both` that joins the two tasks would keep waiting.
  recorder.stop();
}

}  // namespace

Task<RenderStatus> handle_render_video(ActiveRequest& active) {
  const auto& request = active.request;
  const auto& wanted = request.video_output_instructions;
  const auto& crop = active.capture_rect;
  auto capture = crop ? PixelSize{crop->width, crop->height} : viewport_size(active);
  // Width and height fall back to the captured size independently, with no regard to proportion: a
  // capture of 800 by 600 with only a width of 400 asked for gives 400 by 600.
  VideoSettings settings{
      request.output_type,
      {wanted.width.value_or(capture.width), wanted.height.value_or(capture.height)},
      wanted.framerate};

  // Whatever the encoder, a file that cannot be had is the output's failure.
  auto file = co_await on_pool([&] { return OutputFile::create(request.output_path); });
  if (!file) {
    log::error("Could not open {}: {}", request.output_path, file.error());
    co_return unwritable_output(file.error());
  }
  // The encoder gets just the descriptor, so `file` has to stay open until recording is over; it
  // is declared first and thus destroyed last.
  auto encoder =
      co_await on_pool([&] { return create_video_encoder(file->fd(), capture, settings); });
  if (!encoder) co_return EnvironmentError::CouldNotInitializeEncoder;

  VideoRecorder recorder(active.app->page(), std::move(*encoder), settings, crop,
                         request.request_id);
  auto result = co_await recorder.record(frame_count(wanted));
  // A failed recording skips this step, so its file is not committed.
  if (result) result = co_await on_pool([&] { return commit_video(*file, request.output_path); });
  if (result) co_return RenderStatus::Successful;
  log::error("Video encoding failed: {}", RenderStatus(result.error()));
  co_return result.error();
}

Task<RenderStatus> with_navigator_video(ActiveRequest& active, Task<RenderStatus> navigation) {
  const auto& request = active.request;
  // Without a film the navigation's own status is passed on, failures included.
  if (!request.navigator_video) co_return co_await std::move(navigation);
  log::info("Starting navigator video capture for {}", request.request_id);
  const auto& wanted = *request.navigator_video;
  // A fragmented MP4 can be played up to its last complete fragment, as it does not depend on an
  // index written at the end.
  VideoSettings settings{wanted.output_type,
                         {wanted.width, wanted.height},
                         wanted.framerate,
                         /*fragmented=*/true};

  // Written in place, so that whatever ends the navigation leaves its film.
  auto file =
      co_await on_pool([&] { return open_file(wanted.path, O_WRONLY | O_CREAT | O_TRUNC); });
  // Returning here, or below for want of an encoder, leaves `navigation` unawaited: a film that
  // cannot be made fails the request.
  if (!file) {
    log::error("Could not open {}: {}", wanted.path, file.error());
    co_return unwritable_output(file.error());
  }
  auto capture = viewport_size(active);
  auto encoder =
      co_await on_pool([&] { return create_video_encoder(file->get(), capture, settings); });
  if (!encoder) co_return EnvironmentError::CouldNotInitializeEncoder;

  // No crop is passed, so the film shows the whole viewport. The request's capture region is
  // resolved only after navigation.
  VideoRecorder recorder(active.app->page(), std::move(*encoder), settings, std::nullopt,
                         request.request_id);
  // Both tasks refer to `recorder` in this frame, so they are joined before it is destroyed.
  co_await both(film_navigation(recorder, wanted.path),
                navigate_on_film(active, recorder, std::move(navigation)));
  co_return RenderStatus::Successful;
}

}  // namespace quovix
