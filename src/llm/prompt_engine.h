#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/json_fwd.h"
#include "base/result.h"

namespace quovix {

enum class TemplateName {
  SystemPrompt,
  SelectAction,
  SelectElement,
  SelectFill,
  SelectAttach,
  SelectOption,
  SelectForm,
  FormFillRequest,
  FormatPrompt,
  InstructionSuffix,
};

struct PromptTemplate {
  std::string_view name;
  std::string_view source;
};

/// Everything that models are ever told, in the order of `TemplateName`.
std::span<const PromptTemplate> prompt_templates();

/// Safe on any thread. The templates are part of the program, so one that does not compile ends
/// it; a render that fails gives "Template render error: " and the reason.
Result<std::string> render_prompt(TemplateName name, const Json& context);

/// The first line of a rationale, cut to 100 characters. Also the filter of that name.
std::string truncate_rationale(std::string_view rationale);

}  // namespace quovix
