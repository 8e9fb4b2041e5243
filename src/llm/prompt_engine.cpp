/*
 * Renders the prompts for the models from Jinja templates that are built into the program.
 * `render_prompt` uses the value of a `TemplateName` as an index into `kTemplates` and hands the
 * name found there to one environment that its calls share. That environment is compiled on the
 * first call, together with two filters that templates can apply to page labels and rationales.
 * Afterwards it is only read.
 */
#include "llm/prompt_engine.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "base/log.h"
#include "base/text.h"
#include "llm/jinja.h"
#include "llm/templates/llm_format/format_prompt.jinja.h"
#include "llm/templates/llm_format/instruction_suffix.jinja.h"
#include "llm/templates/navigator/form_fill_request.jinja.h"
#include "llm/templates/navigator/select_action.jinja.h"
#include "llm/templates/navigator/select_attach.jinja.h"
#include "llm/templates/navigator/select_element.jinja.h"
#include "llm/templates/navigator/select_fill.jinja.h"
#include "llm/templates/navigator/select_form.jinja.h"
#include "llm/templates/navigator/select_option.jinja.h"
#include "llm/templates/navigator/system_prompt.jinja.h"

namespace quovix {
namespace {

constexpr size_t kLongestRationale = 100;

// The order must match `TemplateName`, because the enum value is the index: `SelectFill` is 3 and
// has to find the fourth entry. An enumerator added without its entry here would shift the lookup
// or run past the end.
constexpr PromptTemplate kTemplates[] = {
    {"navigator/system_prompt", embedded::system_prompt_jinja},
    {"navigator/select_action", embedded::select_action_jinja},
    {"navigator/select_element", embedded::select_element_jinja},
    {"navigator/select_fill", embedded::select_fill_jinja},
    {"navigator/select_attach", embedded::select_attach_jinja},
    {"navigator/select_option", embedded::select_option_jinja},
    {"navigator/select_form", embedded::select_form_jinja},
    {"navigator/form_fill_request", embedded::form_fill_request_jinja},
    {"llm_format/format_prompt", embedded::format_prompt_jinja},
    {"llm_format/instruction_suffix", embedded::instruction_suffix_jinja},
};

/// Keeps an element on one line of the prompt.
std::string sanitize_label(std::string_view label) {
  std::string line(label);
  // Each character is replaced by one space, so a carriage return with a line feed leaves two.
  std::ranges::replace_if(line, [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
  return line;
}

JinjaEnvironment compile_templates() {
  JinjaEnvironment environment;
  environment.add_filter("sanitize_label", sanitize_label);
  environment.add_filter("truncate_rationale", truncate_rationale);
  for (const auto& [name, source] : kTemplates) {
    if (const auto added = environment.add_template(std::string(name), source); !added) {
      log::error("failed to initialize global prompt template engine: {}", added.error());
      std::abort();
    }
  }
  return environment;
}

}  // namespace

std::span<const PromptTemplate> prompt_templates() { return kTemplates; }

Result<std::string> render_prompt(TemplateName name, const Json& context) {
  // A static local is initialized once even if several threads arrive together; the others wait
  // for it.
  static const JinjaEnvironment kEnvironment = compile_templates();
  auto prompt = kEnvironment.render(kTemplates[std::to_underlying(name)].name, context);
  if (!prompt) return fail("Template render error: {}", prompt.error());
  return prompt;
}

std::string truncate_rationale(std::string_view rationale) {
  const auto lines = split_lines(rationale);
  // `front()` would be undefined if there were no lines.
  return lines.empty() ? "" : ellipsize(lines.front(), kLongestRationale);
}

}  // namespace quovix
