#include "pipeline/delivery.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <climits>

#include "base/json.h"
#include "base/log.h"
#include "base/thread.h"

namespace quovix {
namespace {

/// A write of at most PIPE_BUF bytes to a pipe that has room cannot block, so a reader that stalls
/// does not keep a signal from ending the run.
Result<> write_to_stdout(std::string_view bytes, const std::stop_token& stop) {
  while (!bytes.empty()) {
    if (wait_for_descriptor(STDOUT_FILENO, POLLOUT, stop) == 0) return fail("interrupted");
    auto piece = bytes.substr(0, PIPE_BUF);
    QUOVIX_TRY(write_all(STDOUT_FILENO, piece));
    bytes.remove_prefix(piece.size());
  }
  return {};
}

Result<> stream_payload_to_stdout(const fs::path& path, const std::stop_token& stop) {
  auto file = open_file(path, O_RDONLY);
  if (!file) return fail("could not open {}: {}", json_quote(path.native()), file.error());
  auto copied = read_chunks(file->get(), [&](auto chunk) { return write_to_stdout(chunk, stop); });
  if (!copied) return fail("could not write payload to stdout: {}", copied.error());
  return {};
}

}  // namespace

Task<Result<>> deliver_output(const ActiveRequest& active, Slots& standard_output) {
  const auto& request = active.request;
  if (!request.output_to_stdout) {
    log::info("Wrote {}, took {:.2f}ms", request.output_path, request.elapsed_time_msecs());
    if (!active.services.interactive) co_return kOk;
  }
  auto turn = co_await standard_output.acquire();
  co_return co_await on_thread("stdout", [&](std::stop_token stop) -> Result<> {
    if (request.output_to_stdout) return stream_payload_to_stdout(request.output_path, stop);
    // The output is safe in its file, so a path that cannot be shown is no failure.
    const char* erase_status_line = isatty(STDOUT_FILENO) ? "\r\x1b[2K" : "";
    std::ignore =
        write_to_stdout(fmt::format("{}{}\n", erase_status_line, request.output_path), stop);
    return {};
  });
}

bool is_standard_output_closed() {
  pollfd output{.fd = STDOUT_FILENO, .events = POLLOUT};
  return poll(&output, 1, 0) > 0 && (output.revents & (POLLERR | POLLHUP)) != 0;
}

}  // namespace quovix
