/*
 * Keeps rendered files on disk with an SQLite index beside them, bounded by age and total size. A
 * body is named after its key, and its row holds the creation time, type, digest and size. `store`
 * copies a file in, renames it into place and commits its row, evicting the oldest rows for space;
 * `lookup` returns a body only after checking its digest. One mutex keeps rows and bodies in step,
 * while copying and hashing run outside it. `open` must finish its repairs before the cache is
 * shared, as some of them take no lock.
 */
#include "server/server_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <set>

#include "base/digest.h"
#include "base/encoding.h"
#include "base/log.h"
#include "base/number.h"
#include "server/content_digest.h"

namespace quovix {
namespace {

// Text, because it is compared with a column that the index gives as text. Changing it discards
// the entries of existing caches on their next start.
constexpr std::string_view kSchemaVersion = "1";

std::string body_name(const std::string& key) { return key + ".bin"; }

bool is_body_name(std::string_view name) {
  // The first character that is not a lowercase hex digit must be at index 64, followed by nothing
  // beyond ".bin". "cache.db" fails at index 3, its "h". The left test also guarantees that
  // `substr(64)` is within range.
  return name.find_first_not_of("0123456789abcdef") == 64 && name.substr(64) == ".bin";
}

std::int64_t to_unix_ms(SystemTime time) {
  return std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

SystemTime from_unix_ms(std::int64_t ms) {
  // 1500 ms becomes 1 s plus 500 ms. Quotient and remainder share a sign, so times before 1970 add
  // up correctly too.
  return from_unix_seconds(ms / 1000) + std::chrono::milliseconds(ms % 1000);
}

std::uint64_t to_size(std::string_view column) {
  return parse_integer<std::uint64_t>(column).value_or(0);
}

/// Gives the size.
Result<std::uint64_t> copy_durably(const fs::path& from, const fs::path& to) {
  // `O_EXCL` makes an existing file an error instead of overwriting it.
  QUOVIX_TRY_ASSIGN(auto copy, open_file(to, O_WRONLY | O_CREAT | O_EXCL));
  std::uint64_t size = 0;
  QUOVIX_TRY(read_chunks(from, [&](std::string_view chunk) {
    size += chunk.size();
    return write_all(copy.get(), chunk);
  }));
  fsync(copy.get());
  return size;
}

}  // namespace

Result<std::shared_ptr<ServerCache>> ServerCache::open(Settings settings, SystemTime now) {
  // Taken before `settings` is moved into the cache below.
  auto index_path = settings.directory / "cache.db";
  if (auto created = create_directories_for(index_path); !created)
    return fail("cache directory error: {}", created.error());

  auto opened = [&]() -> Result<std::shared_ptr<ServerCache>> {
    QUOVIX_TRY_ASSIGN(auto index, Database::open(index_path));
    auto cache = std::make_shared<ServerCache>(std::move(settings), std::move(index));
    // The order matters: the sweep needs the table, and the search for stray bodies needs the
    // index in its final state.
    QUOVIX_TRY(cache->prepare_index());
    QUOVIX_TRY(cache->sweep(now));
    QUOVIX_TRY(cache->remove_unindexed_bodies());
    return cache;
  }();
  if (!opened) return fail("cache database error: {}", opened.error());
  return opened;
}

ServerCache::ServerCache(Settings settings, Database index)
    : settings_(std::move(settings)), index_(std::move(index)) {}

Result<> ServerCache::prepare_index() {
  QUOVIX_TRY(index_.query("PRAGMA journal_mode=WAL"));
  QUOVIX_TRY_ASSIGN(auto rows, index_.query("PRAGMA user_version"));
  // SQLite reports 0 for a database whose version was never set, so a new one is not mistaken for
  // an outdated one. Bodies of dropped rows become unindexed, and `open` removes them afterwards.
  if (const auto& version = rows[0][0]; version != "0" && version != kSchemaVersion) {
    log::warn("server cache schema version changed; recreating the cache on_disk={} want={}",
              version, kSchemaVersion);
    QUOVIX_TRY(index_.query("DROP TABLE IF EXISTS entries;"));
  }
  QUOVIX_TRY(index_.query(
      "CREATE TABLE IF NOT EXISTS entries (key TEXT PRIMARY KEY, created_at_ms INTEGER NOT NULL, "
      "content_type TEXT NOT NULL, etag TEXT NOT NULL, size INTEGER NOT NULL, "
      "filename TEXT NOT NULL);"));
  QUOVIX_TRY(
      index_.query("CREATE INDEX IF NOT EXISTS idx_entries_created_at ON entries(created_at_ms);"));
  QUOVIX_TRY(index_.query(fmt::format("PRAGMA user_version={}", kSchemaVersion)));
  return {};
}

Result<> ServerCache::remove_unindexed_bodies() {
  QUOVIX_TRY_ASSIGN(auto rows, index_.query("SELECT filename FROM entries"));
  std::set<std::string> indexed;
  for (const auto& row : rows) indexed.insert(row[0]);
  std::error_code error;
  for (fs::directory_iterator file(settings_.directory, error), end; file != end;
       file.increment(error)) {
    // The index and its companion files are not in `indexed` either, but `remove_body` ignores
    // names that do not look like a body's.
    if (auto name = file->path().filename(); !indexed.contains(name)) remove_body(name);
  }
  return {};
}

std::string ServerCache::key(std::string_view request_text) const {
  Sha256 hash;
  // With the fingerprint in the hash, a cache opened with different settings there does not find
  // the older entries.
  hash.update(settings_.fingerprint);
  hash.update(request_text);
  return hash.hex();
}

std::optional<CacheHit> ServerCache::lookup(const std::string& key, SystemTime now) {
  std::unique_lock lock(mutex_);
  auto selected = select_entry(key);
  if (!selected)
    log::error("server cache lookup failed; treating as a miss error={}", selected.error());
  auto entry = selected.value_or(std::nullopt);
  if (!entry || !is_fresh(*entry, now)) return std::nullopt;
  // Opened under the same lock as the row was read, so the two belong together. If `store`
  // replaces the file later, this descriptor still reads the old one.
  auto body = open_file(settings_.directory / body_name(key), O_RDONLY);

  // Hashing reads the whole body, so other callers are not made to wait for it.
  lock.unlock();
  if (body && compute_content_digest(body->get()) == entry->etag)
    return CacheHit{std::move(*entry), std::move(*body)};
  log::error(
      "server cache entry failed digest validation (stored vs. content disagree); evicting and "
      "treating as a miss key={}",
      key);

  // An entry that was stored in the meantime is sound.
  lock.lock();
  // Matching the creation time spares a newer row: if the entry read was created at 5000 ms and
  // has since been replaced by one from 5200 ms, nothing is deleted. A body that could not be
  // opened is evicted this way too.
  if (auto evicted =
          remove_where("key=?1 AND created_at_ms=?2", {key, to_unix_ms(entry->created_at)});
      !evicted)
    log::error("server cache evict failed key={} error={}", key, evicted.error());
  return std::nullopt;
}

void ServerCache::store(const std::string& key, const fs::path& file, const CachedEntry& entry) {
  std::error_code error;
  // Checked first, because making room for a file that can never fit would evict every other entry
  // in vain.
  if (auto size = fs::file_size(file, error); !error && size > settings_.size_limit)
    return log::warn(
        "render exceeds the server cache size limit; not caching it key={} size={} limit={}", key,
        size, settings_.size_limit);

  // Named like a body that is not in the index, so that the next start removes what a crash leaves.
  TempPath copy(settings_.directory / body_name(hex_encode(random_bytes(32))));
  auto size = copy_durably(file, copy.path());
  std::scoped_lock lock(mutex_);
  // The rename and the commit share one lock, so no lookup pairs the new body with the old row.
  if (size && rename(copy.path().c_str(), (settings_.directory / body_name(key)).c_str()) != 0)
    size = fail("{}", os_error());
  if (!size)
    return log::error("server cache body write failed; not caching key={} error={}", key,
                      size.error());

  if (auto committed = commit_entry(key, entry, *size); !committed) {
    log::error("server cache index write failed; not caching key={} error={}", key,
               committed.error());
    // The rename has already replaced any earlier body. Should an old row remain, its next lookup
    // finds no file and evicts it.
    remove_body(body_name(key));
  }
}

Result<> ServerCache::commit_entry(const std::string& key, const CachedEntry& entry,
                                   std::uint64_t size) {
  std::vector<std::string> evicted;
  QUOVIX_TRY(index_.transaction([&]() -> Result<> {
    // Removing the old row first keeps its size out of the sum and its body, which is the new one
    // by now, out of the evicted names.
    QUOVIX_TRY(index_.query("DELETE FROM entries WHERE key=?1", {key}));
    QUOVIX_TRY_ASSIGN(evicted, make_room(size));
    QUOVIX_TRY(
        index_.query("INSERT INTO entries (key, created_at_ms, content_type, etag, size, filename) "
                     "VALUES (?1,?2,?3,?4,?5,?6)",
                     {key, to_unix_ms(entry.created_at), entry.content_type, entry.etag,
                      static_cast<std::int64_t>(size), body_name(key)}));
    return {};
  }));
  // Bodies go only after the transaction has succeeded, so a failed one does not cost any row its
  // file.
  for (const auto& name : evicted) remove_body(name);
  return {};
}

/// Deletes the oldest rows until `size` more bytes fit, and gives the names of their bodies.
Result<std::vector<std::string>> ServerCache::make_room(std::uint64_t size) {
  QUOVIX_TRY_ASSIGN(auto sum, index_.query("SELECT COALESCE(SUM(size),0) FROM entries"));
  std::vector<std::string> names;
  // With a limit of 100, a total of 90 and a size of 30, evicting rows of 15 and 20 brings the
  // total to 75 and then 55, and 55 + 30 fits. The `min` keeps the unsigned total from wrapping
  // below zero.
  for (auto total = to_size(sum[0][0]); total + size > settings_.size_limit;) {
    QUOVIX_TRY_ASSIGN(
        auto oldest, index_.query("DELETE FROM entries WHERE key=(SELECT key FROM entries ORDER BY "
                                  "created_at_ms, key LIMIT 1) RETURNING filename, size"));
    if (oldest.empty()) break;
    names.push_back(oldest[0][0]);
    total -= std::min(total, to_size(oldest[0][1]));
  }
  return names;
}

Result<bool> ServerCache::expire(const std::string& key, SystemTime now) {
  std::scoped_lock lock(mutex_);
  // Read before the deletion, since freshness cannot be judged afterwards.
  QUOVIX_TRY_ASSIGN(auto entry, select_entry(key));
  QUOVIX_TRY(remove_where("key=?1", {key}));
  return entry && is_fresh(*entry, now);
}

Result<std::size_t> ServerCache::expire_all() {
  std::scoped_lock lock(mutex_);
  return remove_where("TRUE", {});
}

Result<std::size_t> ServerCache::sweep(SystemTime now) {
  std::scoped_lock lock(mutex_);
  // With a lifetime of 60 s at time 100 s, this removes what was created before 40 s. An entry
  // from exactly 40 s is kept here, although `is_fresh` already rejects it.
  return remove_where("created_at_ms < ?1", {to_unix_ms(now - settings_.ttl)});
}

Result<std::optional<CachedEntry>> ServerCache::select_entry(const std::string& key) {
  QUOVIX_TRY_ASSIGN(
      auto rows,
      index_.query("SELECT created_at_ms, content_type, etag FROM entries WHERE key=?1", {key}));
  if (rows.empty()) return std::nullopt;
  const auto& row = rows.front();
  // An unreadable time becomes the epoch, which makes the entry look very old.
  return CachedEntry{from_unix_ms(parse_integer<std::int64_t>(row[0]).value_or(0)), row[1], row[2]};
}

Result<std::size_t> ServerCache::remove_where(
    std::string_view condition, std::initializer_list<Database::Parameter> parameters) {
  // `condition` goes into the statement as it stands, so it must be fixed text, with values passed
  // as parameters. Callers hold `mutex_`. Rows go before bodies, so an interruption leaves only
  // stray files for the next `open`.
  auto sql = fmt::format("DELETE FROM entries WHERE {} RETURNING filename", condition);
  QUOVIX_TRY_ASSIGN(auto rows, index_.query(sql, parameters));
  for (const auto& row : rows) remove_body(row[0]);
  return rows.size();
}

void ServerCache::remove_body(const std::string& name) const {
  // Names can come from the index or a directory listing. The check admits no slash, so nothing
  // outside the cache directory is unlinked.
  if (is_body_name(name)) unlink((settings_.directory / name).c_str());
}

bool ServerCache::is_fresh(const CachedEntry& entry, SystemTime now) const {
  return now - settings_.ttl < entry.created_at;
}

}  // namespace quovix
