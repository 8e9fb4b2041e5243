#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/frame.h"
#include "base/result.h"

struct AVCodec;

namespace quovix {

struct PixelSize {
  uint32_t width = 0;
  uint32_t height = 0;

  bool operator==(const PixelSize&) const = default;
};

using FfmpegOptions = std::vector<std::pair<const char*, std::string>>;

struct EncoderSettings {
  const AVCodec* codec = nullptr;
  FfmpegOptions codec_options;
  bool quiet_open = false;  ///< The codec's complaints while it opens are logged as details only.
  int pixel_format = 0;     ///< The `AVPixelFormat` that the codec is fed.
  int scaling_flags = 0;
  const char* muxer = nullptr;
  FfmpegOptions muxer_options;
  FfmpegOptions metadata;
  bool flush_packets = false;
  PixelSize input;
  PixelSize output;
  uint32_t framerate = 1;
  uint32_t keyframe_interval = 1;
};

/// Writes one video stream through FFmpeg; a still image is a stream of one frame.
/// It is given a descriptor, which it does not own, because FFmpeg reads meaning into file names;
/// the descriptor must outlive it. Dropped unfinished, it finishes, and ignores any failure.
class Encoder {
 public:
  /// Writes nothing yet, so after a failure the descriptor is fit for another try.
  static Result<Encoder> open(int fd, const EncoderSettings& settings);
  Encoder(Encoder&&) noexcept;
  ~Encoder();

  /// Does nothing the second time. The first frame calls it too.
  Result<> write_header();
  /// Appends a frame of the input size, one frame period after the last.
  Result<> encode(const Frame& frame);
  /// Lets the last frame last one frame period longer, at no cost.
  void skip_frame();
  /// Pushes all that is encoded so far to the file.
  Result<> flush_output();
  /// Drains the codec and writes the trailer. Does nothing the second time, or before a frame.
  Result<> finish();
  /// Ends the stream as it stands, for a file that is thrown away: nothing more is written.
  void discard();

 private:
  struct State;
  explicit Encoder(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace quovix
