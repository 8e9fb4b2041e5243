/*
 * Captures a page taller than its viewport as one image, by scrolling through it and placing each
 * frame on a shared canvas. `discover_full_page` decides whether that is needed, and may first
 * unclamp an inner scroll container. `run` then scrolls to the bottom, measures the page, and
 * keeps asking the canvas for its first missing row until there is none or two tries in a row fail
 * to fill it. `measure` has to come before any `capture_segment`, which relies on the scale and
 * heights that it stores.
 */
#include "page/full_page_stitch.h"

#include <cmath>

#include "base/json.h"
#include "base/log.h"
#include "base/number.h"
#include "media/stitch_canvas.h"
#include "page/scripts/hide_sticky.js.h"
#include "page/scripts/scroll_to.js.h"

namespace quovix {
namespace {

constexpr auto kScriptTimeout = 10s;
constexpr auto kProbeTimeout = 5s;
constexpr auto kFrameTimeout = 30s;
constexpr auto kLazyLoadPause = 200ms;
constexpr auto kScrollPause = 50ms;
constexpr auto kScrollPoll = 16ms;
constexpr auto kAnimationSettle = 300ms;
constexpr auto kAnimationCap = 500ms;
constexpr double kScrollTolerance = 2;
constexpr int kStalledPolls = 5;
constexpr uint32_t kInnerScrollerSlack = 16;

/// The state of one capture. Positions are CSS pixels; rows are device pixels.
class StitchCoordinator {
 public:
  explicit StitchCoordinator(CdpOperations& page) : page_(page) {}

  Task<Result<Frame>> run(OutputType type) {
    log::debug("Full page stitch: pre-scrolling to bottom for lazy loading");
    if (auto scrolled = co_await scroll_to(std::nullopt); !scrolled)
      co_return fail("Pre-scroll failed: {}", scrolled.error());
    co_await sleep_for(kLazyLoadPause);
    // Measured only after the pre-scroll and its pause, since content that loads lazily can make
    // the page taller.
    QUOVIX_CO_TRY_ASSIGN(auto canvas, co_await measure(type));

    // The canvas, not a fixed step, decides where to go next. At scale 2, missing row 1601 gives
    // position 800, whose top is row 1600: rounding down keeps the wanted row inside the frame.
    while (auto row = canvas.first_missing_row()) {
      // A page that moves on by itself hides the row from the first try, but not from a second
      // that aims higher. A row that neither reaches lies below the end of the page.
      double position = std::floor(*row / scale_);
      QUOVIX_CO_TRY(co_await capture_segment(canvas, position));
      if (canvas.first_missing_row() != row) continue;
      // Half a viewport higher, the row falls near the middle of the frame. A negative position is
      // clamped to 0 by `capture_segment`.
      QUOVIX_CO_TRY(co_await capture_segment(canvas, position - viewport_height_ / 2));
      if (canvas.first_missing_row() != row) continue;
      log::warn("Full page stitch: scroll stalled, truncating page height {}→{}px", canvas.height(),
                *row);
      break;
    }
    QUOVIX_CO_TRY_ASSIGN(auto image, std::move(canvas).finish());
    log::info("Full page stitch: captured {} segments, result {}x{} pixels", segment_, image.width,
              image.height);
    co_return image;
  }

 private:
  Task<Result<StitchCanvas>> measure(OutputType type) {
    auto metrics = co_await page_.get_layout_metrics(kScriptTimeout);
    if (!metrics) co_return fail("Layout metrics failed: {}", metrics.error());
    const auto& viewport = page_.page().viewport();
    // Zoom enlarges a CSS pixel and so shrinks the viewport counted in them. A height of 800 at
    // scale 1 and zoom 2 gives `scale_` 2 and `viewport_height_` 400, which is still 800 device
    // rows.
    scale_ = viewport.scale * metrics->zoom;
    viewport_height_ = viewport.height / metrics->zoom;
    // Never less than the viewport, or `bottom` in `capture_segment` would be negative and
    // `std::clamp` would get its bounds in the wrong order.
    page_height_ = std::max<double>(metrics->content_height, viewport_height_);
    log::info("Full page stitch: page height {:.0f}px (viewport {:.0f}px)", page_height_,
              viewport_height_);
    auto rows = saturate_cast<uint32_t>(std::ceil(scale_ * page_height_));
    auto segments = saturate_cast<uint32_t>(std::ceil(page_height_ / viewport_height_));
    // The lambda borrows locals of this coroutine, which the `co_await` keeps alive until the pool
    // has run it.
    co_return co_await on_pool(
        [&] { return StitchCanvas::create(viewport.device_width(), rows, segments, type); });
  }

  Task<Result<>> capture_segment(StitchCanvas& canvas, double position) {
    double bottom = page_height_ - viewport_height_;
    double target = std::clamp(position, 0.0, bottom);
    // Counted before the scroll, so that whatever the scroll or the hiding of sticky elements
    // starts is above the baseline. A failed count gives 0, and then any running animation is
    // waited for, up to the cap.
    auto baseline = (co_await page_.get_running_animation_count(kProbeTimeout)).value_or(0);
    if (auto scrolled = co_await scroll_to(target); !scrolled)
      co_return fail("Scroll {} failed: {}", segment_ == 0 ? "to top" : "down", scrolled.error());
    co_await sleep_for(kScrollPause);
    co_await verify_scroll(target);
    if (segment_ > 0) co_await hide_sticky_elements();
    co_await wait_for_animations(baseline);

    // Rows go where the page really is, which need not be where it was sent.
    double actual = (co_await page_.get_scroll_position(kProbeTimeout)).value_or(target);
    auto frame = co_await page_.page().capture_frame(kFrameTimeout);
    if (!frame) co_return fail("Frame capture failed: {}", frame.error());
    // At a fractional scale a frame's last row is only partly page, so the next frame supplies it.
    bool last = actual > bottom - 1;
    // The small addition keeps a product that falls just short of a whole number from losing a
    // row. The last frame has no successor to supply its final row, so it is not cut to the
    // viewport's rows.
    auto rows = last ? canvas.height() : saturate_cast<uint32_t>(scale_ * viewport_height_ + 1e-6);
    auto top = saturate_cast<uint32_t>(std::round(actual * scale_));
    co_await on_pool([&] { canvas.place(*frame, top, rows); });
    log::debug("Full page stitch: copied segment {} at y={:.0f}", ++segment_, actual);
    co_return kOk;
  }

  /// Without a position, to the bottom.
  PageTask<Json> scroll_to(std::optional<double> position) {
    auto script = call_script(embedded::scroll_to_js, Json::array({json_or_null(position)}));
    return page_.evaluate_javascript(script, kScriptTimeout);
  }

  /// Waits until the page is at `target` or has stopped short of it.
  Task<> verify_scroll(double target) {
    std::optional<double> last;
    // Five polls in a row must each lie within the tolerance of the one before; any larger move
    // starts the count again. The first poll has nothing to compare with, so a stall takes at
    // least six.
    for (int stalled = 0; stalled < kStalledPolls;) {
      auto y = co_await page_.get_scroll_position(kProbeTimeout);
      if (!y) log::warn("Failed to verify scroll position: {}", y.error());
      if (!y || std::abs(*y - target) <= kScrollTolerance) co_return;
      stalled = last && std::abs(*y - *last) <= kScrollTolerance ? stalled + 1 : 0;
      last = *y;
      co_await sleep_for(kScrollPoll);
    }
    // `last` holds a value here, because the loop ends this way only after a poll has stored one.
    log::warn("Full page stitch: scroll stalled at y={:.0f} (expected {:.0f})", *last, target);
  }

  Task<> hide_sticky_elements() {
    auto script = call_script(embedded::hide_sticky_js, Json::array());
    if (auto hidden = co_await page_.evaluate_javascript(script, kScriptTimeout); !hidden)
      log::warn("Failed to hide fixed/sticky elements: {}", hidden.error());
  }

  /// Only animations that the scroll started are waited for, so a spinner holds nothing up.
  Task<> wait_for_animations(uint32_t baseline) {
    // Set before the settling pause, which therefore uses 300 of the 500 ms and leaves about 200
    // ms for polling.
    auto cap = deadline_after(kAnimationCap);
    co_await sleep_for(kAnimationSettle);
    while (Clock::now() < cap) {
      auto running = co_await page_.get_running_animation_count(kProbeTimeout);
      if (!running) log::warn("Failed to check running animations: {}", running.error());
      // With a baseline of 2, a third animation is waited for and the first two are not. A failed
      // count reads as 0 and ends the wait.
      if (running.value_or(0) <= baseline) co_return;
      co_await sleep_for(kScrollPause);
    }
    log::debug("Full page stitch: animation wait cap reached for segment {}, proceeding", segment_);
  }

  CdpOperations& page_;
  double scale_ = 1;
  double viewport_height_ = 0;
  double page_height_ = 0;
  // Frames placed so far. It rises only after a frame is on the canvas, so it is still 0 while the
  // first one is taken.
  uint32_t segment_ = 0;
};

}  // namespace

PageTask<bool> discover_full_page(CdpOperations& page) {
  QUOVIX_CO_TRY_ASSIGN(auto metrics, co_await page.get_layout_metrics(kScriptTimeout));
  // Rounded up so that part of a pixel does not pass for overflow: 800 at zoom 1.5 is 533.3, taken
  // as 534.
  auto visible = saturate_cast<uint32_t>(std::ceil(page.page().viewport().height / metrics.zoom));
  uint32_t height = std::max(visible, metrics.content_height);

  uint32_t inner = (co_await page.measure_inner_scroll_height(kScriptTimeout)).value_or(0);
  // For a document of 1000px, an inner height of 1016 is ignored and 1017 is acted on.
  if (inner > saturating_add(height, kInnerScrollerSlack)) {
    log::warn(
        "Full page: inner scroll container ({}px) taller than document ({}px); unclamping it to "
        "capture full content. This is a heuristic — on-screen layout may shift.",
        inner, height);
    // The inner height counts only if the container was really unclamped; otherwise the document's
    // own height decides.
    if ((co_await page.unclamp_inner_scroll_containers(kScriptTimeout)).value_or(false))
      height = inner;
  }

  if (height > visible) {
    log::info("Full page discovery: page height {} > browser height {}, using scroll-and-stitch",
              height, visible);
  } else {
    log::debug("Full page discovery: height {} <= browser height {}, proceeding", height, visible);
  }
  co_return height > visible;
}

Task<Result<Frame>> stitch_full_page(CdpOperations& page, OutputType type) {
  // Awaited here rather than passed on, because the coordinator is a temporary that must outlive
  // the coroutine running on it.
  co_return co_await StitchCoordinator(page).run(type);
}

}  // namespace quovix
