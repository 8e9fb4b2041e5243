#include "app/run.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <csignal>
#include <thread>

#include "app/engine_setup.h"
#include "app/modes.h"
#include "base/log.h"
#include "base/text.h"
#include "base/thread.h"
#include "cli/render_requests.h"
#include "engine/chromium_process.h"
#include "media/ffmpeg.h"
#include "pipeline/delivery.h"

namespace quovix {
namespace {

/// How long what is cancelled at the end of a run gets to unwind.
constexpr auto kWindDown = 5s;

Result<TempPath, RenderStatus> create_temp_directory() {
  auto now = SystemClock::now();
  auto milliseconds = now.time_since_epoch() / 1ms % 1000;
  auto prefix = fmt::format("quovix-{}.{:03}-", format_local(now, "%Y%m%d%H%M%S"), milliseconds);
  auto directory = TempPath::create_directory(system_temp_directory(), prefix);
  if (!directory) log::error("Could not create temporary directory {}", directory.error());
  if (!directory || !is_valid_utf8(directory->path().native()))
    return std::unexpected(EnvironmentError::CouldNotCreateTemporaryDirectory);
  return std::move(*directory);
}

/// For when the process cannot unwind. Chromium goes first, since it writes into the directory.
[[noreturn]] void abandon(const fs::path& temp_dir, const RenderStatus& status) {
  engine::kill_every_chromium();
  remove_quietly(temp_dir);
  std::_Exit(report_exit(status));
}

/// Ends the process on a signal while start-up waits for standard input or for a list's server,
/// where no event loop runs yet to take it.
class StartupSignals {
 public:
  explicit StartupSignals(const fs::path& temp_dir) {
    signals_.async_wait([temp_dir](auto error, int) {
      if (!error) abandon(temp_dir, RenderStatus::ShutdownRequested);
    });
    thread_ = std::jthread([this] { context_.run(); });
  }
  ~StartupSignals() { context_.stop(); }

 private:
  asio::io_context context_;
  asio::signal_set signals_{context_, SIGINT, SIGTERM};
  std::jthread thread_;
};

struct Prepared {
  std::vector<RenderRequest> requests;
  RunServices services;
};

Result<Prepared, RenderStatus> prepare(const QuovixArgs& args, const fs::path& temp_dir) {
  StartupSignals signals(temp_dir);
  std::vector<RenderRequest> requests;
  if (!args.server && !args.mcp_local_server) {
    QUOVIX_TRY_ASSIGN(requests, render_requests(args, temp_dir));
  }
  for (auto& request : requests)
    QUOVIX_TRY(request.apply_timeout(args.process_timeout, args.no_timeout));
  QUOVIX_TRY_ASSIGN(auto services, RunServices::start(args, temp_dir));
  return Prepared{std::move(requests), std::move(services)};
}

/// The body of the event-loop thread.
RenderStatus run_event_loop(asio::io_context& context, Task<RenderStatus> mode,
                            std::optional<WebSocketGate> gate) {
  RenderStatus status;
  auto run_to_end = [&]() -> Task<> {
    status = co_await std::move(mode);
    gate.reset();
    context.stop();
  };
  spawn(context.get_executor(), run_to_end());
  auto keep_running = asio::make_work_guard(context);
  context.run();
  keep_running.reset();
  context.restart();
  context.run_for(kWindDown);
  return status;
}

Result<void, RenderStatus> start_and_run(const QuovixArgs& args) {
  // Signals are held from here on, until the event loop asks for them.
  asio::io_context context(1);
  asio::signal_set signals(context, SIGINT, SIGTERM);

  QUOVIX_TRY_ASSIGN(auto temp_dir, create_temp_directory());
  // Chromium boots while the requests are read and FFmpeg loads, which takes about as long.
  const auto engine = launch_engine(args, temp_dir.path());
  QUOVIX_TRY_ASSIGN(auto prepared, prepare(args, temp_dir.path()));
  if (const auto error = video_system_error()) {
    log::error("Error initializing media system: {}", *error);
    return std::unexpected(EnvironmentError::CouldNotInitializeMediaSystem);
  }
  QUOVIX_TRY_ASSIGN(auto gate,
                    open_websocket_gate(args, prepared.services, context.get_executor()));
  QUOVIX_TRY(start_engine(*engine, args, gate));
  EventLoop loop(*engine, prepared.services, admission_limits(args));

  RenderStatus status;
  std::jthread event_loop([&] {
    set_thread_name("event-loop");
    try {
      status = run_event_loop(
          context, run_mode(args, prepared.services, std::move(prepared.requests), loop, signals),
          std::move(gate));
    } catch (const std::exception& fault) {
      log::error("The event loop failed: {}", fault.what());
      abandon(temp_dir.path(), RenderStatus::Unknown);
    }
    engine->stop();
  });
  engine->run();
  event_loop.join();
  if (status.is_failure()) return std::unexpected(status);
  return {};
}

}  // namespace

int run(const QuovixArgs& args) {
  // A closed socket or pipe is an error value. Standard output gets its signal below, once nothing
  // is left to clean up.
  std::signal(SIGPIPE, SIG_IGN);
  initialize_video_system();

  auto outcome = start_and_run(args);
  if (outcome) return 0;
  if (outcome.error().kind == RenderStatus::OutputStreamFailed && is_standard_output_closed()) {
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
  }
  return report_exit(outcome.error());
}

}  // namespace quovix
