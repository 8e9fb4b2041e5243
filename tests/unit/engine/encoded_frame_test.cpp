#include "engine/encoded_frame.h"

#include <gmock/gmock.h>
#include <zlib.h>

#include <random>

#include "base/encoding.h"
#include "support/png.h"

namespace quovix::engine {
namespace {

std::string big_endian(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string chunk(std::string_view type, std::string_view body) {
  std::string typed = std::string(type) + std::string(body);
  auto checksum = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size());
  return big_endian(body.size()) + typed + big_endian(checksum);
}

/// A PNG of random rows, each under the filter its number gives, so that every filter is undone.
/// Between the header and the pixels comes `extra`, and the pixels are split over two chunks.
std::string random_png(uint32_t width, uint32_t height, uint8_t colour, std::string extra = "") {
  const size_t pixel = colour == 2 ? 3 : 4;
  std::mt19937 random(width * 31 + height);
  std::string rows;
  for (uint32_t y = 0; y < height; ++y) {
    rows += static_cast<char>(y % 5);
    for (size_t x = 0; x < width * pixel; ++x) rows += static_cast<char>(random() % 7 * 40);
  }
  std::string packed(compressBound(rows.size()), '\0');
  uLongf size = packed.size();
  compress(reinterpret_cast<Bytef*>(packed.data()), &size,
           reinterpret_cast<const Bytef*>(rows.data()), rows.size());
  packed.resize(size);
  const std::string header = big_endian(width) + big_endian(height) + static_cast<char>(8) +
                             static_cast<char>(colour) + std::string(3, '\0');
  return "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + extra +
         chunk("IDAT", packed.substr(0, size / 2)) + chunk("IDAT", packed.substr(size / 2)) +
         chunk("IEND", "");
}

Result<Frame> decode(const std::string& png, uint32_t width, uint32_t height) {
  return EncodedFrame{base64_encode(png), width, height}.decode();
}

TEST(EncodedFrame, DecodesEveryKindOfPngAsLibpngDoes) {
  const std::string gamma = chunk("gAMA", big_endian(100000));
  const std::string damaged = [] {
    auto png = random_png(9, 7, 2);
    png[png.size() - 20] ^= 1;
    return png;
  }();
  // Chromium's kinds, each filter, the smallest, and kinds that only libpng's reader takes on.
  const struct {
    uint32_t width, height;
    std::string png;
  } cases[] = {{64, 40, random_png(64, 40, 2)},
               {33, 21, random_png(33, 21, 6)},
               {1, 1, random_png(1, 1, 2)},
               {17, 9, random_png(17, 9, 2, gamma)}};
  for (const auto& [width, height, png] : cases) {
    const auto frame = decode(png, width, height);
    ASSERT_TRUE(frame) << width;
    EXPECT_EQ(frame->pixels, read_png(png, PNG_FORMAT_BGRA)) << width;
  }
  EXPECT_FALSE(decode(damaged, 9, 7));
  EXPECT_FALSE(decode(random_png(9, 7, 2).substr(0, 60), 9, 7));
}

TEST(EncodedFrame, FitsThePictureToTheSizeAskedFor) {
  const auto png = random_png(3, 2, 6);
  const auto picture = read_png(png, PNG_FORMAT_BGRA);
  const auto frame = decode(png, 4, 3).value();
  ASSERT_EQ(frame.pixels.size(), 4U * 3 * 4);
  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      const auto* from = &picture[(std::min(y, 1U) * 3 + std::min(x, 2U)) * 4];
      EXPECT_TRUE(std::equal(from, from + 4, frame.row(y) + x * 4)) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace quovix::engine
