/*
 * Chooses and opens an FFmpeg encoder for an output type. `find_format` gives the muxer, codec and
 * pixel format of the type, `candidates_for` lists the encoders that the loaded libraries offer
 * for it, and `open_first` tries them in order until one opens. The two public creators check the
 * type, fill in the settings for a still or a video and leave the rest to `open_first`.
 * `codec_available` uses the same candidate list but opens nothing, so an encoder it counts may
 * still refuse particular settings.
 */
#include "media/codecs.h"

#include <algorithm>

#include "base/log.h"
#include "media/ffmpeg_api.h"
#include "media/metadata_writer.h"

namespace quovix {
namespace {

constexpr uint32_t kVideoKeyframeInterval = 12;

/// An encoder to prefer over FFmpeg's default one for a codec.
struct NamedEncoder {
  const char* name;
  FfmpegOptions options;
};

// How one output type is encoded. `preferred` is in order of preference and may be empty, which
// leaves just FFmpeg's default encoder for `codec`; `codec_name` is used for labels in the log.
struct Format {
  OutputType type;
  const char* muxer;
  const char* codec_name;
  AVCodecID codec;
  AVPixelFormat pixel_format;
  std::vector<NamedEncoder> preferred;
};

// Null for a type that has no row. The table is static, so the pointer stays valid after the call
// and callers may keep references into it.
const Format* find_format(OutputType type) {
  using enum OutputType;
  static const std::vector<NamedEncoder> vp9{
      {"libvpx-vp9",
       {{"row-mt", "1"}, {"speed", "4"}, {"quality", "good"}, {"frame-parallel", "1"}}}};
  static const std::vector<NamedEncoder> av1{
      {"libsvtav1", {{"preset", "8"}}},
      {"librav1e", {{"rav1e-params", "threads=0:low-latency=1:speed=5"}}},
      // At its default speed a single screen takes longer than a request is given.
      {"libaom-av1", {{"cpu-used", "6"}, {"row-mt", "1"}}}};
  // "image2pipe" writes the one packet that is the whole file of these formats.
  static const std::vector<Format> formats{
      {PNG,
       "image2pipe",
       "PNG",
       AV_CODEC_ID_PNG,
       AV_PIX_FMT_RGB24,
       {{"png", {{"compression_level", "1"}, {"pred", "mixed"}}}}},
      {JPG, "image2pipe", "MJPEG", AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ444P},
      {JPEGXL, "image2pipe", "JPEG XL", AV_CODEC_ID_JPEGXL, AV_PIX_FMT_RGB24, {{"libjxl"}}},
      {TIFF, "image2pipe", "TIFF", AV_CODEC_ID_TIFF, AV_PIX_FMT_RGB24},
      {BMP, "image2pipe", "BMP", AV_CODEC_ID_BMP, AV_PIX_FMT_BGR24},
      {WEBP, "webp", "WebP", AV_CODEC_ID_WEBP, AV_PIX_FMT_YUV420P},
      {APNG, "apng", "APNG", AV_CODEC_ID_APNG, AV_PIX_FMT_RGB24, {{"apng"}}},
      {GIF, "gif", "GIF", AV_CODEC_ID_GIF, AV_PIX_FMT_RGB8, {{"gif"}}},
      {AVIF, "avif", "AV1", AV_CODEC_ID_AV1, AV_PIX_FMT_YUV420P, av1},
      {WEBM, "webm", "VP9", AV_CODEC_ID_VP9, AV_PIX_FMT_YUV420P, vp9},
      {MKV, "matroska", "VP9", AV_CODEC_ID_VP9, AV_PIX_FMT_YUV420P, vp9},
      {MP4, "mp4", "H264", AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P, {{"libx264"}, {"libopenh264"}}},
  };
  auto found = std::ranges::find(formats, type, &Format::type);
  return found == formats.end() ? nullptr : &*found;
}

struct Candidate {
  const AVCodec* codec;
  FfmpegOptions options;
  std::string label;
};

/// The encoders that the loaded libraries have for a format, best first.
std::vector<Candidate> candidates_for(const Format& format) {
  std::vector<Candidate> found;
  const auto* av = ffmpeg();
  // Without the FFmpeg libraries the list is empty, which `codec_available` reports as false and
  // `open_first` as `CouldNotLoadEncoder`.
  if (av == nullptr) return found;
  for (const auto& [name, options] : format.preferred) {
    if (const auto* codec = av->avcodec_find_encoder_by_name(name)) {
      // FFmpeg sets `wrapper_name` on encoders that wrap an external library. Those are labelled
      // with their own name, such as "libsvtav1", and native ones with the codec's, so the "png"
      // encoder appears as "PNG". `open_first` relies on this when it looks for "librav1e" by
      // label.
      bool built_in = codec->wrapper_name == nullptr;
      found.push_back({codec, options, built_in ? format.codec_name : name});
    }
  }
  const auto* fallback = av->avcodec_find_encoder(format.codec);
  // The default encoder may already be in the list as a preferred one; it is then not tried a
  // second time without its options.
  if (fallback != nullptr && std::ranges::find(found, fallback, &Candidate::codec) == found.end())
    found.push_back({fallback, {}, fmt::format("fallback {}", format.codec_name)});
  return found;
}

/// An encoder may refuse a size that the next one takes: SVT-AV1 wants it even, and not small.
Result<Encoder, EncoderError> open_first(int fd, const Format& format, EncoderSettings settings,
                                         bool video) {
  auto candidates = candidates_for(format);
  // FFmpeg 5 gives rav1e no colour for the last row of an odd height.
  if (settings.output.height % 2 != 0)
    std::erase_if(candidates, [](const auto& candidate) { return candidate.label == "librav1e"; });
  // No candidate at all is told apart from candidates that all failed to open, which ends in
  // `CouldNotInitializeEncoder` below.
  if (candidates.empty()) return std::unexpected(EncoderError::CouldNotLoadEncoder);
  settings.muxer = format.muxer;
  std::string error;
  for (const auto& candidate : candidates) {
    settings.codec = candidate.codec;
    settings.codec_options = candidate.options;
    // What FFmpeg says of an encoder that is passed over is no error of this run.
    settings.quiet_open = &candidate != &candidates.back();
    auto encoder = Encoder::open(fd, settings);
    if (encoder) {
      if (video || format.type == OutputType::AVIF) log::info("Using {} codec", candidate.label);
      return std::move(*encoder);
    }
    // Each failure replaces the one before, so the message logged after the loop is that of the
    // last candidate.
    error = encoder.error();
  }
  log::error("Error initializing {} encoder: {}", video ? "video" : "image", error);
  return std::unexpected(EncoderError::CouldNotInitializeEncoder);
}

AVPixelFormat pixel_format_of(BmpPixelFormat format) {
  switch (format) {
    case BmpPixelFormat::Bgr24:
      return AV_PIX_FMT_BGR24;
    case BmpPixelFormat::Rgb565le:
      return AV_PIX_FMT_RGB565LE;
    case BmpPixelFormat::Gray8:
      return AV_PIX_FMT_GRAY8;
  }
  std::unreachable();
}

// 721 becomes 720 and 720 stays. Sizes 0 and 1 would round to 0, which is no usable dimension, so
// the result is at least 2.
uint32_t round_down_to_even(uint32_t size) { return std::max(size - size % 2, 2U); }

}  // namespace

bool codec_available(OutputType type) {
  const auto* format = find_format(type);
  // A type without a row needs no encoder from here and counts as available. For the others, one
  // candidate is enough.
  return format == nullptr || !candidates_for(*format).empty();
}

Result<Encoder, EncoderError> create_image_encoder(int fd, PixelSize capture,
                                                   const StillSettings& still) {
  if (!is_image(still.type)) return std::unexpected(EncoderError::NotAnImageEncoder);
  // Dereferenced without a null check, so each type that `is_image` accepts must have a row in the
  // `find_format` table. The same goes for the types that pass the check in
  // `create_video_encoder`.
  const auto& format = *find_format(still.type);
  EncoderSettings settings{
      .pixel_format = still.type == OutputType::BMP ? pixel_format_of(still.bmp_pixel_format)
                                                    : format.pixel_format,
      .scaling_flags = SWS_LANCZOS,
      .input = capture,
      .output = still.output,
  };
  return open_first(fd, format, settings, /*video=*/false);
}

Result<Encoder, EncoderError> create_video_encoder(int fd, PixelSize capture,
                                                   const VideoSettings& video) {
  if (!is_video(video.type) && !can_animate(video.type))
    return std::unexpected(EncoderError::NotAVideoEncoder);
  const auto& format = *find_format(video.type);
  EncoderSettings settings{
      .pixel_format = format.pixel_format,
      .scaling_flags = SWS_FAST_BILINEAR,
      .metadata = {{"comment", provenance_text()}},
      .flush_packets = video.fragmented,
      .input = capture,
      .output = video.output,
      .framerate = video.framerate,
      .keyframe_interval = kVideoKeyframeInterval,
  };
  // The YUV420P format of the MP4 row shares each chroma sample among two columns and two rows, so
  // H.264 encoders want even sizes. Only the output is rounded: a 1281x721 capture with the same
  // output size is still read whole and scaled to 1280x720.
  if (video.type == OutputType::MP4) {
    settings.output = {round_down_to_even(video.output.width),
                       round_down_to_even(video.output.height)};
    // An ordinary MP4 gets its index once all frames are known. Fragments with an empty initial
    // `moov` let the file be consumed while it is still being written, which is also why
    // `flush_packets` follows the same flag.
    if (video.fragmented)
      settings.muxer_options = {
          {"movflags", "frag_keyframe+frag_custom+empty_moov+omit_tfhd_offset"}};
  }
  return open_first(fd, format, settings, /*video=*/true);
}

}  // namespace quovix
