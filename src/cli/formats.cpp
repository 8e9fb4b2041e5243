/*
 * Filters the output types by whether their codec is available, and presents the rest as plain
 * lines or as JSON. The same test, codec_available, lets check_encoders refuse a render early, so
 * the printed lists and the refusals agree.
 */
#include "cli/formats.h"

#include "base/json.h"
#include "base/text.h"
#include "media/codecs.h"

namespace quovix {
namespace {

// Starts from the full list and removes what has no codec, so the order of all_output_types is
// kept in both listings.
std::vector<OutputType> available_output_types() {
  auto types = all_output_types();
  std::erase_if(types, [](OutputType type) { return !codec_available(type); });
  return types;
}

}  // namespace

std::string format_available_output_types() { return join(available_output_types(), "\n"); }

std::string format_available_output_types_json() {
  // An explicit array, so that the result is [] and not null when nothing is available.
  auto list = Json::array();
  for (const auto type : available_output_types())
    list.push_back(
        {{"id", to_string(type)}, {"extension", extension(type)}, {"mime_type", mime_type(type)}});
  return dump_json_pretty(list);
}

Checked<> check_encoders(const RenderOptions& options) {
  // A render without an output type is checked as PNG.
  const auto type = options.output_type.value_or(OutputType::PNG);
  if (!codec_available(type)) return refuse(ArgumentError::NoFfmpegEncoderForOutputType, type);
  // The navigator video has no type option of its own, so its type is guessed from the path. A
  // path that suggests no type, or one that is not a video type, is not refused here.
  const auto video = guess_output_type(options.navigator_captures_video.value_or(""));
  if (video && is_video(*video) && !codec_available(*video))
    return refuse(ArgumentError::NoFfmpegEncoderForOutputType, *video);
  return {};
}

}  // namespace quovix
