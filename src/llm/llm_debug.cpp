/*
 * Formats each exchange with a model as one block of text and appends it to an open log file; a
 * question's screenshot goes to a PNG file of its own, named after the log's path. A block is put
 * together before the mutex is taken, so the lock covers just the write. The results of both
 * writes are dropped, so callers learn nothing of a failure.
 */
#include "llm/llm_debug.h"

#include <fcntl.h>

#include <tuple>

#include "base/text.h"

namespace quovix {
namespace {

std::string tokens_text(const Result<ChatResult>& answer) {
  if (!answer || !answer->usage) return "n/a";
  const auto [prompt, completion, total] = *answer->usage;
  return fmt::format("{} prompt / {} completion / {} total", prompt, completion, total);
}

std::string_view vision_text(const Screenshot* screenshot) {
  if (screenshot == nullptr) return "no";
  return screenshot->annotated ? "yes (tagged)" : "yes";
}

}  // namespace

Result<std::shared_ptr<LlmDebugLogger>> LlmDebugLogger::open(const fs::path& path) {
  QUOVIX_TRY_ASSIGN(auto file, open_file(path, O_WRONLY | O_APPEND | O_CREAT));
  return std::make_shared<LlmDebugLogger>(path, std::move(file));
}

void LlmDebugLogger::log(const Question& question, const Result<ChatResult>& answer,
                         Duration elapsed) {
  const std::string rule = fmt::format("{:─<80}", "");
  const std::string lines[] = {
      fmt::format("{:═<80}", ""),
      fmt::format("[{}] {} | {}", format_rfc3339(SystemClock::now(), 3), question.component,
                  question.operation),
      fmt::format("Duration: {:.3f}s | Tokens: {} | Vision: {}", to_seconds(elapsed),
                  tokens_text(answer), vision_text(question.screenshot)),
      "Config: " + question.config,
      rule,
      "PROMPT:",
      question.prompt,
      rule,
      answer ? "RESPONSE:" : "ERROR:",
      answer ? answer->text.value_or("") : answer.error(),
  };
  const std::scoped_lock lock(mutex_);
  // Writing the whole block under one lock keeps the lines of two exchanges from mixing.
  std::ignore = write_all(file_.get(), join(lines, "\n") + '\n');
}

// The question must have a screenshot: the pointer is read without a check here, and
// ModelLink::ask tests it first.
void LlmDebugLogger::log_screenshot(const Question& question) {
  // The atomic counter numbers the files without the mutex; the first name ends in
  // ".0000.formatter.format.png" for a Formatter question.
  const auto path = fmt::format("{}.{:04}.{}.{}.png", path_, screenshot_count_++,
                                ascii_lower(question.component), question.operation);
  std::ignore = write_file(path, question.screenshot->png);
}

}  // namespace quovix
