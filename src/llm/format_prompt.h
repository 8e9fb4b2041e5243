#pragma once

#include <string>

#include "llm/llm_format.h"

namespace quovix {

/// The text that asks a model to format the page, of which it is shown the prompt's nodes.
Result<std::string> build_format_prompt(const LlmFormatPrompt& prompt, bool screenshot_annotated);

}  // namespace quovix
