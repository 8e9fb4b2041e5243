#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/file.h"
#include "base/result.h"
#include "base/time.h"
#include "llm/chat_client.h"

namespace quovix {

struct Screenshot {
  std::string png;
  bool annotated = false;  ///< It carries element labels.
};

/// What a model is asked, and how the debug log files it.
struct Question {
  std::string_view component;
  std::string_view operation;
  std::string config;  ///< One line about the connection and the task. Holds no secret.
  std::string prompt;
  const Screenshot* screenshot = nullptr;
};

/// The `--debug-llm` file. Safe on any thread. A failed write never disturbs the work.
class LlmDebugLogger {
 public:
  /// Appends to `path`.
  static Result<std::shared_ptr<LlmDebugLogger>> open(const fs::path& path);

  LlmDebugLogger(fs::path path, UniqueFd file) : path_(std::move(path)), file_(std::move(file)) {}

  void log(const Question& question, const Result<ChatResult>& answer, Duration elapsed);

  /// Saves the question's screenshot beside the log, under a number of its own.
  void log_screenshot(const Question& question);

 private:
  fs::path path_;
  UniqueFd file_;
  std::mutex mutex_;
  std::atomic<uint64_t> screenshot_count_ = 0;
};

}  // namespace quovix
