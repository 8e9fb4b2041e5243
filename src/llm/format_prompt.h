#pragma once

#include <span>
#include <string>

#include "llm/llm_format.h"

namespace quovix {

/// The text that asks a model to format the page, of which it is shown `nodes`.
Result<std::string> build_format_prompt(const LlmFormatPrompt& prompt,
                                        std::span<const LlmAxNode> nodes,
                                        bool screenshot_annotated);

}  // namespace quovix
