#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/file.h"
#include "request/named_enum.h"

namespace quovix {

/// What a request produces. `to_string` gives the name used by `--output-type` and the API.
enum class OutputType {
  PDF,
  PNG,
  APNG,
  JPG,
  WEBP,
  JPEGXL,
  TIFF,
  BMP,
  WEBM,
  MKV,
  AVIF,
  GIF,
  MP4,
  MHTML,
  HTML,
  Markdown,
  Txt,
  Har,
  Warc,
  Wacz,
  AXTree,
  AXTreeJson,
  LlmText,
  LlmJson,
  Trace,
  PprofCpu,
  PprofMemory,
  Download,
};

const EnumSpec& enum_spec(OutputType);
std::vector<OutputType> all_output_types();

/// Without the leading dot; some are compound, such as "trace.json".
std::string_view extension(OutputType type);
std::string_view mime_type(OutputType type);
/// What a default file name calls this kind of output, such as "image" or "archive".
std::string_view default_file_stem(OutputType type);

/// Still or animated.
bool is_image(OutputType type);
/// APNG, AVIF and GIF: images that become animations when given a duration.
bool can_animate(OutputType type);
bool is_video(OutputType type);
/// WARC and WACZ.
bool is_web_archive(OutputType type);
bool is_llm_output(OutputType type);

/// The type that a file name's extension implies, in any letter case. A final ".gz" is ignored.
std::optional<OutputType> guess_output_type(const fs::path& path);

}  // namespace quovix
