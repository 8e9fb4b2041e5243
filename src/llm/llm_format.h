#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accessibility/llm_ax_tree.h"
#include "base/result.h"
#include "llm/answer_validation.h"
#include "llm/model_link.h"
#include "request/connection_string.h"

namespace quovix {

/// The page, and what is to be made of it.
struct LlmFormatPrompt {
  AnswerRequirements requirements;
  PromptNodes nodes;
  std::optional<std::string> navigation_context;
  std::optional<std::string> screenshot;  ///< A PNG.
  ScreenshotView view;
  bool screenshot_labels = false;
};

/// Makes the `llm_text` and `llm_json` outputs. One formatter can serve several threads at once.
class LlmFormatter {
 public:
  virtual ~LlmFormatter() = default;

  /// The validated answer. Blocks for one exchange; an invalid answer is not asked for again.
  virtual Result<std::string> format(const LlmFormatPrompt& prompt,
                                     const LlmContext& context) const = 0;

  /// Whether a screenshot is worth taking.
  virtual bool supports_vision() const = 0;
};

struct LlmFormatterInitError {
  enum class Kind { Invalid, RejectedOptions };

  Kind kind;
  std::string message;
};

Result<std::shared_ptr<const LlmFormatter>, LlmFormatterInitError> create_llm_formatter(
    const ConnectionString& connection);

}  // namespace quovix
