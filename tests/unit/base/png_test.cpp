#include "base/png.h"

#include <gmock/gmock.h>
#include <zlib.h>

#include <random>

#include "support/png.h"

namespace quovix {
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

std::string header(uint32_t width, uint32_t height, uint8_t colour) {
  return chunk("IHDR", big_endian(width) + big_endian(height) + static_cast<char>(8) +
                           static_cast<char>(colour) + std::string(3, '\0'));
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
  return "\x89PNG\r\n\x1a\n" + header(width, height, colour) + extra +
         chunk("IDAT", packed.substr(0, size / 2)) + chunk("IDAT", packed.substr(size / 2)) +
         chunk("IEND", "");
}

TEST(Png, ChromiumsPicturesTakeThePlainReaderAndOthersLibpng) {
  const std::string gamma = chunk("gAMA", big_endian(100000));
  const struct {
    std::string png;
    bool plain;
  } cases[] = {
      // Chromium's kinds, each filter, and the smallest.
      {random_png(64, 40, 2), true},
      {random_png(33, 21, 6), true},
      {random_png(1, 1, 2), true},
      // A chunk that could change a colour is left to libpng.
      {random_png(17, 9, 2, gamma), false},
  };
  for (const auto& [png, plain] : cases) {
    const auto expected = read_png(png, PNG_FORMAT_BGRA);
    EXPECT_EQ(decode_plain_png(png).has_value(), plain) << png.size();
    if (plain) EXPECT_EQ(decode_plain_png(png)->pixels, expected) << png.size();
    const auto frame = decode_png(png);
    ASSERT_TRUE(frame) << png.size();
    EXPECT_EQ(frame->pixels, expected) << png.size();
  }
}

TEST(Png, RefusesDamagedPicturesAndSizesTheirBytesCannotHold) {
  auto damaged = random_png(9, 7, 2);
  damaged[damaged.size() - 20] ^= 1;
  // A few bytes that claim gigabytes are refused before anything is made of that size.
  const auto huge = "\x89PNG\r\n\x1a\n" + header(60000, 60000, 6) + chunk("IEND", "");
  for (const auto& png : {damaged, random_png(9, 7, 2).substr(0, 60), huge}) {
    EXPECT_FALSE(decode_plain_png(png)) << png.size();
    EXPECT_FALSE(decode_png(png)) << png.size();
  }
}

TEST(Png, RgbRowsAndPicturesKeepEveryColour) {
  const uint8_t bgra[] = {1, 2, 3, 255, 4, 5, 6, 128, 7, 8, 9, 0};
  uint8_t rgb[9] = {};
  bgra_to_rgb(bgra, 3, rgb);
  EXPECT_THAT(rgb, testing::ElementsAre(3, 2, 1, 6, 5, 4, 9, 8, 7));

  const RgbPicture picture{
      3, 2, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}, {0, 0, 0}}};
  const auto png = encode_rgb_png(picture).value();
  const auto decoded = decode_png_as_rgb(png).value();
  EXPECT_EQ(std::pair(decoded.width, decoded.height), std::pair(3U, 2U));
  EXPECT_EQ(decoded.pixels, picture.pixels);
  EXPECT_FALSE(decode_png_as_rgb("not a picture"));
}

}  // namespace
}  // namespace quovix
