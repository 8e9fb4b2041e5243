#include "server/server_state.h"

#include <algorithm>

#include "base/digest.h"
#include "base/log.h"
#include "cli/option.h"

namespace quovix {
namespace {

Duration seconds(std::uint64_t count) { return duration_from_seconds(static_cast<double>(count)); }

Result<> make_directory(const fs::path& path) {
  std::error_code error;
  fs::create_directories(path, error);
  if (error) return fail("{}", os_error(error.value()));
  return {};
}

fs::path make_mcp_resources_dir(const fs::path& temp_dir) {
  auto directory = temp_dir / "mcp-resources";
  auto made = make_directory(directory);
  if (made) return directory;
  log::error("Failed to create MCP resources subdir {}: {} — falling back to {}", directory,
             made.error(), temp_dir);
  return temp_dir;
}

std::shared_ptr<AssetStore> make_asset_store(const QuovixArgs& args, const fs::path& temp_dir) {
  auto lifetime = seconds(args.server_additional_asset_expiration.value_or(300));
  if (lifetime == 0s) return nullptr;
  auto directory = temp_dir / "additional-assets";
  auto made = make_directory(directory);
  if (made) return std::make_shared<AssetStore>(directory, lifetime);
  log::error("Failed to create additional-assets subdir {}: {} — additional assets disabled",
             directory, made.error());
  return nullptr;
}

Result<std::shared_ptr<ServerCache>> open_cache(const QuovixArgs& args, const fs::path& temp_dir) {
  if (!args.server_cache) return nullptr;
  return ServerCache::open({.directory = args.server_cache->value_or(temp_dir / "server-cache"),
                            .ttl = seconds(args.server_cache_ttl.value_or(60)),
                            .size_limit = args.server_cache_size_limit.value_or(1 << 30),
                            .fingerprint = sha256(dump_options(args))},
                           SystemClock::now());
}

Task<> sweep_regularly(Duration lifetime, std::function<void()> sweep) {
  while (true) {
    co_await sleep_for(std::clamp<Duration>(lifetime, 1s, 60s));
    co_await on_pool(sweep);
  }
}

}  // namespace

Result<std::shared_ptr<ServerState>, EnvironmentError> ServerState::create(
    const Executor& executor, EventLoop& loop, const QuovixArgs& args, const fs::path& temp_dir) {
  auto cache = open_cache(args, temp_dir);
  if (!cache) {
    log::error("Failed to open --server-cache: {}", cache.error());
    return std::unexpected(EnvironmentError::CouldNotCreateServerCache);
  }

  auto state = std::make_shared<ServerState>(loop, args, temp_dir);
  state->mcp_resources_dir = make_mcp_resources_dir(temp_dir);
  state->asset_store = make_asset_store(args, temp_dir);
  state->cache = std::move(*cache);
  if (auto store = state->asset_store) {
    auto sweep = [store] { store->sweep(Clock::now()); };
    state->asset_sweeper = Job(executor, sweep_regularly(store->lifetime(), sweep));
  }
  if (auto store = state->cache) {
    auto sweep = [store] {
      if (auto swept = store->sweep(SystemClock::now()); !swept)
        log::error("server cache sweep failed error={}", swept.error());
    };
    state->cache_sweeper = Job(executor, sweep_regularly(store->ttl(), sweep));
  }
  return state;
}

}  // namespace quovix
