/*
 * Turns a page prompt into a validated text or JSON answer, through one of two formatters that the
 * connection's protocol selects. The stub settles both of its answers when it is created and picks
 * one per call. The remote one keeps the connection with its defaults filled in, and on each call
 * prepares the screenshot, renders the prompt, opens a link, asks once and validates what comes
 * back. Neither changes its members in format, so calls can overlap.
 */
#include "llm/llm_format.h"

#include <cmath>

#include "base/json.h"
#include "base/log.h"
#include "base/number.h"
#include "base/text.h"
#include "llm/format_prompt.h"

namespace quovix {
namespace {

using Created = Result<std::shared_ptr<const LlmFormatter>, LlmFormatterInitError>;

/// An option's text as the number, boolean, array or object that it spells, else as a string.
Json typed_option(const std::string& text) {
  // Integers are tried before floating point, so that 42 stays an integer and only a text such as
  // 1.5 reaches the next step.
  if (const auto integer = parse_integer<int64_t>(text)) return *integer;
  // JSON has no infinity or NaN, so a text that parses to one of them goes on and ends up as a
  // string.
  if (const auto number = parse_double(text); number && std::isfinite(*number)) return *number;
  if (text == "true" || text == "false") return text == "true";
  if ((text.starts_with('[') && text.ends_with(']')) ||
      (text.starts_with('{') && text.ends_with('}'))) {
    // Brackets alone do not make it JSON: "[a]" fails to parse and is kept as a string.
    if (auto value = parse_json(text)) return with_sorted_keys(std::move(*value));
  }
  return text;
}

// An absent option gives an empty optional, not an error. One that spells another type is refused:
// "hello" comes back unchanged, while "42" is typed as a number and fails.
Result<std::optional<std::string>, LlmFormatterInitError> text_option(
    const ConnectionString& connection, std::string_view key) {
  auto text = connection.option<std::string>(key);
  if (!text || typed_option(*text).is_string()) return text;
  return std::unexpected(LlmFormatterInitError{LlmFormatterInitError::Kind::RejectedOptions,
                                               fmt::format("{} must be a string", key)});
}

/// Answers without a model: with fixed texts, or as the options `value` and `raw_response` say.
class StubLlmFormatter : public LlmFormatter {
 public:
  static Created create(const ConnectionString& connection) {
    auto stub = std::make_shared<StubLlmFormatter>();
    if (const auto text = connection.option<std::string>("value")) {
      const Json value = typed_option(*text);
      stub->json_response_ = dump_json_pretty(value);
      // With value=hi the JSON answer is the quoted string and the text answer the bare word. A
      // value of another type, such as 42, has no string form, so its JSON dump serves for both.
      stub->text_response_ = as_string(value).value_or(stub->json_response_);
    }
    QUOVIX_TRY_ASSIGN(const auto raw, text_option(connection, "raw_response"));
    // This comes after `value`, so raw_response wins when both are given, and it replaces both
    // answers as it stands.
    if (raw) stub->text_response_ = stub->json_response_ = *raw;
    return stub;
  }

  // The prepared answer still goes through validation, in Strict mode where the remote formatter
  // uses Loose, so even a stub can return an error when its text does not meet the requirements.
  Result<std::string> format(const LlmFormatPrompt& prompt,
                             const LlmContext& context) const override {
    const bool is_json = prompt.requirements.format_type == LlmFormatType::Json;
    return validate_output(is_json ? json_response_ : text_response_, prompt.requirements,
                           ExpectationMatchMode::Strict, "Stub", context.stop);
  }

  bool supports_vision() const override { return false; }

 private:
  std::string text_response_ = "This is a stub LLM text response.";
  std::string json_response_ =
      dump_json_pretty({{"description", "This is a stub LLM JSON response."},
                        {"elements", Json::array()},
                        {"title", "Stub Page"}});
};

class RemoteLlmFormatter : public LlmFormatter {
 public:
  static Created create(const ConnectionString& given) {
    auto remote = std::make_shared<RemoteLlmFormatter>();
    // The defaults are filled in before the model check, so that a model they supply counts as
    // given.
    const auto& connection = remote->connection_ =
        given.with_provider_defaults(ConnectionRole::Formatter);
    // A protocol that is not a network provider may go on without a model; the log line then shows
    // "(default)".
    if (is_network_provider(connection.protocol) && !connection.model()) {
      return std::unexpected(LlmFormatterInitError{
          LlmFormatterInitError::Kind::Invalid,
          "Missing model - specify the model with ?model= (e.g., openai://key@?model=gpt-4o)"});
    }
    log::debug("Created remote LLM formatter for {} with model: {}, vision: {}",
               connection.protocol, connection.model().value_or("(default)"),
               connection.supports_vision());
    QUOVIX_TRY_ASSIGN(remote->system_instructions_, text_option(connection, "system_instructions"));
    return remote;
  }

  Result<std::string> format(const LlmFormatPrompt& prompt,
                             const LlmContext& context) const override {
    const auto answer = ask(prompt, context);
    // Past this line the text can be read without a check, since ModelLink::ask turns an answer
    // without one into an error.
    if (!answer) return fail("LLM request failed: {}", answer.error());
    log::debug("Remote formatter received response response_len={}", answer->text->size());

    auto output = validate_output(*answer->text, prompt.requirements, ExpectationMatchMode::Loose,
                                  to_string(connection_.protocol), context.stop);
    // Only an answer that validation let through is tested for being blank; if validation has
    // already failed, its own error stands.
    if (output && trim(*answer->text).empty())
      output = fail("LLM request failed: Empty response from LLM");
    const auto limit = completion_limit(connection_);
    // A failure is put down to the token limit only when the limit and the usage are both known
    // and the limit was reached. With a limit of 1000, an invalid answer of 999 tokens keeps its
    // validation error, while one of 1000 gets the message below, which suggests 2000. A valid
    // output is returned even at the limit.
    if (output || !limit || !answer->usage || answer->usage->completion_tokens < *limit)
      return output;
    return fail(
        "LLM output truncated at the {}-token completion limit; raise it in the "
        "--llm-format-model connection string (e.g. ?max_tokens={})",
        *limit, saturating_add(*limit, *limit));
  }

  bool supports_vision() const override { return connection_.supports_vision(); }

 private:
  Result<ChatResult> ask(const LlmFormatPrompt& prompt, const LlmContext& context) const {
    std::optional<Screenshot> screenshot;
    if (prompt.screenshot && supports_vision()) {
      screenshot = prompt.screenshot_labels
                       ? label_screenshot(*prompt.screenshot, prompt.nodes.placed(), prompt.view)
                       : Screenshot{*prompt.screenshot};
    }
    // The prompt is told of labels only if they were really drawn, because label_screenshot can
    // hand back the plain picture.
    auto text = build_format_prompt(prompt, screenshot && screenshot->annotated);
    if (!text) return fail("Failed to render prompt: {}", text.error());
    // The question points into the local screenshot, which therefore has to live until link.ask
    // returns.
    const Question question{
        .component = "Formatter",
        .operation = "format",
        .config = describe(prompt.requirements),
        .prompt = std::move(*text),
        .screenshot = screenshot ? &*screenshot : nullptr,
    };
    log::debug("Remote formatter executing request prompt_len={} has_image={}",
               question.prompt.size(), screenshot.has_value());
    // The link is opened last, so a prompt that fails to render starts no client.
    QUOVIX_TRY_ASSIGN(auto link, ModelLink::open(connection_, system_instructions_, context));
    return link.ask(question);
  }

  // The connection goes in redacted because this line is written to the debug log.
  std::string describe(const AnswerRequirements& requirements) const {
    return fmt::format(
        "{} | Format: {} | Instructions: {} | Expectations: {}", connection_.redacted(),
        requirements.format_type == LlmFormatType::Json ? "Json" : "Text",
        requirements.user_instructions.value_or("(none)"), requirements.expectation ? "yes" : "no");
  }

  ConnectionString connection_;
  std::optional<std::string> system_instructions_;
};

}  // namespace

Created create_llm_formatter(const ConnectionString& connection) {
  return connection.protocol == LlmProvider::Stub ? StubLlmFormatter::create(connection)
                                                  : RemoteLlmFormatter::create(connection);
}

}  // namespace quovix
