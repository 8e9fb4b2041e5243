#pragma once

#include <memory>

#include "base/condition.h"
#include "cli/quovix_args.h"
#include "request/environment_error.h"
#include "server/access_control.h"
#include "server/asset_store.h"
#include "server/metrics.h"
#include "server/server_cache.h"

namespace quovix {

class EventLoop;

/// What the HTTP handlers and the MCP sessions of a run share. It lives on the event loop's
/// thread, and sweeps its cache and its assets for as long as it does.
struct ServerState {
  /// Blocks while it opens the cache. Failures have been logged.
  static Result<std::shared_ptr<ServerState>, EnvironmentError> create(const Executor& executor,
                                                                       EventLoop& loop,
                                                                       const QuovixArgs& args,
                                                                       const fs::path& temp_dir);

  ServerState(EventLoop& loop, QuovixArgs args, fs::path temp_dir)
      : loop(loop), args(std::move(args)), temp_dir(std::move(temp_dir)) {}

  EventLoop& loop;
  const QuovixArgs args;
  const fs::path temp_dir;
  fs::path mcp_resources_dir;
  Metrics metrics;
  const AccessControl access{args, metrics};
  std::shared_ptr<AssetStore> asset_store;  ///< Null when additional assets are disabled.
  std::shared_ptr<ServerCache> cache;       ///< Null without `--server-cache`.

  /// Requests whose response has not been sent yet, for a shutdown to wait for.
  std::size_t open_exchanges = 0;
  Condition exchange_ended;

  Job asset_sweeper;
  Job cache_sweeper;
};

}  // namespace quovix
