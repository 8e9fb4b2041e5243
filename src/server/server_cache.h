#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file.h"
#include "base/time.h"
#include "server/database.h"

namespace quovix {

struct CachedEntry {
  SystemTime created_at;
  std::string content_type;
  std::string etag;  ///< The body's Content-Digest value.
};

struct CacheHit {
  CachedEntry entry;
  UniqueFd body;  ///< The very file that was validated.
};

/// Rendered files on disk: an SQLite index and one body file for each entry. When the bodies
/// outgrow the size limit, the oldest give way. Every operation blocks; any thread may call.
class ServerCache {
 public:
  struct Settings {
    fs::path directory;
    Duration ttl;
    std::uint64_t size_limit;
    std::string fingerprint;  ///< Of all that shapes a render besides the request.
  };

  /// Reuses what an earlier run left in the directory, and touches no file of anybody else's.
  static Result<std::shared_ptr<ServerCache>> open(Settings settings, SystemTime now);
  ServerCache(Settings settings, Database index);

  Duration ttl() const { return settings_.ttl; }

  /// 64 hexadecimal digits for a request in its canonical text.
  std::string key(std::string_view request_text) const;

  /// A fresh entry whose body still has its digest. A damaged one is evicted.
  std::optional<CacheHit> lookup(const std::string& key, SystemTime now);

  /// Copies `file` in. A failure is logged and costs only the entry.
  void store(const std::string& key, const fs::path& file, const CachedEntry& entry);

  /// Removes an entry, and tells whether it was fresh.
  Result<bool> expire(const std::string& key, SystemTime now);
  /// Gives the number of entries removed.
  Result<std::size_t> expire_all();
  /// Removes the entries that are past their lifetime.
  Result<std::size_t> sweep(SystemTime now);

 private:
  Result<> prepare_index();
  Result<> remove_unindexed_bodies();
  Result<> commit_entry(const std::string& key, const CachedEntry& entry, std::uint64_t size);
  Result<std::vector<std::string>> make_room(std::uint64_t size);
  Result<std::optional<CachedEntry>> select_entry(const std::string& key);
  Result<std::size_t> remove_where(std::string_view condition,
                                   std::initializer_list<Database::Parameter> parameters);
  void remove_body(const std::string& name) const;
  bool is_fresh(const CachedEntry& entry, SystemTime now) const;

  const Settings settings_;
  /// Held while the index or a body's name changes, so that the two always agree.
  std::mutex mutex_;
  Database index_;
};

}  // namespace quovix
