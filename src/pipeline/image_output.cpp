/*
 * Makes a still image along one of two paths that meet in write_image. A full-page request first
 * runs a discovery on the page: its result sends the request on to stitching, or back to the path
 * of a plain viewport or element shot. Cropping and encoding run on the pool, off the calling
 * coroutine's thread.
 */
#include "pipeline/image_output.h"

#include "base/json.h"
#include "base/log.h"
#include "media/still_image.h"
#include "page/full_page_stitch.h"
#include "pipeline/archive_outputs.h"

namespace quovix {
namespace {

// Bounds the stitching of a request that has no process_timeout.
constexpr auto kDefaultStitchLimit = 60s;

Task<RenderStatus> write_image(ActiveRequest& active, const Frame& frame, PixelSize size) {
  const auto& request = active.request;
  const auto& wanted = request.image_output_instructions;
  log::info("Writing image with instructions {}",
            dump_json({{"width", json_or_null(wanted.width)},
                       {"height", json_or_null(wanted.height)},
                       {"pixel_format", to_string(wanted.pixel_format)}}));
  StillSettings settings{request.output_type, size, request.image_output_instructions.pixel_format};
  auto written =
      co_await on_pool([&] { return write_still(frame, settings, request.output_path); });
  if (!written) co_return written.error();
  // Reached only once the image is written, so a failed write gathers no metadata.
  co_await gather_warc_metadata(active);
  co_return RenderStatus::Successful;
}

Task<RenderStatus> write_viewport(ActiveRequest& active) {
  // The crop may have scrolled the page, so the frame is taken after it is resolved.
  auto frame = co_await active.app->capture_frame();
  if (!frame) {
    log::error("Could not capture a frame: {}", frame.error());
    co_return caused_by(EncoderError::CouldNotAccessBuffer, fmt::format("{}", frame.error()));
  }
  if (active.capture_rect)
    *frame = co_await on_pool([&] { return crop_bgra(*frame, *active.capture_rect); });
  const auto& wanted = active.request.image_output_instructions;
  // Each side falls back on its own to the frame as cropped: a 400 by 300 frame with only a width
  // of 800 wanted gives 800 by 300.
  co_return co_await write_image(
      active, *frame, {wanted.width.value_or(frame->width), wanted.height.value_or(frame->height)});
}

RenderStatus full_page_failed(const RenderRequest& request, std::string cause) {
  log::error("Full page discovery failed for request {}", request.request_id);
  return caused_by(EncoderError::FullPageDiscoveryFailed, std::move(cause));
}

Task<RenderStatus> write_stitched(ActiveRequest& active) {
  const auto& request = active.request;
  auto stitched = co_await with_timeout(stitch_full_page(*active.app, request.output_type),
                                        request.process_timeout.value_or(kDefaultStitchLimit));
  // Two layers can fail: the outer one is empty when the time ran out, the inner one holds the
  // stitch's own error.
  if (!stitched || !*stitched) {
    std::string cause = stitched ? stitched->error() : "Stitch timed out";
    log::error("Full page stitch failed: {}", cause);
    co_return full_page_failed(request, std::move(cause));
  }
  const Frame& page = **stitched;
  // The stitched page keeps its own size. A width or height in the instructions is logged but not
  // applied here.
  co_return co_await write_image(active, page, {page.width, page.height});
}

}  // namespace

Task<RenderStatus> handle_render_image(ActiveRequest& active) {
  if (active.request.full_page) {
    auto taller = co_await discover_full_page(*active.app);
    if (!taller) {
      log::error("Full page discovery failed: {}", taller.error());
      co_return full_page_failed(active.request, fmt::format("{}", taller.error()));
    }
    if (*taller) co_return co_await write_stitched(active);
  }
  co_return co_await write_viewport(active);
}

}  // namespace quovix
