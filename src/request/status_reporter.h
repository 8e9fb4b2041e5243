#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "base/file.h"

namespace quovix {

/// Shows what a one-shot run is doing: one overwritten line on a terminal, and otherwise one line
/// per update. A failed write loses that update and nothing else.
class StatusReporter {
 public:
  /// Null when there is nowhere to report: in the server modes, when the status file cannot be
  /// created, and, without a status file, when quiet or when standard error is no terminal.
  static std::unique_ptr<StatusReporter> from_args(const std::optional<fs::path>& status_file,
                                                   bool quiet, bool server_mode);

  explicit StatusReporter(UniqueFd output);
  StatusReporter(const StatusReporter&) = delete;
  StatusReporter& operator=(const StatusReporter&) = delete;
  /// Leaves the terminal's line empty for whatever is printed next.
  ~StatusReporter();

  void set(std::string_view status);

 private:
  UniqueFd output_;
  bool overwrite_;
  bool line_shown_ = false;
};

}  // namespace quovix
