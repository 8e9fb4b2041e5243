/*
 * Turns the outcome of a run into text and an exit code. The message comes from a status's kind
 * and, for the kinds that carry one, the text of its detail. `with_cause` appends the cause, and
 * `report_exit` prints that form, while `to_string` leaves the cause out.
 */
#include "request/render_status.h"

#include <iostream>

namespace quovix {

std::string RenderStatus::detail_text() const {
  // Formats whichever alternative is held, so a new alternative of `detail` needs an fmt
  // formatter.
  return std::visit([](const auto& value) { return fmt::format("{}", value); }, detail);
}

RenderStatus caused_by(RenderStatus status, std::string cause) {
  status.cause = std::move(cause);
  return status;
}

RenderStatus unwritable_output(std::string reason) {
  // The encoder error converts to a status of kind `EncodingFailed`, so the exit code is 6.
  return caused_by(EncoderError::CouldNotOpenOutputFile, std::move(reason));
}

namespace {

std::string message_of(const RenderStatus& status) {
  using enum RenderStatus::Kind;
  const auto detail = status.detail_text();
  // There is no default: a new kind needs its own case, since leaving the switch reaches
  // `std::unreachable`, which is undefined behaviour.
  switch (status.kind) {
    case Successful:
      return "Render succeeded";
    case Unknown:
      return "Unknown error";
    case Timeout:
      return "Process timed out";
    case InvalidArguments:
      return "Invalid arguments: " + detail;
    case ShutdownRequested:
      return "Shutdown requested";
    case EnvironmentSetupFailed:
      return "Environment setup failed: " + detail;
    case EncodingFailed:
      return "Encoding failed: " + detail;
    case LoadError:
      return "Load error: " + detail;
    case RobotsDisallowed:
      return "Access disallowed by robots.txt for " + detail;
    case NavigationFailed:
      return "Navigation failed: " + detail;
    case AuxiliaryWriteFailed:
      return "Auxiliary output write failed: " + detail;
    case OutputStreamFailed:
      return "Failed to stream output to stdout: " + detail;
    case CaptureSpillFailed:
      return "Failed to spill captured resource to disk: " + detail;
  }
  std::unreachable();
}

}  // namespace

std::string to_string(const RenderStatus& status) { return message_of(status); }

std::string with_cause(const RenderStatus& status) {
  auto message = message_of(status);
  if (!status.cause.empty()) message += ": " + status.cause;
  return message;
}

int report_exit(const RenderStatus& status) {
  // A success prints nothing and gives 0.
  if (status.is_failure()) std::cerr << with_cause(status) + "\n";
  return status.exit_code();
}

}  // namespace quovix
