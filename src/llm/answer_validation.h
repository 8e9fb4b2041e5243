#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/result.h"
#include "request/llm_expectation.h"

namespace quovix {

struct RenderRequest;

enum class LlmFormatType { Text, Json };

/// `Loose` repairs two habits of models: JSON in a code fence, and a choice within a sentence.
enum class ExpectationMatchMode { Strict, Loose };

/// What the caller asked of the answer.
struct AnswerRequirements {
  /// Absent unless the output is `llm_text` or `llm_json`.
  static std::optional<AnswerRequirements> of(const RenderRequest& request);

  /// The expectation, when it is of this kind.
  template <class Kind>
  const Kind* expected() const {
    return expectation ? std::get_if<Kind>(&*expectation) : nullptr;
  }

  LlmFormatType format_type = LlmFormatType::Text;
  std::optional<std::string> user_instructions;
  std::optional<LlmExpectation> expectation;
};

/// The text to deliver for `answer`, or why it is refused. An expectation decides before the
/// format does. `model` is for warnings. An answer that is still being judged at `stop` is refused.
Result<std::string> validate_output(std::string_view answer, const AnswerRequirements& requirements,
                                    ExpectationMatchMode mode, std::string_view model,
                                    const std::stop_token& stop = {});

/// Tells a navigator what will be extracted from the page that it ends on.
std::optional<std::string> describe_extraction_intent(const AnswerRequirements& requirements);

/// The choices, each between two `quote`s, separated by commas.
std::string quoted_choices(const TextMatches& expected, char quote);

}  // namespace quovix
