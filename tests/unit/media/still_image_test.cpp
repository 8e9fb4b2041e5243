#include "media/still_image.h"

#include <gmock/gmock.h>

#include "media/metadata_writer.h"
#include "support/temp_dir.h"

namespace quovix {
namespace {

TEST(StillImage, TakesItsPathLiterallyAndCarriesProvenance) {
  auto dir = make_temp_dir();
  for (auto type : {OutputType::PNG, OutputType::JPG, OutputType::WEBP}) {
    auto path = dir.path() / "pipe:a%03d.bin";
    ASSERT_TRUE(write_still(Frame(33, 17), {type, {33, 17}}, path));
    auto image = read_file(path).value();
    EXPECT_THAT(image, testing::HasSubstr("Created by quovix 0.28.1"));
    EXPECT_FALSE(with_provenance(image.substr(0, 35), type));
    if (type != OutputType::PNG) EXPECT_EQ(with_provenance(image, type), image) << "tagged twice";
  }
}

TEST(StillImage, AFullDiskIsAnError) {
  EXPECT_FALSE(write_still(Frame(8, 8), {OutputType::PNG, {8, 8}}, "/dev/full"));
}

}  // namespace
}  // namespace quovix
