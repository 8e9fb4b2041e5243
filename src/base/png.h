#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/frame.h"
#include "base/result.h"

/// PNG files and the byte orders of their pixels. All of it is slow enough for the pool.
namespace quovix {

/// Any PNG, as BGRA. The pictures that Chromium sends take `decode_plain_png`; every other one,
/// and one that the plain reader finds damaged, goes to libpng.
Result<Frame> decode_png(std::string_view png);

/// The pictures that Chromium sends: 8-bit RGB or RGBA, not interlaced, with no chunk that could
/// change a colour. Each row goes from the inflater straight into the frame, which takes a third of
/// the work of libpng's general reader. Gives nothing for any other file, and for one that is
/// damaged.
std::optional<Frame> decode_plain_png(std::string_view png);

/// Tightly packed RGB rows, top to bottom.
struct RgbPicture {
  using Pixel = std::array<uint8_t, 3>;

  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<Pixel> pixels;
};

/// Absent when `png` is no PNG that libpng can read.
std::optional<RgbPicture> decode_png_as_rgb(std::string_view png);
/// Absent only when libpng refuses the picture, as it does one of no pixels.
std::optional<std::string> encode_rgb_png(const RgbPicture& picture);

/// One row of `width` BGRA pixels as RGB, the layout of an RGB PNG's row.
void bgra_to_rgb(const uint8_t* in, uint32_t width, uint8_t* out);

}  // namespace quovix
