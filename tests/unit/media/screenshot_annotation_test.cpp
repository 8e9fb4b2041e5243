/*
 * Checks the two halves of labelling a screenshot: cutting element boxes to the viewport, and
 * painting boxes with tags onto a PNG. The second test encodes a black square, annotates it,
 * decodes the result into the same pixel buffer and samples single points.
 */
#include "media/screenshot_annotation.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <vector>

namespace quovix {
namespace {

using Colour = std::array<uint8_t, 3>;
constexpr png_uint_32 kSide = 200;

TEST(ScreenshotAnnotation, ClipsLabelsToTheViewport) {
  // Results are relative to the viewport's corner: x from -5 to 15 becomes 0 to 15, and y from 90
  // to 108 becomes 0 to 8.
  const CssBoundingBox viewport{0, 100, 50, 50};
  EXPECT_EQ(visible_label("", {-5, 90, 20, 18}, viewport).value().box,
            (CssBoundingBox{0, 0, 15, 8}));
  // The first two boxes leave 7 visible pixels in one direction, the third ends above the
  // viewport, and the last has an x plus width beyond 32 bits.
  for (const CssBoundingBox bounds : {CssBoundingBox{0, 90, 20, 17},
                                      {43, 100, 20, 20},
                                      {0, 0, 20, 20},
                                      {INT32_MAX, 100, INT32_MAX, 20}})
    EXPECT_FALSE(visible_label("", bounds, viewport)) << bounds.x << "," << bounds.y;
}

TEST(ScreenshotAnnotation, MovesATagThatWouldHideAnother) {
  png_image image{
      .version = PNG_IMAGE_VERSION, .width = kSide, .height = kSide, .format = PNG_FORMAT_RGB};
  std::vector<Colour> pixels(size_t{kSide} * kSide);
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  std::string black(size, '\0');
  ASSERT_TRUE(png_image_write_to_memory(&image, black.data(), &size, 0, pixels.data(), 0, nullptr));

  const ScreenshotLabel labels[] = {{"@e1", {10, 10, 50, 50}}, {"@e2", {10, 10, 150, 100}}};
  const std::string png = annotate_png(black, labels).value();
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  const auto at = [&](size_t x, size_t y) { return pixels[y * kSide + x]; };
  EXPECT_EQ(at(13, 13), (Colour{211, 47, 47}));
  EXPECT_EQ(at(16, 13), (Colour{255, 255, 255}));  // The first cell of "@".
  EXPECT_EQ(at(100, 30), (Colour{25, 118, 210}));  // The second tag, in the top right corner.
  // The second box ends at y = 110, so rows 108 and 109 are its border and row 107 is still black.
  EXPECT_EQ(at(80, 108), (Colour{25, 118, 210}));
  EXPECT_EQ(at(80, 107), (Colour{0, 0, 0}));

  EXPECT_FALSE(annotate_png(black, {}));
  EXPECT_FALSE(annotate_png("not a picture", labels));
}

}  // namespace
}  // namespace quovix
