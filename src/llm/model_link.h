#pragma once

#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

#include "accessibility/llm_ax_tree.h"
#include "llm/chat_client.h"
#include "llm/llm_debug.h"

namespace quovix {

/// What the request on whose behalf a model is asked brings to the exchange.
struct LlmContext {
  std::shared_ptr<LlmDebugLogger> debug_log;  ///< May be null.
  IpFilter ip_filter;
  std::stop_token stop;
};

/// The way in which the formatter and the navigator put questions to their model.
class ModelLink {
 public:
  static Result<ModelLink> open(const ConnectionString& connection,
                                std::optional<std::string> system_prompt, LlmContext context);

  /// One exchange, recorded in the debug log. A result always has a text.
  Result<ChatResult> ask(const Question& question);

 private:
  std::unique_ptr<ChatClient> client_;
  LlmContext context_;
};

/// What a screenshot shows of the page.
struct ScreenshotView {
  CssCoordinate scroll_offset;
  int32_t width = 0;  ///< Of the screenshot, like the height.
  int32_t height = 0;
  double zoom = 1;  ///< Its pixels for one CSS pixel of the page.
};

/// `png` with the references of the nodes that show in it drawn on it, or as it is when there is
/// nothing to draw.
Screenshot label_screenshot(std::string png, std::span<const LlmAxNode> nodes,
                            const ScreenshotView& view);

}  // namespace quovix
