#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <string_view>
#include <vector>

namespace quovix {

/// What libpng's own reader makes of `png`, in a format such as PNG_FORMAT_BGRA.
inline std::vector<uint8_t> read_png(std::string_view png, png_uint_32 format) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
  image.format = format;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  png_image_free(&image);
  return pixels;
}

}  // namespace quovix
