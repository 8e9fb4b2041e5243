/*
 * Builds the licence text: a section for each FFmpeg library, then the embedded notice.
 */
#include "app/open_source_notice.h"

#include "app/notice.txt.h"
#include "base/format.h"
#include "media/ffmpeg.h"

namespace quovix {

std::string open_source_notice() {
  std::string text = "===quovix OPEN SOURCE LICENSING INFORMATION===\n\n== FFMPEG Libraries ==\n\n";
  for (const auto& library : ffmpeg_libraries()) {
    // The build configuration is included because FFmpeg's configure options decide which licence
    // applies.
    text += fmt::format("{} ({})\nBuilt via: {}\nLICENSE\n{}\n\n", library.name, library.version,
                        library.configuration, library.license);
  }
  return text.append(embedded::notice_txt);
}

}  // namespace quovix
