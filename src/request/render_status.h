#pragma once

#include <string>
#include <utility>
#include <variant>

#include "request/argument_error.h"
#include "request/encoder_error.h"
#include "request/environment_error.h"
#include "request/load_error.h"

namespace quovix {

/// How a request, or a whole run, ended.
struct RenderStatus {
  /// The numbers are the exit codes of a one-shot run.
  enum Kind {
    Successful = 0,
    Unknown = 1,
    Timeout = 2,
    InvalidArguments = 3,
    ShutdownRequested = 4,
    EnvironmentSetupFailed = 5,
    EncodingFailed = 6,
    LoadError = 7,
    RobotsDisallowed = 8,
    NavigationFailed = 9,
    AuxiliaryWriteFailed = 11,
    OutputStreamFailed = 12,
    CaptureSpillFailed = 13,
  };

  /// `text` is the refused URL for `RobotsDisallowed`, and otherwise the reason, if any.
  RenderStatus(Kind kind = Successful, std::string text = {})
      : kind(kind), detail(std::move(text)) {}
  RenderStatus(ArgumentError error) : kind(InvalidArguments), detail(std::move(error)) {}
  RenderStatus(EnvironmentError error) : kind(EnvironmentSetupFailed), detail(std::move(error)) {}
  RenderStatus(EnvironmentError::Kind error) : RenderStatus(EnvironmentError(error)) {}
  RenderStatus(EncoderError error) : kind(EncodingFailed), detail(error) {}
  RenderStatus(quovix::LoadError error) : kind(LoadError), detail(std::move(error)) {}

  bool is_failure() const { return kind != Successful; }
  int exit_code() const { return kind; }
  /// The message of `detail` alone.
  std::string detail_text() const;

  Kind kind;
  std::variant<std::string, ArgumentError, EnvironmentError, EncoderError, quovix::LoadError>
      detail;
  /// What led to it, where that says more than the message. Only the lines that end a run
  /// show it: a server's or a tool's answer keeps the message alone, as its callers expect.
  std::string cause;
};

/// `status`, with what led to it.
RenderStatus caused_by(RenderStatus status, std::string cause);

/// An output file that could not be opened or written, for the system's `reason`.
RenderStatus unwritable_output(std::string reason);

std::string to_string(const RenderStatus& status);

/// The message, followed by the cause when there is one.
std::string with_cause(const RenderStatus& status);

/// Writes the message of a failure to standard error, and gives the exit code.
int report_exit(const RenderStatus& status);

}  // namespace quovix
