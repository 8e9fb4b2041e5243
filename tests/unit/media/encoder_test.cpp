/*
 * Writes blank frames through the video encoder into temporary files and judges the result by what
 * libavformat can read back. The encoder works on a file descriptor owned by the test, so the file
 * object must outlive it. The inner braces in both tests end the encoder's life before the file is
 * examined, so whatever its destructor writes is already there.
 */
#include "media/encoder.h"

extern "C" {
#include <libavformat/avformat.h>
}
#include <fcntl.h>
#include <gtest/gtest.h>

#include "media/codecs.h"
#include "support/temp_dir.h"

namespace quovix {
namespace {

constexpr PixelSize kSize{64, 48};

/// The frames that a reader finds in the file, or -1 when it cannot read it.
int64_t readable_frames(const fs::path& path) {
  AVFormatContext* input = nullptr;
  if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) return -1;
  // A failed probe gives -1, which skips the loop but still reaches the frees below.
  int64_t frames = avformat_find_stream_info(input, nullptr) < 0 ? -1 : 0;
  AVPacket* packet = av_packet_alloc();
  while (frames >= 0 && av_read_frame(input, packet) >= 0) {
    ++frames;
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&input);
  return frames;
}

/// An MP4 is unreadable without its trailer, which holds the index of its frames.
TEST(Encoder, IsFinishedOnceWhetherFinishedOrDropped) {
  if (!codec_available(OutputType::MP4)) GTEST_SKIP() << "no H.264 encoder";
  auto dir = make_temp_dir();
  for (const bool finished : {true, false}) {
    const auto path = dir.path() / (finished ? "finished.mp4" : "dropped.mp4");
    auto file = open_file(path, O_WRONLY | O_CREAT | O_TRUNC).value();
    {
      auto encoder = create_video_encoder(file.get(), kSize, {OutputType::MP4, kSize, 10}).value();
      for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(encoder.encode(Frame(64, 48)));
      // The second pass leaves out finish(), so its three frames can be counted only if destroying
      // the encoder also writes the trailer.
      if (finished) {
        ASSERT_TRUE(encoder.finish());
        EXPECT_TRUE(encoder.finish()) << "a second finish does nothing";
      }
    }
    EXPECT_EQ(readable_frames(path), 3) << path;
  }
}

TEST(Encoder, WritesNothingMoreOnceDiscarded) {
  if (!codec_available(OutputType::MP4)) GTEST_SKIP() << "no H.264 encoder";
  auto dir = make_temp_dir();
  const auto path = dir.path() / "discarded.mp4";
  auto file = open_file(path, O_WRONLY | O_CREAT | O_TRUNC).value();
  uint64_t written = 0;
  {
    auto encoder = create_video_encoder(file.get(), kSize, {OutputType::MP4, kSize, 10}).value();
    ASSERT_TRUE(encoder.encode(Frame(64, 48)));
    encoder.discard();
    // The size is taken after discard(), so bytes written earlier are accepted; neither finish()
    // nor the destructor may add to them.
    written = fs::file_size(path);
    EXPECT_TRUE(encoder.finish());
  }
  EXPECT_EQ(fs::file_size(path), written);
  EXPECT_EQ(readable_frames(path), -1);
}

}  // namespace
}  // namespace quovix
