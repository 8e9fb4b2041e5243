/*
 * Builds tall pages from overlapping segments and checks the limits tested before any segment is
 * placed. A canvas reports gaps at finish(), which consumes it.
 */
#include "media/stitch_canvas.h"

#include <gtest/gtest.h>

namespace quovix {
namespace {

Frame filled_with(uint8_t value) {
  Frame frame(1, 4);
  std::ranges::fill(frame.pixels, value);
  return frame;
}

TEST(StitchCanvas, RefusesPagesBeyondItsLimits) {
  EXPECT_EQ(StitchCanvas::create(10, 16384, 1, OutputType::WEBP).error(),
            "Stitched image 10x16384 exceeds format max dimension 16383");
  EXPECT_TRUE(StitchCanvas::create(10, 16384, 100, OutputType::PNG));
  EXPECT_EQ(StitchCanvas::create(10, 10, 101, OutputType::PNG).error(),
            "Page requires 101 segments, max is 100");
  // At four bytes a pixel, 8192 x 16385 is one row of 32,768 bytes over 536,870,912.
  EXPECT_EQ(StitchCanvas::create(8192, 16385, 3, OutputType::PNG).error(),
            "Buffer size 536903680 bytes exceeds 512MB limit");
}

TEST(StitchCanvas, KeepsEarlierRowsCutsAShortPageAndRefusesAGap) {
  auto canvas = StitchCanvas::create(1, 12, 3, OutputType::PNG).value();
  canvas.place(filled_with(1), 0, 4);
  // Rows 2 and 3 are already filled, so this segment supplies just rows 4 and 5.
  canvas.place(filled_with(2), 2, 4);
  auto gapped = canvas;

  auto page = std::move(canvas).finish().value();
  EXPECT_EQ(page.height, 6U);
  EXPECT_EQ(*page.row(3), 1);
  EXPECT_EQ(*page.row(4), 2);

  // Rows 6 and 7 stay unfilled.
  gapped.place(filled_with(3), 8, 4);
  EXPECT_FALSE(std::move(gapped).finish());
}

}  // namespace
}  // namespace quovix
