/*
 * Translates the command-line options into an engine and, where an IP filter needs it, a WebSocket
 * gate. The engine is launched first and waited for later, and the gate has to be open before
 * start_engine, which hands its address to the browser as a proxy. Both fallible steps report the
 * same status, so the printed or logged message is what tells them apart.
 */
#include "app/engine_setup.h"

#include "base/log.h"
#include "base/text.h"
#include "engine/switches.h"

namespace quovix {
namespace {

// Chromium's log follows our own level, with Error when none is given, but stays off unless it was
// asked for.
engine::ChromiumLog chromium_log(const QuovixArgs& args) {
  if (!args.log_chrome_to_stderr) return engine::ChromiumLog::Off;
  switch (args.log_level.value_or(log::Level::Error)) {
    case log::Level::Off:
      return engine::ChromiumLog::Off;
    case log::Level::Error:
      return engine::ChromiumLog::Error;
    case log::Level::Warn:
      return engine::ChromiumLog::Warning;
    case log::Level::Info:
      return engine::ChromiumLog::Info;
    case log::Level::Debug:
    case log::Level::Trace:
      return engine::ChromiumLog::Verbose;
  }
  // Every level needs a case above, since reaching this point is undefined behaviour.
  std::unreachable();
}

engine::EngineOptions engine_options(const QuovixArgs& args, const fs::path& temp_dir) {
  engine::EngineOptions options{.temp_dir = temp_dir,
                                .user_agent = args.user_agent.value_or(""),
                                .chromium_args = args.chromium_arg,
                                .proxy_server = args.proxy_server,
                                .log = chromium_log(args),
                                .insecure_web_mode = args.insecure_web_mode,
                                .allow_unsafe_ssl = args.allow_unsafe_ssl,
                                .software_rendering = args.software_rendering,
                                .container = args.container,
                                .no_sandbox = args.no_sandbox,
                                .keep_spare_page = args.server || args.mcp_local_server};
  auto credentials = args.proxy_auth.value_or("");
  // Credentials without a colon, or none at all, leave proxy_credentials unset.
  if (auto halves = split_once(credentials, ":"))
    options.proxy_credentials = {std::string(halves->first), std::string(halves->second)};
  return options;
}

}  // namespace

// An empty optional means that no gate is needed, which is a success. The gate keeps a reference
// to `services`, so they must outlive it.
Result<std::optional<WebSocketGate>, RenderStatus> open_websocket_gate(const QuovixArgs& args,
                                                                       const RunServices& services,
                                                                       const Executor& executor) {
  // A blocklist that is empty now may not stay so.
  bool filtered = services.ip_filter().is_active() || !args.ip_blocklist.empty();
  if (!filtered || args.proxy_server) return std::nullopt;
  // The gate gets a function and not a copy of the filter, so that each call sees the current one.
  auto gate = WebSocketGate::open(executor, [&services] { return services.ip_filter(); });
  if (gate) return std::move(*gate);
  log::error("Could not guard WebSockets: {}", gate.error());
  return std::unexpected(EnvironmentError::CouldNotInitializeBrowserSystem);
}

std::unique_ptr<engine::Engine> launch_engine(const QuovixArgs& args, const fs::path& temp_dir) {
  auto engine = std::make_unique<engine::Engine>(engine_options(args, temp_dir));
  engine->launch();
  return engine;
}

Result<void, RenderStatus> start_engine(engine::Engine& engine, const QuovixArgs& args,
                                        const std::optional<WebSocketGate>& gate) {
  std::optional<engine::ContextProxy> context_proxy;
  // Without a gate the context proxy stays empty, and start gets no proxy from here.
  if (gate) context_proxy = {gate->proxy_server(), std::string(WebSocketGate::kProxyBypassList)};
  if (auto started = engine.start(std::move(context_proxy)); !started) {
    // Printed directly and not logged, so the reason shows at any log level.
    fmt::print(stderr, "{}\n", started.error());
    return std::unexpected(EnvironmentError::CouldNotInitializeBrowserSystem);
  }
  // The options are built again only to ask about the sandbox, so the temporary directory can stay
  // empty here.
  if (engine::runs_without_sandbox(engine_options(args, {})) && !args.quiet)
    fmt::print(stderr,
               "WARNING: Running in no_sandbox mode. This mode is not safe unless you can fully "
               "trust your content.\n");
  return {};
}

}  // namespace quovix
