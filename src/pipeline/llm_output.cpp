#include "pipeline/llm_output.h"

#include "base/log.h"
#include "llm/llm_format.h"
#include "pipeline/document_outputs.h"

namespace quovix {
namespace {

/// Null when the request has none that works.
std::shared_ptr<const LlmFormatter> resolve_llm_formatter(const ActiveRequest& active) {
  const auto connection =
      active.services.llm.connection_for(active.request, ConnectionRole::Formatter);
  if (!connection) {
    log::error("Invalid per-request llm_format_model '{}': {}",
               mask_connection_string(active.request.llm_format_model.value_or("")),
               connection.error());
  }
  if (!connection || !*connection) return nullptr;

  auto formatter = create_llm_formatter(**connection);
  if (formatter) return std::move(*formatter);
  const bool is_invalid = formatter.error().kind == LlmFormatterInitError::Kind::Invalid;
  log::error("Per-request llm_format_model {}: {}", is_invalid ? "invalid" : "options rejected",
             formatter.error().message);
  return nullptr;
}

LlmFormatPrompt prompt_for(const ActiveRequest& active, AxSnapshot snapshot) {
  const RenderRequest& request = active.request;
  LlmFormatPrompt prompt;
  if (const auto& navigation = active.navigation_outcome) {
    navigation->credentials.apply(snapshot);
    prompt.navigation_context = navigation->render_summary();
  }
  prompt.requirements = AnswerRequirements::of(request).value();
  prompt.ax_nodes = to_llm_nodes(snapshot);
  prompt.view = {snapshot.scroll_offset, static_cast<int32_t>(request.browser_width),
                 static_cast<int32_t>(request.browser_height)};
  prompt.screenshot_labels = request.llm_screenshot_labels;
  return prompt;
}

Task<std::optional<std::string>> take_screenshot(QuovixApp& app) {
  auto png = co_await app.capture_screenshot_as_png();
  if (!png) {
    log::warn("Screenshot timeout for vision-enabled LLM formatter: {}", png.error());
    co_return std::nullopt;
  }
  log::debug("Captured screenshot for vision-enabled LLM formatter image_size={}", png->size());
  co_return std::move(*png);
}

}  // namespace

Task<RenderStatus> handle_render_llm(ActiveRequest& active) {
  using enum EncoderError;
  QuovixApp& app = *active.app;
  const bool is_json = active.request.output_type == OutputType::LlmJson;
  const auto not_set_up = [&](EncoderError reason) {
    return is_json ? reason : CouldNotOpenOutputFile;
  };

  if (const auto enabled = co_await app.ensure_accessibility_enabled(kDocumentTimeout); !enabled) {
    log::error("Failed to enable accessibility domain: {}", enabled.error());
    co_return not_set_up(LLMBrowserSetupFailed);
  }
  const auto formatter = resolve_llm_formatter(active);
  if (!formatter) {
    log::error("LLM formatter not configured");
    co_return not_set_up(LLMConfigurationFailed);
  }
  auto snapshot = co_await app.build_ax_snapshot({.compact = true}, kDocumentTimeout);
  if (!snapshot) {
    log::error("Failed to capture accessibility tree for LLM: {}", snapshot.error());
    co_return not_set_up(LLMAXTreeUnavailable);
  }
  LlmFormatPrompt prompt = prompt_for(active, std::move(*snapshot));
  if (formatter->supports_vision()) {
    prompt.screenshot = co_await take_screenshot(app);
    const auto metrics = co_await app.get_layout_metrics(kDocumentTimeout);
    prompt.view.zoom = metrics.value_or(LayoutMetrics{}).zoom;
  }

  auto answer = co_await on_thread("formatter", [&](std::stop_token stop) {
    auto output = formatter->format(prompt, active.llm_context(stop));
    if (!output && !stop.stop_requested()) log::error("LLM formatting failed: {}", output.error());
    return output;
  });
  if (!answer) co_return LLMEncodingFailed;
  const auto written = co_await write_document(active.request, is_json ? "LLM json" : "LLM text",
                                               std::move(*answer));
  co_return written.is_failure() ? LLMEncodingFailed : written;
}

}  // namespace quovix
