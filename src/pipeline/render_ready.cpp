/*
 * Takes a request from its URL to its written main output. `load_and_render` runs
 * `render_when_ready` alongside `handle_frame_actions`; the former loads or crawls, resolves the
 * capture region, and then picks a handler by output type. Each stage returns a status, and a
 * failure ends the chain before any later stage starts.
 */
#include "pipeline/render_ready.h"

#include "base/log.h"
#include "page/element_capture.h"
#include "pipeline/accessibility_outputs.h"
#include "pipeline/archive_outputs.h"
#include "pipeline/capture_walk.h"
#include "pipeline/document_outputs.h"
#include "pipeline/download_output.h"
#include "pipeline/image_output.h"
#include "pipeline/llm_output.h"
#include "pipeline/load_tracking.h"
#include "pipeline/navigation.h"
#include "pipeline/profile_outputs.h"
#include "pipeline/video_output.h"

namespace quovix {
namespace {

Task<RenderStatus> trigger_render(ActiveRequest& active) {
  using enum OutputType;
  // Decided before the switch, because a type that is not listed there falls through to the image
  // handler.
  if (active.request.is_video_like()) co_return co_await handle_render_video(active);
  switch (active.request.output_type) {
    case PDF:
      co_return co_await handle_render_pdf(active);
    case MHTML:
      co_return co_await handle_render_mhtml(active);
    case HTML:
      co_return co_await handle_render_html(active);
    case Markdown:
      co_return co_await handle_render_markdown(active);
    case Txt:
      co_return co_await handle_render_text(active);
    case Har:
      co_return co_await handle_render_har(active);
    case Warc:
    case Wacz:
      co_return co_await handle_render_warc(active);
    case Download:
      co_return co_await handle_render_download(active);
    case Trace:
      co_return co_await handle_render_trace(active);
    case PprofCpu:
    case PprofMemory:
      co_return co_await handle_render_pprof(active);
    case AXTree:
    case AXTreeJson:
      co_return co_await handle_render_ax_tree(active);
    case LlmText:
    case LlmJson:
      co_return co_await handle_render_llm(active);
    default:
      co_return co_await handle_render_image(active);
  }
}

Task<RenderStatus> load_page(ActiveRequest& active) {
  active.app->navigate_to_url(active.request.url);
  co_await wait_for_load_boundary(active);
  // An event or an element can be there before DOMContentLoaded, where this is otherwise judged.
  if (auto failure = check_http_status(active)) co_return *failure;
  // Reached only once the HTTP status has been accepted, so the navigator is not set to work on a
  // page that has already failed.
  if (active.request.navigate) co_return co_await navigate(active);
  co_return RenderStatus::Successful;
}

Task<RenderStatus> render_when_ready(ActiveRequest& active) {
  // A crawl takes the place of `load_page`, so the navigator step in that function is not run for
  // it.
  auto loaded = co_await (active.crawl ? walk_crawl(active) : load_page(active));
  if (loaded.is_failure()) co_return loaded;

  // Resolved after loading and navigation, since the element's place depends on the page as it
  // then stands. The rectangle is kept in `active`, where `handle_render_video` takes it as its
  // crop and default size.
  if (const auto& selector = active.request.capture_region.selector) {
    auto rect = co_await resolve_capture_region(*active.app, *selector);
    if (!rect) {
      log::error("Capture region resolution failed: {}", rect.error());
      // A selector that cannot be resolved ends the request; there is no fallback to the whole
      // viewport.
      co_return LoadError{.kind = LoadError::CaptureRegion, .region = rect.error()};
    }
    active.capture_rect = *rect;
  }
  co_return co_await trigger_render(active);
}

}  // namespace

Task<RenderStatus> load_and_render(ActiveRequest& active) {
  // Recorded before either task is created, so loading, crawling and navigating all come after
  // this mark.
  active.monitor->record_page_start();
  co_return co_await first_of(render_when_ready(active), handle_frame_actions(active));
}

}  // namespace quovix
