/*
 * Has a language model answer from the page and writes the answer as the request's document.
 * handle_render_llm turns accessibility on, resolves the formatter, and only then captures the
 * page's trees, since whether places are kept depends on the formatter. prompt_for turns the trees
 * into prompt nodes on the pool, and a formatter with vision also gets a screenshot and the zoom.
 * The exchange itself runs on a thread of its own, and write_document stores what comes back.
 */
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
  // Two cases end here: a connection that did not parse, logged above, and none configured at all,
  // which the caller logs.
  if (!connection || !*connection) return nullptr;

  auto formatter = create_llm_formatter(**connection);
  if (formatter) return std::move(*formatter);
  const bool is_invalid = formatter.error().kind == LlmFormatterInitError::Kind::Invalid;
  log::error("Per-request llm_format_model {}: {}", is_invalid ? "invalid" : "options rejected",
             formatter.error().message);
  return nullptr;
}

/// The prompt's nodes, made as the snapshot is walked. A navigation's credentials are masked in
/// the whole snapshot, since a field's value also shows in the names of the nodes around it.
PromptNodes prompt_nodes(const ActiveRequest& active, const SnapshotSource& source,
                         bool keep_places) {
  PromptNodes nodes(keep_places);
  const SnapshotOptions options{.compact = true};
  const auto& navigation = active.navigation_outcome;
  if (!navigation || navigation->credentials.is_empty()) {
    // With nothing to mask, each node goes straight into the prompt and no whole snapshot is held
    // in memory.
    AxSnapshot::make(source.tree, source.dom, options,
                     [&](SnapshotNode&& node) { nodes.add(to_llm_node(node)); });
    return nodes;
  }
  // Masking needs all nodes at once, so the snapshot is built in full and masked before the first
  // node is copied into the prompt.
  AxSnapshot snapshot = AxSnapshot::build(source.tree, source.dom, options);
  navigation->credentials.apply(snapshot);
  for (const SnapshotNode& node : snapshot.nodes) nodes.add(to_llm_node(node));
  return nodes;
}

Task<LlmFormatPrompt> prompt_for(const ActiveRequest& active, const SnapshotSource& source,
                                 bool keep_places) {
  const RenderRequest& request = active.request;
  LlmFormatPrompt prompt;
  if (const auto& navigation = active.navigation_outcome)
    prompt.navigation_context = navigation->render_summary();
  prompt.requirements = AnswerRequirements::of(request).value();
  // The lambda borrows `active` and `source`, which is sound because this coroutine waits for it
  // before going on.
  prompt.nodes = co_await on_pool([&] { return prompt_nodes(active, source, keep_places); });
  prompt.view = {source.dom.scroll_offset(), static_cast<int32_t>(request.browser_width),
                 static_cast<int32_t>(request.browser_height)};
  prompt.screenshot_labels = request.llm_screenshot_labels;
  co_return prompt;
}

// A failed capture is only a warning: the prompt then goes to the model without an image.
Task<std::optional<std::string>> take_screenshot(QuovixApp& app) {
  auto png = co_await app.capture_screenshot_as_png(QuovixApp::kFrameTimeout);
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
  // Failures before the model is asked keep their own reason for JSON only. A missing formatter
  // gives LLMConfigurationFailed for `llm_json` but CouldNotOpenOutputFile for text output.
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
  LlmFormatPrompt prompt;
  {
    // The page's trees go before the model is asked.
    const auto source = co_await app.get_snapshot_source(kDocumentTimeout);
    if (!source) {
      log::error("Failed to capture accessibility tree for LLM: {}", source.error());
      co_return not_set_up(LLMAXTreeUnavailable);
    }
    // Places are kept only when labels are wanted and the formatter can take the screenshot they
    // belong to.
    const bool keep_places = formatter->supports_vision() && active.request.llm_screenshot_labels;
    prompt = co_await prompt_for(active, *source, keep_places);
  }
  if (formatter->supports_vision()) {
    prompt.screenshot = co_await take_screenshot(app);
    const auto metrics = co_await app.get_layout_metrics(kDocumentTimeout);
    // If the metrics cannot be had, the zoom of a default LayoutMetrics is used and the request
    // goes on.
    prompt.view.zoom = metrics.value_or(LayoutMetrics{}).zoom;
  }

  // format() blocks until the answer is there, so it gets its own thread. The stop token reaches
  // it through the context, and an error that follows a requested stop is not logged as a failure.
  auto answer = co_await on_thread("formatter", [&](std::stop_token stop) {
    auto output = formatter->format(prompt, active.llm_context(stop));
    if (!output && !stop.stop_requested()) log::error("LLM formatting failed: {}", output.error());
    return output;
  });
  if (!answer) co_return LLMEncodingFailed;
  const auto written = co_await write_document(active.request, is_json ? "LLM json" : "LLM text",
                                               std::move(*answer));
  // Whatever made the write fail, the request reports LLMEncodingFailed, for text and JSON alike.
  co_return written.is_failure() ? LLMEncodingFailed : written;
}

}  // namespace quovix
