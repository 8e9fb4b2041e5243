#pragma once

#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "policy/adblock_engine.h"
#include "policy/guarded_get.h"

namespace quovix {

/// Keeps one list built from the operator's sources, each a file or an http(s) URL. A request
/// takes a snapshot, which later reloads leave alone.
template <typename List>
class ListManager {
 public:
  /// The sources are the operator's own, so the IP filter of `access` is not applied to them.
  ListManager(std::vector<std::string> sources, NetworkAccess access);

  /// Blocks. Fails, naming the source, unless every one can be read and understood.
  Result<> load(const std::stop_token& stop = {});

  /// Blocks. A source that fails keeps its previous entries.
  void reload(const std::stop_token& stop = {});

  /// Reloads on a thread of its own, for as long as the manager lives.
  void refresh_every(Duration period);

  /// Null when there are no sources. Safe to call from any thread.
  std::shared_ptr<const List> snapshot() const;

 private:
  Result<> read_source(std::size_t index, const std::stop_token& stop);
  void publish();

  std::vector<std::string> sources_;
  NetworkAccess access_;
  std::vector<std::string> texts_;  ///< The last good text of each source.
  mutable std::mutex mutex_;
  std::shared_ptr<const List> current_;
  std::jthread refresher_;
};

using BlocklistManager = ListManager<Blocklist>;
using AdblockManager = ListManager<AdblockEngine>;

}  // namespace quovix
