#pragma once

#include <string>
#include <vector>

namespace quovix {

/// Routes FFmpeg's log into ours. Changes the environment, so it runs before any thread starts.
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
