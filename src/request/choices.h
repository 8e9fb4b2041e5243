#pragma once

#include "request/named_enum.h"

// The small closed sets of values that options and request fields choose from.

namespace quovix {

enum class BmpPixelFormat { Bgr24, Rgb565le, Gray8 };
const EnumSpec& enum_spec(BmpPixelFormat);

enum class MarkdownFormat { Common, Gfm };
const EnumSpec& enum_spec(MarkdownFormat);

enum class SitemapFormat { Auto, Xml, Text };
const EnumSpec& enum_spec(SitemapFormat);

enum class AxtreeSidecarFormat { Json, Text };
const EnumSpec& enum_spec(AxtreeSidecarFormat);

/// `to_string` also gives the name that the browser expects.
enum class VisionDeficiency {
  BlurredVision,
  ReducedContrast,
  Achromatopsia,
  Deuteranopia,
  Protanopia,
  Tritanopia,
};
const EnumSpec& enum_spec(VisionDeficiency);

}  // namespace quovix
