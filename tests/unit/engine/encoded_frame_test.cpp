#include "engine/encoded_frame.h"

#include <gmock/gmock.h>

#include "base/encoding.h"
#include "base/png.h"
#include "support/png.h"

namespace quovix::engine {
namespace {

TEST(EncodedFrame, FitsThePictureToTheSizeAskedFor) {
  const RgbPicture rgb{
      3, 2, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}, {0, 0, 0}}};
  const auto png = encode_rgb_png(rgb).value();
  const auto picture = read_png(png, PNG_FORMAT_BGRA);
  const auto frame = EncodedFrame{base64_encode(png), 4, 3}.decode().value();
  ASSERT_EQ(frame.pixels.size(), 4U * 3 * 4);
  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      const auto* from = &picture[(std::min(y, 1U) * 3 + std::min(x, 2U)) * 4];
      EXPECT_TRUE(std::equal(from, from + 4, frame.row(y) + x * 4)) << x << "," << y;
    }
  }
  EXPECT_FALSE((EncodedFrame{base64_encode(png.substr(0, 40)), 3, 2}.decode()));
}

}  // namespace
}  // namespace quovix::engine
