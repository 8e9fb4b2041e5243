#pragma once

#include <string>
#include <vector>

namespace quovix {

/// Opens FFmpeg's libraries on a thread of their own, since they and their hundred-odd
/// dependencies take longer to load than Chromium takes to start, and routes FFmpeg's log into
/// ours. What needs FFmpeg waits for it. Changes the environment, so it runs before any other
/// thread starts.
void initialize_video_system();

struct LibraryInfo {
  std::string name;
  std::string version;
  std::string configuration;
  std::string license;
};

/// What the loaded libraries say of themselves.
std::vector<LibraryInfo> ffmpeg_libraries();

}  // namespace quovix
