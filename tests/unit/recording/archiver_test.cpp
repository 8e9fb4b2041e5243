/*
 * Checks how bodies are stored on disk, cut at limits and read back. Chunks gather under a
 * request's number until finalize turns them into a body with length, digest and truncation mark,
 * while whole bodies and finished downloads are taken in one step. Two limits apply: one passed
 * for each body and one given to the Archiver for the render, which bodies and running downloads
 * share.
 */
#include "recording/archiver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace quovix {
namespace {

TEST(Archiver, CutsABodyAtTheLimit) {
  const auto temp = make_temp_dir();
  Archiver archiver(temp.path() / "spill");
  for (auto [limit, stored] :
       {std::pair(9U, "abcdefghi"), {8U, "abcdefgh"}, {4U, "abcd"}, {0U, ""}}) {
    // Number 1 is used again in each round, which works because finalize ends the body before it.
    for (auto chunk : {"abc", "def", "ghi"}) archiver.spill_chunk(1, chunk, limit);
    const auto body = archiver.finalize(1).value();
    EXPECT_EQ(body.load(), stored);
    // The digest covers the bytes that were kept, not those that arrived.
    EXPECT_EQ(body.digest, warc_sha256(stored));
    EXPECT_EQ(body.truncated, limit < 9);
  }
  // The rounds stored 9 + 8 + 4 + 0 bytes.
  EXPECT_EQ(archiver.bytes_spilled(), 21U);
  EXPECT_FALSE(archiver.finalize(2));
}

TEST(Archiver, CutsBodiesShortOnceTheRenderHasSpilledItsLimit) {
  const auto temp = make_temp_dir();
  Archiver archiver(temp.path() / "spill", 5);
  archiver.spill_chunk(1, "abc", 10);
  archiver.spill_chunk(2, "defg", 10);
  // Three of the render's five bytes went to the first body, so the second keeps two of its four
  // and the third gets none.
  const auto first = archiver.finalize(1).value(), second = archiver.finalize(2).value();
  const auto third = archiver.spill_whole("hij", 10).value();
  EXPECT_EQ(std::tuple(first.load().value(), first.truncated), std::tuple("abc", false));
  EXPECT_EQ(std::tuple(second.load().value(), second.truncated), std::tuple("de", true));
  EXPECT_EQ(std::tuple(third.load().value(), third.truncated), std::tuple("", true));
  // Captures are stored whole although the limit is used up, yet they count as spilled: 3 + 2 + 10
  // = 15.
  EXPECT_EQ(archiver.keep_capture("screenshot").value().load(), "screenshot");
  EXPECT_EQ(archiver.bytes_spilled(), 15U);
}

TEST(Archiver, CountsDownloadsWhileTheBrowserSavesThem) {
  const auto temp = make_temp_dir();
  Archiver archiver(temp.path() / "spill", 10);
  const auto saved = temp.path() / "saved";
  ASSERT_TRUE(write_file(saved, "0123456789abcdef"));
  EXPECT_TRUE(archiver.note_download(1, 4));
  EXPECT_TRUE(archiver.note_download(2, 6));
  // Another body gets only what the downloads leave.
  archiver.spill_chunk(3, "xyz", 10);
  EXPECT_EQ(archiver.finalize(3).value().len, 0U);
  // The downloads hold all ten bytes, 4 + 6, so the first cannot grow.
  EXPECT_FALSE(archiver.note_download(1, 5));
  // Gives back the six bytes held for the second download, which lets the first keep ten of its
  // sixteen.
  archiver.forget_download(2);
  const auto first = archiver.adopt(1, saved, 16, 100).value();
  EXPECT_EQ(std::tuple(first.load().value(), first.truncated), std::tuple("0123456789", true));
  EXPECT_EQ(fs::file_size(saved), 10U) << "the bytes beyond the body are given back";
  EXPECT_EQ(archiver.adopt(2, saved, 6, 100).value().len, 0U);
  // Output that was asked for is not held to the render's limit, but its 27 bytes are counted with
  // the ten above.
  archiver.spill_output_chunk(4, "the file that was asked for", UINT64_MAX);
  EXPECT_EQ(archiver.finalize(4).value().load(), "the file that was asked for");
  EXPECT_EQ(archiver.bytes_spilled(), 37U);
}

TEST(Archiver, NoticesAChangedOrMissingFile) {
  const auto temp = make_temp_dir();
  Archiver archiver(temp.path() / "spill");
  const auto body = archiver.spill_whole("abc", 10).value();
  // The length stays the same, so only the digest can tell.
  ASSERT_TRUE(write_file(body.path, "abd"));
  EXPECT_EQ(body.load().error(), BodyLoadError::DigestMismatch);
  archiver.cleanup();
  EXPECT_EQ(body.load().error(), BodyLoadError::Missing);
  // A chunk that arrives after the cleanup must not create the directory again.
  archiver.spill_chunk(1, "late", 10);
  EXPECT_TRUE(fs::is_empty(temp.path()));
}

TEST(Archiver, StoresNothingAfterItsFirstFailure) {
  const auto temp = make_temp_dir();
  const auto obstacle = temp.path() / "file";
  ASSERT_TRUE(write_file(obstacle, ""));
  // The parent is a regular file, so the spill directory cannot be created.
  Archiver archiver(obstacle / "spill");
  archiver.spill_chunk(1, "abc", 10);
  // With the obstacle gone the directory could be made, so the refusal that follows shows that the
  // first error is kept.
  fs::remove(obstacle);
  EXPECT_FALSE(archiver.spill_whole("abc", 10));
  EXPECT_THAT(archiver.fatal().value(), testing::StartsWith("could not create spill directory"));
}

}  // namespace
}  // namespace quovix
