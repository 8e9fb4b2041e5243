/*
 * Writes progress to a status file or to standard error, and picks the style from whether the
 * target is a terminal.
 */
#include "request/status_reporter.h"

#include <fcntl.h>
#include <unistd.h>

#include <tuple>

#include "base/log.h"

namespace quovix {

std::unique_ptr<StatusReporter> StatusReporter::from_args(
    const std::optional<fs::path>& status_file, bool quiet, bool server_mode) {
  if (server_mode) return nullptr;
  if (!status_file) {
    if (quiet || isatty(STDERR_FILENO) == 0) return nullptr;
    // Duplicates the descriptor, so that the reporter owns one of its own and standard error
    // outlives it.
    return std::make_unique<StatusReporter>(UniqueFd(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)));
  }
  auto file = open_file(*status_file, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY);
  if (!file) {
    log::debug("status file {} unavailable: {}", status_file->string(), file.error());
    return nullptr;
  }
  return std::make_unique<StatusReporter>(std::move(*file));
}

// `overwrite_` reads `output_`, so `output_` must stay declared first. A status file that is
// itself a terminal is overwritten too.
StatusReporter::StatusReporter(UniqueFd output)
    : output_(std::move(output)), overwrite_(isatty(output_.get()) != 0) {}

StatusReporter::~StatusReporter() {
  if (line_shown_) std::ignore = write_all(output_.get(), "\r\x1b[2K");
}

void StatusReporter::set(std::string_view status) {
  line_shown_ = overwrite_;
  // The erase sequence after the text removes the tail of a longer previous status.
  const auto line = overwrite_ ? fmt::format("\r{}\x1b[K", status) : fmt::format("{}\n", status);
  std::ignore = write_all(output_.get(), line);
}

}  // namespace quovix
