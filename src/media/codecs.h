#pragma once

#include "base/result.h"
#include "media/encoder.h"
#include "request/choices.h"
#include "request/encoder_error.h"
#include "request/output_type.h"

/// Which of FFmpeg's encoders and containers make each output type.
namespace quovix {

/// Whether the loaded libraries can encode the type, as a still and as an animation alike.
/// True for the types that FFmpeg has no part in.
bool codec_available(OutputType type);

struct StillSettings {
  OutputType type = OutputType::PNG;
  PixelSize output;
  BmpPixelFormat bmp_pixel_format = BmpPixelFormat::Bgr24;
};

struct VideoSettings {
  OutputType type = OutputType::WEBM;
  PixelSize output;  ///< Rounded down to even for MP4, since H.264 has no odd sizes.
  uint32_t framerate = 1;
  bool fragmented = false;  ///< The file is playable wherever the recording breaks off.
};

Result<Encoder, EncoderError> create_image_encoder(int fd, PixelSize capture,
                                                   const StillSettings& still);
Result<Encoder, EncoderError> create_video_encoder(int fd, PixelSize capture,
                                                   const VideoSettings& video);

}  // namespace quovix
