#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quovix {

/// Opens FFmpeg's libraries on a thread of their own, since they and their hundred-odd
/// dependencies take longer to load than Chromium takes to start, and routes FFmpeg's log into
/// ours. What needs FFmpeg waits for it. Changes the environment, so it runs before any other
/// thread starts.
void initialize_video_system();

/// Waits for the libraries. Empty once they are open, else why they could not be.
std::optional<std::string> video_system_error();

struct LibraryInfo {
  std::string name;
  std::string version;
  std::string configuration;
  std::string license;
};

/// What the loaded libraries say of themselves.
std::vector<LibraryInfo> ffmpeg_libraries();

}  // namespace quovix
