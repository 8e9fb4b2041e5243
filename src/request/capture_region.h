#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/frame.h"
#include "request/output_type.h"

namespace quovix {

/// What a picture shows: the first element that matches `selector`, or the whole viewport.
struct CaptureRegion {
  std::optional<std::string> selector;
};

/// A crop in device pixels, from the top-left corner of the frame.
struct CaptureRect {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;

  bool operator==(const CaptureRect&) const = default;
};

/// Why a selector gave no rectangle.
struct CaptureRegionError {
  enum Kind { SelectorNotFound, ZeroArea, EvaluationFailed };

  Kind kind = SelectorNotFound;
  std::string selector;
  std::string reason;  ///< Only for `EvaluationFailed`.

  bool operator==(const CaptureRegionError&) const = default;
};

std::string to_string(const CaptureRegionError& error);

/// Picks the selector that applies to the output type. A blank one counts as none.
CaptureRegion derive_capture_region(OutputType type,
                                    const std::optional<std::string>& image_selector,
                                    const std::optional<std::string>& video_selector);

/// Cuts `rect` out of a frame. Rows below the frame are left out; a rectangle that does not fit
/// sideways gives an empty frame.
Frame crop_bgra(const Frame& frame, const CaptureRect& rect);

}  // namespace quovix
