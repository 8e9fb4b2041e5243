/*
 * Chooses the selector that limits a capture, words the errors for a selector that gave no
 * rectangle, and cuts the rectangle out of a BGRA frame.
 */
#include "request/capture_region.h"

#include <algorithm>
#include <utility>

#include "base/format.h"
#include "base/json.h"
#include "base/text.h"

namespace quovix {

std::string to_string(const CaptureRegionError& error) {
  const auto selector = json_quote(error.selector);
  switch (error.kind) {
    case CaptureRegionError::SelectorNotFound:
      return fmt::format("selector {} did not match any element on the page", selector);
    case CaptureRegionError::ZeroArea:
      return fmt::format("selector {} resolved to a zero-area rect", selector);
    case CaptureRegionError::EvaluationFailed:
      return fmt::format("failed to evaluate selector {}: {}", selector, error.reason);
  }
  std::unreachable();
}

CaptureRegion derive_capture_region(OutputType type,
                                    const std::optional<std::string>& image_selector,
                                    const std::optional<std::string>& video_selector) {
  if (!is_video(type) && !is_image(type) && !is_web_archive(type)) return {};
  // Web archives take the image selector, as pictures do.
  const auto& selector = is_video(type) ? video_selector : image_selector;
  if (!selector || trim(*selector).empty()) return {};
  // The selector is passed on untrimmed; trimming only serves the test for blankness.
  return {selector};
}

Frame crop_bgra(const Frame& frame, const CaptureRect& rect) {
  // Added in 64 bits, since x = 4294967295 and width = 2 would wrap to 1 in 32 bits and seem to
  // fit.
  const bool fits_sideways = uint64_t{rect.x} + rect.width <= frame.width;
  if (!fits_sideways || rect.y >= frame.height || rect.width == 0 || rect.height == 0) return {};
  // The check above keeps the subtraction from wrapping. With a frame height of 100, y = 80 and
  // height = 50, 20 rows remain.
  Frame cropped(rect.width, std::min(rect.height, frame.height - rect.y));
  for (uint32_t y = 0; y < cropped.height; ++y)
    std::copy_n(frame.row(rect.y + y) + rect.x * Frame::kBytesPerPixel, cropped.stride(),
                cropped.row(y));
  return cropped;
}

}  // namespace quovix
