#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/file.h"
#include "base/result.h"
#include "base/time.h"
#include "request/connection_string.h"

namespace quovix {

/// Ends a frame, and a reply.
inline constexpr std::string_view kFrameEnd = "<<END>>";

/// Notes which descriptors the process was started with; only those can lead to an agent.
/// Call first in `main`, before anything is opened.
void record_inherited_descriptors();

/// The link to an external agent. It carries one exchange at a time, whoever asks.
class StdioTransport {
 public:
  /// The one transport of these endpoints, opened on first use and kept until the process ends.
  static Result<StdioTransport*> shared(const StdioEndpoints& endpoints,
                                        const std::stop_token& stop);

  /// Writes `frame` and reads the reply, all within `timeout`. Zero means no limit.
  Result<std::string> exchange(std::string_view frame, std::chrono::seconds timeout,
                               const std::stop_token& stop);

 private:
  struct Wait;

  Result<> take_turn(const std::stop_token& stop);
  void end_turn();
  Result<> open(const StdioEndpoints& endpoints, const std::stop_token& stop);
  Result<> write(std::string_view frame, const Wait& wait);
  Result<std::string> read_reply(const Wait& wait);
  Result<std::string> read_line(const Wait& wait);
  Result<bool> read_more();
  void discard_input();

  std::mutex mutex_;
  std::condition_variable_any turn_ended_;
  bool busy_ = false;

  // These belong to whoever has the turn.
  UniqueFd writer_;
  UniqueFd reader_;
  std::string input_;
  bool abandoned_ = false;  ///< The last frame's reply was not read, and may have come since.
};

}  // namespace quovix
