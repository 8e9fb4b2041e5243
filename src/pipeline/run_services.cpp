/*
 * Builds from the command-line arguments the services that the requests of a run share.
 * `RunServices::start` fills one object step by step and returns the status of the first step that
 * fails. The order matters: `load_list` reads `serving` and `network` from the half-built object,
 * so both have to be set before the lists are loaded.
 */
#include "pipeline/run_services.h"

#include "base/log.h"
#include "base/product.h"

namespace quovix {
namespace {

Result<NetworkAccess, RenderStatus> network_access(const QuovixArgs& args) {
  auto ip_filter = args.build_ip_filter();
  if (!ip_filter) {
    log::error("Invalid IP filter configuration: {}", ip_filter.error());
    return std::unexpected(EnvironmentError::InvalidIpFilterConfiguration);
  }
  if (args.proxy_auth && !args.proxy_server)
    return std::unexpected(EnvironmentError::ProxyAuthRequiresProxyServer);
  // Only the colon is required: "user" is refused, while "user:" passes with an empty password.
  if (args.proxy_auth && !args.proxy_auth->contains(':')) {
    // A placeholder is logged in place of the value, which may hold a password.
    log::error("--proxy-auth value: '{}'", kFiltered);
    return std::unexpected(EnvironmentError::InvalidProxyAuthFormat);
  }
  NetworkAccess access{.ip_filter = std::move(*ip_filter),
                       .user_agent = args.user_agent.value_or(""),
                       .allow_unsafe_ssl = args.allow_unsafe_ssl};
  if (args.proxy_server) access.proxy = {*args.proxy_server, args.proxy_auth.value_or("")};
  return access;
}

// The first load happens in every mode, and its failure is returned as the `failure` kind with the
// loader's message. A periodic refresh is added only when serving, with an interval given and at
// least one source to read.
template <class Manager>
Result<std::unique_ptr<Manager>, RenderStatus> load_list(const RunServices& services,
                                                         const std::vector<std::string>& sources,
                                                         std::optional<uint64_t> refresh_seconds,
                                                         EnvironmentError::Kind failure) {
  auto manager = std::make_unique<Manager>(sources, services.network);
  if (auto loaded = manager->load(); !loaded)
    return std::unexpected(EnvironmentError(failure, loaded.error()));
  if (services.serving && refresh_seconds && !sources.empty()) {
    auto period = duration_from_seconds(static_cast<double>(*refresh_seconds));
    // Cut to whole seconds and raised to at least one. An interval of 90 stays 90 s, while 0
    // becomes 1 s, as a zero period would leave no pause between refreshes.
    manager->refresh_every(std::max(std::chrono::floor<std::chrono::seconds>(period), 1s));
  }
  return manager;
}

}  // namespace

Result<RunServices, RenderStatus> RunServices::start(const QuovixArgs& args, fs::path temp_dir) {
  RunServices services{.temp_dir = std::move(temp_dir),
                       .serving = args.server || args.mcp_local_server};
  // Depends on `serving`, so it is set after it: a one-off run without the quiet option is
  // interactive, a server is not.
  services.interactive = !services.serving && !args.quiet;
  QUOVIX_TRY_ASSIGN(services.network, network_access(args));
  QUOVIX_TRY_ASSIGN(services.llm, LlmBackends::from_args(args));
  QUOVIX_TRY_ASSIGN(services.blocklist,
                    load_list<BlocklistManager>(services, args.ip_blocklist,
                                                args.server_update_blocklist_interval,
                                                EnvironmentError::CouldNotLoadBlocklist));
  QUOVIX_TRY_ASSIGN(
      services.adblock,
      load_list<AdblockManager>(services, args.adblock_rules, args.server_update_adblock_interval,
                                EnvironmentError::CouldNotLoadAdblock));
  // Assigned without the error macro, since a run can do without a reporter.
  services.status_reporter =
      StatusReporter::from_args(args.status_file, args.quiet, services.serving);
  return services;
}

// Does nothing when there is no reporter, so callers need not test for one.
void RunServices::set_status(std::string_view text) const {
  if (status_reporter) status_reporter->set(text);
}

}  // namespace quovix
