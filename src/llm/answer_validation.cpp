/*
 * Decides whether a model's answer meets the caller's requirements and returns the text to
 * deliver. validate_output sends the answer to the matcher for choices if there are any, to the
 * JSON matcher if there is another expectation or the format is JSON, and otherwise lets it
 * through. Both matchers try the answer as it stands first and attempt a repair only in loose
 * mode, with a warning when it succeeds. describe_extraction_intent puts the same requirements
 * into words.
 */
#include "llm/answer_validation.h"

#include <algorithm>
#include <vector>

#include "base/json.h"
#include "base/log.h"
#include "base/text.h"
#include "json_schema/validator.h"
#include "request/render_request.h"

namespace quovix {
namespace {

constexpr std::string_view kFence = "```";
constexpr auto kNotFound = std::string_view::npos;

/// Character by character, so that a letter's lower case does not depend on its neighbours.
std::string normalize_for_comparison(std::string_view text) {
  std::string form;
  while (!text.empty()) {
    // Taken before pop_char shortens `text`. White space is dropped everywhere, so "New York" and
    // "newyork" get the same form.
    const std::string_view character = take_chars(text, 1);
    if (!is_white_space(pop_char(text))) form += to_lower(character);
  }
  return form;
}

/// Whether `choice` occurs in `answer` other than within a longer choice, as "valid" does within
/// "invalid".
bool occurs_by_itself(std::string_view answer, std::string_view choice,
                      const std::vector<std::string>& choices, const std::stop_token& stop) {
  // For each position, the farthest end of a longer choice that begins there or before.
  std::vector<size_t> covered_to(answer.size() + 1);
  // In "itisinvalid" the longer "invalid" covers 4 to 11. The running maximum below carries that
  // end on to position 6, where "valid" begins and also ends at 11, so that occurrence does not
  // count.
  for (const std::string& longer : choices) {
    if (stop.stop_requested()) return false;
    // Choices of equal length cover nothing, which also keeps `choice` from covering itself.
    if (longer.size() <= choice.size()) continue;
    // Moving on by one position finds overlapping occurrences as well.
    for (size_t at = answer.find(longer); at != kNotFound; at = answer.find(longer, at + 1))
      covered_to[at] = std::max(covered_to[at], at + longer.size());
  }
  for (size_t i = 1; i < covered_to.size(); ++i)
    covered_to[i] = std::max(covered_to[i], covered_to[i - 1]);

  // One occurrence that sticks out of the cover is enough, even if others lie within longer
  // choices.
  for (size_t at = answer.find(choice); at != kNotFound; at = answer.find(choice, at + 1))
    if (choice.empty() || covered_to[at] < at + choice.size()) return true;
  return false;
}

Result<std::string> match_choice(std::string_view answer, const TextMatches& expected,
                                 ExpectationMatchMode mode, std::string_view model,
                                 const std::stop_token& stop) {
  const std::string form = normalize_for_comparison(answer);
  std::vector<std::string> forms;
  for (const auto& choice : expected.choices) forms.push_back(normalize_for_comparison(choice));
  // Here the answer keeps its own case and spacing, whereas a loose match returns the choice as
  // the caller wrote it.
  if (std::ranges::find(forms, form) != forms.end()) return std::string(answer);

  // The order of the choices decides, not their order in the answer: the first that occurs by
  // itself wins.
  for (size_t i = 0; mode == ExpectationMatchMode::Loose && i < forms.size(); ++i) {
    // Leads to the refusal below, so a stop never accepts an answer.
    if (stop.stop_requested()) break;
    // The plain search comes first because occurs_by_itself goes through all the choices.
    if (!form.contains(forms[i]) || !occurs_by_itself(form, forms[i], forms, stop)) continue;
    log::warn(
        "{} model returned '{}' which contains expected value '{}'. Coercing output to matched "
        "value. This model has loose expectation matching.",
        model, answer, expected.choices[i]);
    return expected.choices[i];
  }
  return fail("Output '{}' did not match any expected value: {}", answer,
              quoted_choices(expected, '\''));
}

std::optional<std::string_view> extract_json_from_fences(std::string_view text) {
  // Text before the first fence is skipped. From "Here: ```json\n{}\n```" the steps leave
  // "json\n{}\n```", then "{}\n```", then "{}". The result is a view into `text` and must not
  // outlive it.
  const auto parts = split_once(trim(text), kFence);
  if (!parts) return std::nullopt;
  // The rest of the fence's line names the language.
  const auto lines = split_once(parts->second, "\n");
  // Without a line break there is no language line to drop, and all that follows the fence is
  // content.
  const std::string_view content = lines ? lines->second : parts->second;
  // If the closing fence is missing, find gives npos and substr takes everything to the end.
  return trim(content.substr(0, content.find(kFence)));
}

Result<> check_schema(const Json& value, const Json& schema, const std::stop_token& stop) {
  const auto validator = json_schema::Validator::compile(schema);
  // Kept apart from the failure below so that a faulty schema is not blamed on the answer.
  if (!validator) return fail("Invalid JSON schema: {}", validator.error());
  const auto errors = validator->validate(value, stop);
  if (!errors.empty()) return fail("JSON schema validation failed: {}", join(errors, "; "));
  return {};
}

Result<std::string> match_json(std::string_view answer, const JsonSchema* expected,
                               ExpectationMatchMode mode, std::string_view model,
                               const std::stop_token& stop) {
  auto value = parse_json(answer);
  // Fences are looked for only when the whole answer fails to parse, so valid JSON with a fence
  // inside a string stays whole.
  const auto fenced = !value && mode == ExpectationMatchMode::Loose
                          ? extract_json_from_fences(answer)
                          : std::nullopt;
  if (fenced) value = parse_json(*fenced);
  // After a failed repair the error is that of the fenced content, but the message still quotes
  // the full answer.
  if (!value) return fail("Output is not valid JSON: {}\n{}", value.error(), answer);
  if (fenced) {
    log::warn(
        "{} model returned JSON wrapped in code fences. Extracting JSON content. This model has "
        "loose expectation matching.",
        model);
  }
  // Without a schema any well-formed JSON passes.
  if (expected != nullptr) QUOVIX_TRY(check_schema(*value, *expected->schema, stop));
  // The model's own text is returned and not `value` printed anew, so its spelling and layout
  // stay.
  return std::string(fenced.value_or(answer));
}

}  // namespace

std::optional<AnswerRequirements> AnswerRequirements::of(const RenderRequest& request) {
  const bool is_json = request.output_type == OutputType::LlmJson;
  if (!is_json && request.output_type != OutputType::LlmText) return std::nullopt;
  return AnswerRequirements{is_json ? LlmFormatType::Json : LlmFormatType::Text,
                            request.llm_format_prompt, request.llm_format_expectations};
}

Result<std::string> validate_output(std::string_view answer, const AnswerRequirements& requirements,
                                    ExpectationMatchMode mode, std::string_view model,
                                    const std::stop_token& stop) {
  // Plain text without an expectation keeps this initial success, even when it is empty.
  Result<std::string> output = std::string(answer);
  if (const auto* choices = requirements.expected<TextMatches>()) {
    output = match_choice(answer, *choices, mode, model, stop);
  } else if (requirements.expectation || requirements.format_type == LlmFormatType::Json) {
    // The schema is null when only the format asks for JSON; match_json then checks the syntax
    // alone.
    output = match_json(answer, requirements.expected<JsonSchema>(), mode, model, stop);
  }
  if (!output) return fail("LLM output validation failed: {}", output.error());
  return output;
}

std::optional<std::string> describe_extraction_intent(const AnswerRequirements& requirements) {
  std::vector<std::string> parts;
  // Blank instructions count as none.
  if (const auto& text = requirements.user_instructions; text && !trim(*text).empty())
    parts.emplace_back(trim(*text));
  if (const auto* texts = requirements.expected<TextMatches>(); texts && !texts->choices.empty())
    parts.push_back("the answer should be one of: " + quoted_choices(*texts, '"'));
  if (requirements.expected<JsonSchema>() != nullptr)
    parts.emplace_back("the result will be extracted as structured JSON matching a schema");

  if (!parts.empty()) return join(parts, "; ");
  // Reached only when nothing specific was asked. Instructions "Find it" with the choices yes and
  // no would have given: Find it; the answer should be one of: "yes", "no".
  if (requirements.format_type == LlmFormatType::Text) return std::nullopt;
  return "structured JSON will be extracted from the final page";
}

std::string quoted_choices(const TextMatches& expected, char quote) {
  std::vector<std::string> quoted;
  for (const std::string& choice : expected.choices) quoted.push_back(quote + choice + quote);
  return join(quoted, ", ");
}

}  // namespace quovix
