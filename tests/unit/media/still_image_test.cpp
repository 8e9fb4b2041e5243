/*
 * Encodes frames as still images and inspects the bytes: the file name is taken as it stands, the
 * provenance text is present, PNG pixels survive unchanged, and a failed write is reported.
 */
#include "media/still_image.h"

#include <gmock/gmock.h>

#include <random>

#include "media/metadata_writer.h"
#include "support/png.h"
#include "support/temp_dir.h"

namespace quovix {
namespace {

TEST(StillImage, TakesItsPathLiterallyAndCarriesProvenance) {
  auto dir = make_temp_dir();
  for (auto type : {OutputType::PNG, OutputType::JPG, OutputType::WEBP}) {
    // FFmpeg gives "pipe:" and "%03d" special meanings, so reading back this exact name proves
    // that neither was interpreted.
    auto path = dir.path() / "pipe:a%03d.bin";
    ASSERT_TRUE(write_still(Frame(33, 17), {type, {33, 17}}, path));
    auto image = read_file(path).value();
    EXPECT_THAT(image, testing::HasSubstr("Created by quovix 0.28.1"));
    // For a PNG, 35 bytes hold the signature (8), the header chunk (25) and two bytes more, so the
    // next chunk is cut off.
    EXPECT_FALSE(with_provenance(image.substr(0, 35), type));
    if (type != OutputType::PNG) EXPECT_EQ(with_provenance(image, type), image) << "tagged twice";
  }
}

TEST(StillImage, KeepsEveryPixelOfAPng) {
  // Odd widths, and rows whose length is a multiple of the encoder's alignment.
  for (const uint32_t width : {1U, 7U, 64U}) {
    Frame frame(width, 5);
    std::mt19937 random(width);
    // Seeding with the width makes a failure repeatable.
    for (auto& byte : frame.pixels) byte = static_cast<uint8_t>(random());
    const auto png = encode_still(frame, {OutputType::PNG, {width, 5}}).value();

    const auto rgb = read_png(png, PNG_FORMAT_RGB);
    ASSERT_EQ(rgb.size(), frame.pixels.size() / 4 * 3);
    for (size_t pixel = 0; pixel < size_t{width} * 5; ++pixel) {
      const uint8_t* bgra = &frame.pixels[pixel * 4];
      ASSERT_THAT(std::vector(rgb.begin() + pixel * 3, rgb.begin() + pixel * 3 + 3),
                  testing::ElementsAre(bgra[2], bgra[1], bgra[0]))
          << width << " " << pixel;
    }
  }
}

TEST(StillImage, AFullDiskIsAnError) {
  // On Linux this device opens normally but fails writes for lack of space.
  EXPECT_FALSE(write_still(Frame(8, 8), {OutputType::PNG, {8, 8}}, "/dev/full"));
}

}  // namespace
}  // namespace quovix
