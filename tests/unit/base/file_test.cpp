/*
 * Checks file replacement, gzip limits and a compressed text buffer by what can be read back
 * afterwards.
 */
#include "base/file.h"

#include <gtest/gtest.h>

#include "base/digest.h"
#include "base/gzip.h"
#include "support/temp_dir.h"

namespace quovix {
namespace {

TEST(OutputFile, ReplacesAFileOnlyWhenCommitted) {
  auto dir = make_temp_dir();
  auto path = dir.path() / "out";
  ASSERT_TRUE(write_file(path, "old"));
  // The temporary OutputFile is destroyed uncommitted at the end of this statement. The old
  // content must remain, and the single directory entry shows that no partial file is left.
  EXPECT_TRUE(OutputFile::create(path)->write(std::string(1 << 20, 'x')));
  EXPECT_EQ(read_file(path), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);

  fs::create_symlink(path, dir.path() / "link");
  // Writing through the link has to reach the file it points to.
  ASSERT_TRUE(write_file(dir.path() / "link", "new"));
  EXPECT_EQ(read_file(path), "new");
}

TEST(OutputFile, ReportsAFullDevice) {
  EXPECT_EQ(write_file("/dev/full", "x").error(), "No space left on device (os error 28)");
}

TEST(Gzip, JoinsMembersAndHonoursTheLimit) {
  auto noise = random_bytes(200000);
  auto packed = gzip(noise) + gzip("end");
  // The limit covers all members together: 200000 + 3 bytes just fit, and one less is refused.
  // Input cut inside a member fails as well.
  EXPECT_EQ(gunzip(packed, 200003), noise + "end");
  EXPECT_FALSE(gunzip(packed, 200002));
  EXPECT_FALSE(gunzip(packed.substr(0, 1000), 200003));
}

TEST(DeflatedText, GivesBackWhatWasWritten) {
  DeflatedText nothing;
  EXPECT_EQ(nothing.take(), "");

  // Lines that repeat, as a page's do, and noise that does not shrink.
  std::string text;
  DeflatedText deflated;
  for (int i = 0; i < 50'000; ++i) {
    const std::string line = fmt::format("- link \"entry {}\" /reference/section-{}/\n", i, i);
    text += line;
    deflated.append(line);
  }
  const auto noise = random_bytes(100'000);
  text += noise;
  deflated.append(noise);
  deflated.append("");
  // size() counts the text before compression, and appending "" adds nothing.
  EXPECT_EQ(deflated.size(), text.size());
  EXPECT_EQ(deflated.take(), text);
}

}  // namespace
}  // namespace quovix
