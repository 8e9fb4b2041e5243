/*
 * Carries frames to an external agent and its replies back, over inherited descriptors or over
 * paths such as named pipes. `shared` finds or opens the transport for a pair of endpoints, and
 * `exchange` then takes the turn, writes the frame and reads lines until the reply ends. Both hold
 * the turn while they touch the descriptors and the input buffer, so these need no lock of their
 * own. Waiting is done in short steps, so that a stop request or the deadline is noticed soon.
 */
#include "llm/stdio_transport.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <set>

#include "base/json.h"
#include "base/number.h"
#include "base/text.h"
#include "base/thread.h"
#include "base/utility.h"

namespace quovix {
namespace {

constexpr auto kStopCheckInterval = 20ms;
constexpr size_t kMaxReplyBytes = size_t{16} * 1024 * 1024;
constexpr std::string_view kCancelled = "stdio exchange cancelled";

// Empty until `record_inherited_descriptors` has run, and until then `duplicate_inherited` refuses
// every number with `EBADF`.
std::set<int>& inherited_descriptors() {
  static std::set<int> descriptors;
  return descriptors;
}

Result<UniqueFd> duplicate_inherited(int number) {
  if (!inherited_descriptors().contains(number))
    return fail("dup of fd {} failed: {}", number, os_error(EBADF));
  // The copy can be closed without closing the original. It shares the original's status flags, so
  // setting `O_NONBLOCK` here would change it for every holder of that descriptor.
  UniqueFd copy(::fcntl(number, F_DUPFD_CLOEXEC, 0));
  if (!copy) return fail("dup of fd {} failed: {}", number, os_error());
  return copy;
}

/// A blocking open of a named pipe could not be cancelled, so the agent is polled for instead.
Result<UniqueFd> open_end(const StdioEnd& end, std::string_view direction, int flags,
                          const std::stop_token& stop) {
  if (const int* number = std::get_if<int>(&end)) return duplicate_inherited(*number);
  const auto& path = std::get<fs::path>(end);
  while (true) {
    UniqueFd file(::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666));
    if (file) return file;
    // Saved at once, because the `is_fifo` call below may overwrite `errno`.
    const int error = errno;
    std::error_code ignored;
    // `ENXIO` is what a nonblocking open for writing gives while a pipe has no reader. A
    // nonblocking open for reading succeeds without a writer, so only the write end waits here.
    if (error != ENXIO || !fs::is_fifo(path, ignored)) {
      return fail("cannot open stdio {} path {}: {}", direction, json_quote(path.native()),
                  os_error(error));
    }
    if (!sleep_blocking(kStopCheckInterval, stop)) return fail(kCancelled);
  }
}

Result<bool> is_ready(int descriptor, short events, std::chrono::milliseconds patience) {
  pollfd entry{descriptor, events, 0};
  const int count = ::poll(&entry, 1, static_cast<int>(patience.count()));
  // An interrupted poll counts as not ready, and the caller tries again. A hang-up or an error on
  // the descriptor counts as ready, so that the read or write that follows reports it.
  if (count < 0 && errno != EINTR) return fail("stdio poll failed: {}", os_error());
  return count > 0;
}

}  // namespace

void record_inherited_descriptors() {
  auto& descriptors = inherited_descriptors();
  // The standard three are entered by hand in case the listing cannot be read. If one of them was
  // closed at the start, the last step drops it.
  descriptors = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ignored))
    if (const auto number = parse_integer<int>(entry.path().filename().native()))
      descriptors.insert(*number);
  // The listing held a descriptor of its own.
  std::erase_if(descriptors, [](int number) { return ::fcntl(number, F_GETFD) < 0; });
}

// The limits of one exchange. The deadline is fixed when the object is made, so writing and
// reading draw on the same time: with 60 s, a write that takes 50 leaves 10 for the reply.
struct StdioTransport::Wait {
  Result<> until_ready(int descriptor, short events) const {
    while (!stop.stop_requested()) {
      if (Clock::now() >= deadline)
        return fail("stdio agent did not reply within {}s", timeout.count());
      QUOVIX_TRY_ASSIGN(const bool ready, is_ready(descriptor, events, kStopCheckInterval));
      if (ready) return {};
    }
    return fail(kCancelled);
  }

  std::chrono::seconds timeout;
  const std::stop_token& stop;
  // Must stay below `timeout`, since members are initialized in the order of their declaration.
  Instant deadline = timeout == 0s ? kNever : deadline_after(timeout);
};

Result<StdioTransport*> StdioTransport::shared(const StdioEndpoints& endpoints,
                                               const std::stop_token& stop) {
  static std::mutex registry_mutex;
  static std::map<StdioEndpoints, StdioTransport> registry;
  // Held for the lookup only, so that a slow open does not hold up callers with other endpoints.
  // References into a `std::map` stay valid when entries are added.
  std::unique_lock lock(registry_mutex);
  StdioTransport& transport = registry[endpoints];
  lock.unlock();

  QUOVIX_TRY(transport.take_turn(stop));
  const ScopeExit turn([&] { transport.end_turn(); });
  // `open` sets `reader_` last, so a set reader means that both ends are open. If opening fails
  // halfway, the next caller tries again.
  if (!transport.reader_) QUOVIX_TRY(transport.open(endpoints, stop));
  return &transport;
}

Result<std::string> StdioTransport::exchange(std::string_view frame, std::chrono::seconds timeout,
                                             const std::stop_token& stop) {
  QUOVIX_TRY(take_turn(stop));
  const ScopeExit turn([this] { end_turn(); });
  // Assumes the worst until the reply has been read in full. After a timeout, a cancellation or an
  // error the flag stays set, and the next exchange first drops what has arrived, so that it is
  // not taken for the new answer.
  if (std::exchange(abandoned_, true)) discard_input();

  const Wait wait{timeout, stop};
  QUOVIX_TRY(write(frame, wait));
  QUOVIX_TRY_ASSIGN(const std::string reply, read_reply(wait));
  // Cleared before the UTF-8 check, since a reply with bad encoding has still been read to its
  // end.
  abandoned_ = false;
  if (!is_valid_utf8(reply)) return fail("stdio read failed: stream did not contain valid UTF-8");
  return std::string(trim_end(reply));
}

Result<> StdioTransport::take_turn(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  // A flag with a condition variable is used because this wait can be stopped, whereas locking a
  // `std::mutex` cannot.
  if (!turn_ended_.wait(lock, stop, [this] { return !busy_; })) return fail(kCancelled);
  busy_ = true;
  return {};
}

void StdioTransport::end_turn() {
  const std::scoped_lock lock(mutex_);
  busy_ = false;
  turn_ended_.notify_all();
}

Result<> StdioTransport::open(const StdioEndpoints& endpoints, const std::stop_token& stop) {
  QUOVIX_TRY_ASSIGN(writer_,
                    open_end(endpoints.write, "write", O_WRONLY | O_APPEND | O_CREAT, stop));
  QUOVIX_TRY_ASSIGN(reader_, open_end(endpoints.read, "read", O_RDONLY, stop));
  return {};
}

Result<> StdioTransport::write(std::string_view frame, const Wait& wait) {
  while (!frame.empty()) {
    QUOVIX_TRY(wait.until_ready(writer_.get(), POLLOUT));
    // An inherited descriptor blocks, but a pipe that is ready takes this much at once.
    const auto written =
        ::write(writer_.get(), frame.data(), std::min<size_t>(frame.size(), PIPE_BUF));
    // After `EINTR` or `EAGAIN` nothing is removed from `frame`, and the loop waits for the
    // descriptor again.
    if (written < 0 && errno != EINTR && errno != EAGAIN)
      return fail("stdio write failed: {}", os_error());
    if (written > 0) frame.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

Result<std::string> StdioTransport::read_reply(const Wait& wait) {
  std::string reply;
  while (reply.size() <= kMaxReplyBytes) {
    QUOVIX_TRY_ASSIGN(const std::string line, read_line(wait));
    const std::string_view content = trim(line);
    // A reply ends at the marker, or at a blank line once it has some content. Blank lines before
    // that are skipped, so "\nhi\n\n" gives "hi\n". A marker that comes first gives an empty
    // reply.
    if (content == kFrameEnd || (content.empty() && !reply.empty())) return reply;
    if (!content.empty()) reply += line;
  }
  return fail("stdio read failed: the reply is too long");
}

// Returns the next line with its line feed, and leaves later bytes in `input_` for the next call.
// At the end of the stream, an unfinished line is returned as it is. If the agent writes "ok" and
// closes, the first call gives "ok" and the next one fails, so `read_reply` does not accept it as
// a reply.
Result<std::string> StdioTransport::read_line(const Wait& wait) {
  size_t end = input_.find('\n');
  // A line over the limit is handed back whole, which makes `read_reply` fail for length.
  while (end == std::string::npos && input_.size() <= kMaxReplyBytes) {
    const size_t searched = input_.size();
    QUOVIX_TRY(wait.until_ready(reader_.get(), POLLIN));
    QUOVIX_TRY_ASSIGN(const bool is_open, read_more());
    if (!is_open) break;
    // Only the new bytes are searched.
    end = input_.find('\n', searched);
  }
  if (input_.empty()) return fail("stdio agent closed the connection before terminating its reply");
  std::string line = input_.substr(0, end == std::string::npos ? end : end + 1);
  input_.erase(0, line.size());
  return line;
}

/// False at the end of the stream.
Result<bool> StdioTransport::read_more() {
  std::array<char, 8192> chunk;
  const auto count = ::read(reader_.get(), chunk.data(), chunk.size());
  if (count < 0 && errno != EINTR && errno != EAGAIN)
    return fail("stdio read failed: {}", os_error());
  if (count > 0) input_.append(chunk.data(), static_cast<size_t>(count));
  // Also true after `EINTR` or `EAGAIN`, when nothing was read but the stream is still open.
  return count != 0;
}

void StdioTransport::discard_input() {
  // A patience of zero takes what is already there without waiting for more. The size test ends
  // the loop even if the agent keeps writing.
  while (input_.size() <= kMaxReplyBytes && is_ready(reader_.get(), POLLIN, 0ms).value_or(false) &&
         read_more().value_or(false)) {
  }
  input_.clear();
}

}  // namespace quovix
