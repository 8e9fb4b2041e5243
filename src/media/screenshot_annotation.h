#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "request/geometry.h"

/// Outlines and tags elements on a screenshot, so that a model can name what it sees.
namespace quovix {

struct ScreenshotLabel {
  std::string text;    ///< Only digits, "@" and "e" have a shape.
  CssBoundingBox box;  ///< The element's visible part, in the picture's pixels.
};

/// The label of an element at `bounds`, unless too little of it lies within `viewport`.
std::optional<ScreenshotLabel> visible_label(std::string text, const CssBoundingBox& bounds,
                                             const CssBoundingBox& viewport);

/// An RGB PNG with the labels drawn on it. Absent when there are none, or `png` is no PNG.
std::optional<std::string> annotate_png(std::string_view png,
                                        std::span<const ScreenshotLabel> labels);

}  // namespace quovix
