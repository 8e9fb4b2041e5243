#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

/// The entry points of FFmpeg that the media layer calls, from the libraries opened at run time.
/// Only for the media layer's own files.
namespace quovix {

// clang-format off
#define QUOVIX_FFMPEG_FUNCTIONS(X) \
  X(avutil_version) X(avutil_configuration) X(avutil_license) X(av_log_set_callback) \
  X(av_log_format_line2) X(av_strerror) X(av_malloc) X(av_freep) X(av_dict_set) X(av_dict_free) \
  X(av_rescale_q) X(av_frame_alloc) X(av_frame_free) X(av_frame_get_buffer) X(avcodec_version) \
  X(avcodec_configuration) X(avcodec_license) X(avcodec_find_encoder) \
  X(avcodec_find_encoder_by_name) X(avcodec_alloc_context3) X(avcodec_free_context) \
  X(avcodec_open2) X(avcodec_parameters_from_context) X(avcodec_send_frame) \
  X(avcodec_receive_packet) X(av_packet_alloc) X(av_packet_free) X(av_packet_rescale_ts) \
  X(avformat_version) X(avformat_configuration) X(avformat_license) \
  X(avformat_alloc_output_context2) X(avformat_free_context) X(avformat_new_stream) \
  X(avformat_write_header) X(av_write_frame) X(av_write_trailer) X(avio_alloc_context) \
  X(avio_context_free) X(avio_flush) X(swscale_version) X(swscale_configuration) \
  X(swscale_license) X(sws_getContext) X(sws_scale) X(sws_freeContext) X(swresample_version) \
  X(swresample_configuration) X(swresample_license)
// clang-format on

struct FfmpegApi {
#define QUOVIX_FFMPEG_POINTER(name) decltype(&::name) name;
  QUOVIX_FFMPEG_FUNCTIONS(QUOVIX_FFMPEG_POINTER)
#undef QUOVIX_FFMPEG_POINTER
};

/// Waits for the libraries to be open. Null when they could not be, which was logged.
const FfmpegApi* ffmpeg();

}  // namespace quovix
