/*
 * Works out from a render request which traffic must be recorded and whether bodies are kept with
 * it.
 */
#include "recording/capture_settings.h"

#include "request/render_request.h"

namespace quovix {

CaptureSettings CaptureSettings::of(const RenderRequest& request) {
  constexpr uint64_t kDefaultBodySizeLimit = uint64_t{256} << 20;
  const auto type = request.output_type;
  // These outputs are made of bodies, so they turn on recording and body capture together,
  // whatever the HAR options say.
  const bool needs_bodies = type == OutputType::Download || type == OutputType::Warc ||
                            type == OutputType::Wacz || request.warc_path ||
                            (type == OutputType::Markdown && request.markdown_embed_content);
  const bool wants_har = type == OutputType::Har || request.har_path;
  // A HAR that is the main output carries bodies unless told not to; one written beside another
  // output omits them unless asked.
  const bool har_has_bodies = request.har_capture_bodies.value_or(type == OutputType::Har);
  return {.record_traffic = needs_bodies || wants_har || request.network_log_path,
          .capture_bodies = needs_bodies || (wants_har && har_has_bodies),
          .body_size_limit = request.archive_body_size_limit.value_or(kDefaultBodySizeLimit),
          .is_download_render = type == OutputType::Download,
          .download_size_limit = request.download_max_bytes.value_or(kUnboundedBytes)};
}

}  // namespace quovix
