/*
 * Builds the text of the format prompt by collecting its inputs in a JSON context and rendering a
 * template with it. Some keys are present in any case, with null for what is absent. The expected
 * answer adds its own: choices for text matches, or a schema and a sketch of an instance for JSON.
 * Without either, `expectation_type` is not set.
 */
#include "llm/format_prompt.h"

#include "base/json.h"
#include "base/text.h"
#include "llm/prompt_engine.h"

namespace quovix {
namespace {

constexpr std::pair<std::string_view, std::string_view> kPlaceholders[] = {
    {"string", "<string>"},      {"number", "<number>"}, {"integer", "<number>"},
    {"boolean", "<true|false>"}, {"array", "[...]"},     {"object", "{...}"},
};

// A type outside the table, such as "null", gives "<value>".
std::string_view placeholder_for(const Json& property) {
  for (const auto& [type, placeholder] : kPlaceholders)
    if (string_member(property, "type") == type) return placeholder;
  return "<value>";
}

/// A sketch of an instance. Small models that are shown a schema tend to answer with a schema.
std::optional<std::string> json_schema_instance_shape(const Json& schema) {
  const Json& properties = member(schema, "properties");
  if (!properties.is_object() || properties.empty()) return std::nullopt;
  // Goes one level deep: a nested object shows as {...}. An integer `age` and a string `name` give
  // {"age": <number>, "name": <string>}.
  std::vector<std::string> parts;
  for (const auto& [key, property] : properties.items())
    parts.push_back(fmt::format("\"{}\": {}", key, placeholder_for(property)));
  return "{" + join(parts, ", ") + "}";
}

}  // namespace

Result<std::string> build_format_prompt(const LlmFormatPrompt& prompt, bool screenshot_annotated) {
  const AnswerRequirements& requirements = prompt.requirements;
  Json context{
      {"user_instructions", json_or_null(requirements.user_instructions)},
      {"ax_tree_rendered", prompt.nodes.text()},
      {"format_type", requirements.format_type == LlmFormatType::Json ? "json" : "text"},
      {"navigation_context", json_or_null(prompt.navigation_context)},
      {"screenshot_annotated", screenshot_annotated},
  };
  if (const auto* texts = requirements.expected<TextMatches>()) {
    context["expectation_type"] = "text_matches";
    context["choices"] = quoted_choices(*texts, '`');
  } else if (const auto* expected = requirements.expected<JsonSchema>()) {
    // Sorted before both uses, so the printed schema and the sketch list their members in the same
    // order.
    const Json schema = with_sorted_keys(*expected->schema);
    context["expectation_type"] = "json_schema";
    context["schema"] = dump_json_pretty(schema);
    context["schema_shape"] = json_or_null(json_schema_instance_shape(schema));
  }
  return render_prompt(TemplateName::FormatPrompt, context);
}

}  // namespace quovix
