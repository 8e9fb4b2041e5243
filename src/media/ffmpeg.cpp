#include "media/ffmpeg.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <array>
#include <cstdlib>

#include "base/log.h"
#include "base/text.h"

namespace quovix {
namespace {

log::Level level_of(int ffmpeg_level) {
  switch (ffmpeg_level) {
    case AV_LOG_PANIC:
    case AV_LOG_FATAL:
    case AV_LOG_ERROR:
      return log::Level::Error;
    case AV_LOG_WARNING:
      return log::Level::Warn;
    case AV_LOG_INFO:
      return log::Level::Info;
    case AV_LOG_VERBOSE:
    case AV_LOG_DEBUG:
      return log::Level::Debug;
    case AV_LOG_TRACE:
      return log::Level::Trace;
    default:
      return log::Level::Off;
  }
}

void log_callback(void* context, int ffmpeg_level, const char* format, va_list arguments) {
  auto level = level_of(ffmpeg_level);
  if (!log::enabled(level)) return;
  std::array<char, 1024> buffer{};
  int with_prefix = 1;
  if (av_log_format_line2(context, ffmpeg_level, format, arguments, buffer.data(), buffer.size(),
                          &with_prefix) < 1)
    return;
  auto line = trim(buffer.data());
  bool harmless = line.contains("SEI type 5 size") && line.contains("truncated at");
  if (!harmless && is_valid_utf8(line)) log::write(level, line);
}

LibraryInfo describe(const char* name, unsigned version, const char* configuration,
                     const char* license) {
  return {name,
          fmt::format("{}.{}.{}", AV_VERSION_MAJOR(version), AV_VERSION_MINOR(version),
                      AV_VERSION_MICRO(version)),
          configuration, license};
}

}  // namespace

void initialize_video_system() {
  av_log_set_callback(log_callback);
  // SVT-AV1 writes its banner straight to standard error; 0 leaves only fatal errors.
  setenv("SVT_LOG", "0", /*replace=*/0);
}

std::vector<LibraryInfo> ffmpeg_libraries() {
  return {
      describe("libavutil", avutil_version(), avutil_configuration(), avutil_license()),
      describe("libavcodec", avcodec_version(), avcodec_configuration(), avcodec_license()),
      describe("libavformat", avformat_version(), avformat_configuration(), avformat_license()),
      describe("libswscale", swscale_version(), swscale_configuration(), swscale_license()),
      describe("libswresample", swresample_version(), swresample_configuration(),
               swresample_license()),
  };
}

}  // namespace quovix
