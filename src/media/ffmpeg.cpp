/*
 * Loads FFmpeg's shared libraries at run time and fills a table of function pointers from them.
 * The work runs once, on a background thread behind a shared future; whoever needs the table or
 * the reason for its absence blocks on that future, and the outcome, good or bad, holds for the
 * life of the process. The same thread installs a callback that passes FFmpeg's messages to the
 * program's log.
 */
#include "media/ffmpeg.h"

#include <dlfcn.h>

#include <array>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>

#include "base/log.h"
#include "base/text.h"
#include "base/thread.h"
#include "media/ffmpeg_api.h"

namespace quovix {
namespace {

// Only the exact FFmpeg levels are mapped. A codec's level offset must land on one of them: 16 +
// 24 = 40 gives Debug, while a 20 would give Off.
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

/// Set before FFmpeg is given the callback below.
decltype(&av_log_format_line2) format_line = nullptr;

void log_callback(void* context, int ffmpeg_level, const char* format, va_list arguments) {
  auto level = level_of(ffmpeg_level);
  if (!log::enabled(level)) return;
  // On the stack, since FFmpeg may log from several threads at once. Longer messages are cut to
  // fit.
  std::array<char, 1024> buffer{};
  int with_prefix = 1;
  if (format_line(context, ffmpeg_level, format, arguments, buffer.data(), buffer.size(),
                  &with_prefix) < 1)
    return;
  auto line = trim(buffer.data());
  // Both phrases have to occur for a line to be dropped.
  bool harmless = line.contains("SEI type 5 size") && line.contains("truncated at");
  if (!harmless && is_valid_utf8(line)) log::write(level, line);
}

// FFmpeg packs a version into one number: 59 << 16 | 37 << 8 | 100 reads as 59.37.100.
LibraryInfo describe(const char* name, unsigned version, const char* configuration,
                     const char* license) {
  return {name,
          fmt::format("{}.{}.{}", AV_VERSION_MAJOR(version), AV_VERSION_MINOR(version),
                      AV_VERSION_MICRO(version)),
          configuration, license};
}

/// The versions that the program was built against, each needing those before it.
constexpr std::array kLibraries{
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
    "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
};

struct Loaded {
  std::optional<FfmpegApi> api;
  std::string error;  ///< Logged by the thread that first asks, since the log may not be set up.
};

Loaded open_libraries() {
  set_thread_name("ffmpeg-loader");
  std::vector<void*> handles;
  for (const char* name : kLibraries) {
    // Bound at once, so that no call pays for it later.
    void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    // `dlerror` tells of the latest failure on this thread, so it is read before any other call of
    // its family.
    if (handle == nullptr) return {std::nullopt, dlerror()};
    // The handles are not closed after success, because the table's pointers lead into the
    // libraries.
    handles.push_back(handle);
  }
  // The table does not say which library has a symbol, so all are searched in load order.
  const auto find = [&](const char* symbol) -> void* {
    for (void* handle : handles) {
      if (void* found = dlsym(handle, symbol)) return found;
    }
    return nullptr;
  };
  FfmpegApi api{};
  std::string missing;
// Resolves one table entry. The whole table is gone through before failing, so the error names the
// last symbol that was not found.
#define QUOVIX_FFMPEG_RESOLVE(name)                             \
  api.name = reinterpret_cast<decltype(api.name)>(find(#name)); \
  if (api.name == nullptr) missing = #name;
  QUOVIX_FFMPEG_FUNCTIONS(QUOVIX_FFMPEG_RESOLVE)
#undef QUOVIX_FFMPEG_RESOLVE
  if (!missing.empty()) return {std::nullopt, fmt::format("{} is missing", missing)};
  format_line = api.av_log_format_line2;
  api.av_log_set_callback(log_callback);
  return {api, {}};
}

// The first call starts the thread; later ones get the same future. It is kept in a static because
// dropping the last reference to a `std::async` result waits for the thread, which would make the
// start block.
const std::shared_future<Loaded>& loading() {
  static const auto loaded = std::async(std::launch::async, open_libraries).share();
  return loaded;
}

}  // namespace

const FfmpegApi* ffmpeg() {
  // The reference is to the static result, so the returned pointer stays valid and needs no lock.
  const auto& loaded = loading().get();
  if (loaded.api) return &*loaded.api;
  // Many callers may find FFmpeg absent, but the reason is logged once.
  static std::once_flag reported;
  std::call_once(reported, [&] { log::error("Could not load FFmpeg: {}", loaded.error); });
  return nullptr;
}

// An `SVT_LOG` that the user has set is kept. The variable is in place before the loader thread
// starts, and the returned future is not waited for.
void initialize_video_system() {
  // SVT-AV1 writes its banner straight to standard error; 0 leaves only fatal errors.
  setenv("SVT_LOG", "0", /*replace=*/0);
  loading();
}

// Leaves the reporting to the caller: unlike `ffmpeg`, it logs nothing.
std::optional<std::string> video_system_error() {
  const auto& loaded = loading().get();
  if (loaded.api) return std::nullopt;
  return loaded.error;
}

std::vector<LibraryInfo> ffmpeg_libraries() {
  const auto* av = ffmpeg();
  if (av == nullptr) return {};
  return {
      describe("libavutil", av->avutil_version(), av->avutil_configuration(), av->avutil_license()),
      describe("libavcodec", av->avcodec_version(), av->avcodec_configuration(),
               av->avcodec_license()),
      describe("libavformat", av->avformat_version(), av->avformat_configuration(),
               av->avformat_license()),
      describe("libswscale", av->swscale_version(), av->swscale_configuration(),
               av->swscale_license()),
      describe("libswresample", av->swresample_version(), av->swresample_configuration(),
               av->swresample_license()),
  };
}

}  // namespace quovix
