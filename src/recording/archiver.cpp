/*
 * Writes bodies to randomly named files in a spill directory, hashing and counting the bytes on
 * the way. A body arrives in chunks that gather in an open writer until it is finalized, in one
 * piece, or as a browser's download that is hard-linked into place. All three add to one total,
 * from which the room for further bodies is worked out. The mutex guards this state: the public
 * methods that use it take the lock, and the private helpers expect it to be held.
 */
#include "recording/archiver.h"

#include <fcntl.h>

#include <algorithm>

#include "base/log.h"
#include "base/uuid.h"

namespace quovix {

Archiver::Archiver(fs::path spill_dir, uint64_t max_bytes)
    : spill_dir_(std::move(spill_dir)), max_bytes_(max_bytes) {}

Archiver::~Archiver() { cleanup(); }

void Archiver::spill_chunk(uint64_t request_id, std::string_view chunk, uint64_t limit) {
  std::scoped_lock lock(mutex_);
  spill_into(request_id, chunk, limit, room());
}

void Archiver::spill_output_chunk(uint64_t request_id, std::string_view chunk, uint64_t limit) {
  std::scoped_lock lock(mutex_);
  spill_into(request_id, chunk, limit, kUnboundedBytes);
}

void Archiver::spill_into(uint64_t request_id, std::string_view chunk, uint64_t limit,
                          uint64_t room) {
  // An empty chunk opens no file, so a request that had only empty ones finalizes to nothing.
  if (chunk.empty() || !accepts()) return;
  auto entry = writers_.find(request_id);
  if (entry == writers_.end()) {
    auto writer = open_writer();
    if (!writer) return;
    entry = writers_.emplace(request_id, std::move(*writer)).first;
  }
  append(entry->second, chunk, limit, room);
}

std::optional<BodyRef> Archiver::finalize(uint64_t request_id) {
  std::scoped_lock lock(mutex_);
  // Taking the entry out closes the body for good: a later chunk with the same id would start a
  // new one in a new file.
  auto entry = writers_.extract(request_id);
  if (!entry) return std::nullopt;
  entry.mapped().body.digest = warc_sha256(entry.mapped().hasher);
  return std::move(entry.mapped().body);
}

std::optional<BodyRef> Archiver::spill_whole(std::string_view body, uint64_t limit) {
  std::scoped_lock lock(mutex_);
  return store_whole(body, limit, room());
}

std::optional<BodyRef> Archiver::keep_capture(std::string_view bytes) {
  std::scoped_lock lock(mutex_);
  return store_whole(bytes, kUnboundedBytes, kUnboundedBytes);
}

// Unlike spill_into, this makes a file even for empty input, which cut_unknown_download relies on.
std::optional<BodyRef> Archiver::store_whole(std::string_view bytes, uint64_t limit,
                                             uint64_t room) {
  if (!accepts()) return std::nullopt;
  auto writer = open_writer();
  if (!writer || !append(*writer, bytes, limit, room)) return std::nullopt;
  writer->body.digest = warc_sha256(writer->hasher);
  return std::move(writer->body);
}

bool Archiver::note_download(uint64_t request_id, uint64_t size) {
  std::scoped_lock lock(mutex_);
  // The size is a running total, so the old figure must go before the room is measured. With a
  // maximum of 100, 50 spilled and 30 noted earlier, an update to 40 fits in 50; with the 30 still
  // counted, only 20 would be left.
  downloading_.erase(request_id);
  const bool fits = size <= room();
  downloading_[request_id] = size;
  return fits;
}

void Archiver::forget_download(uint64_t request_id) {
  std::scoped_lock lock(mutex_);
  downloading_.erase(request_id);
}

std::optional<BodyRef> Archiver::adopt(uint64_t request_id, const fs::path& file, uint64_t size,
                                       uint64_t limit) {
  std::scoped_lock lock(mutex_);
  BodyRef body{.path = fresh_path()};
  std::error_code error;
  // A hard link shares the data instead of copying it, so the body outlives the browser's own name
  // for the file. It needs both paths on one file system.
  fs::create_hard_link(file, body.path, error);
  if (error) return std::nullopt;
  // The browser tells of bytes that it has yet to write, and those are not in the file.
  const uint64_t on_disk = fs::file_size(body.path, error);
  if (error) {
    remove_quietly(body.path);
    return std::nullopt;
  }
  // Drops the download's own noted bytes first, or they would take up the room that is meant for
  // it.
  downloading_.erase(request_id);
  // The larger figure is the true size, and falling short of it marks the body as truncated. With
  // a size of 100, 80 on disk and a limit of 90, ample space keeps 80, while a space of 60 keeps
  // 60 and notes the cut.
  const uint64_t whole = std::max(size, on_disk);
  const uint64_t space = room();
  if (space < std::min(whole, limit)) note_cut_at_max_bytes();
  body.len = std::min({on_disk, limit, space});
  body.truncated = body.len < whole;
  // The browser may still write to it until it has taken the cancel; that leaves a hole.
  if (body.truncated) fs::resize_file(body.path, body.len, error);
  // A body is only ever read as far as its length, so a file left longer costs only disk space.
  if (error)
    log::warn("Could not cut {} to {} bytes: {}; the rest is ignored", body.path, body.len,
              error.message());
  // Only the kept bytes are charged. No digest is set, so BodyRef::verify has nothing to compare
  // an adopted body with.
  bytes_total_ += body.len;
  return body;
}

std::optional<BodyRef> Archiver::cut_unknown_download(uint64_t request_id, uint64_t size,
                                                      uint64_t limit) {
  std::scoped_lock lock(mutex_);
  downloading_.erase(request_id);
  if (room() < std::min(size, limit)) note_cut_at_max_bytes();
  // Stores an empty file. Appending nothing cuts nothing, so the truncated flag has to be set by
  // hand.
  auto body = store_whole("", limit, 0);
  if (body) body->truncated = size > 0;
  return body;
}

uint64_t Archiver::bytes_spilled() const {
  std::scoped_lock lock(mutex_);
  return bytes_total_;
}

std::optional<std::string> Archiver::fatal() const {
  std::scoped_lock lock(mutex_);
  return first_fatal_;
}

void Archiver::cleanup() {
  {
    std::scoped_lock lock(mutex_);
    // The flag is set under the lock before the directory goes, so no later call can open a writer
    // in it. Clearing the writers closes their files first.
    cleaned_up_ = true;
    writers_.clear();
  }
  remove_quietly(spill_dir_);
}

fs::path Archiver::fresh_path() const {
  return spill_dir_ / fmt::format("{}.body", Uuid::random());
}

std::optional<Archiver::SpillWriter> Archiver::open_writer() {
  SpillWriter writer{.body = {.path = fresh_path()}};
  if (auto made = create_directories_for(writer.body.path); !made) {
    record_fatal(fmt::format("could not create spill directory {}: {}", spill_dir_, made.error()));
    return std::nullopt;
  }
  auto file = open_file(writer.body.path, O_WRONLY | O_CREAT | O_TRUNC);
  if (!file) {
    // errno is read straight after the failed call, before anything else can overwrite it.
    record_io_failure(errno);
    return std::nullopt;
  }
  writer.file = std::move(*file);
  return writer;
}

// Keeps what both the body's limit and the room allow. With a limit of 100, 70 written and a chunk
// of 50, a room of 20 keeps 20 and notes the total's cut; a room of 40 keeps 30, which is the
// body's own limit and is not noted. The limit must not be below the length already written, as
// the difference is unsigned.
bool Archiver::append(SpillWriter& writer, std::string_view chunk, uint64_t limit, uint64_t room) {
  const auto kept = chunk.substr(0, std::min(limit - writer.body.len, room));
  if (kept.size() < chunk.size() && room < limit - writer.body.len) note_cut_at_max_bytes();
  if (!write_all(writer.file.get(), kept)) {
    record_io_failure(errno);
    return false;
  }
  // Only kept bytes are hashed, so the digest matches the file even when the body is cut.
  writer.hasher.update(kept);
  writer.body.len += kept.size();
  writer.body.truncated |= kept.size() < chunk.size();
  bytes_total_ += kept.size();
  return true;
}

// Captures and output chunks may push the total past the maximum. The inner minimum then gives 0
// instead of letting the unsigned subtraction wrap: 130 used of 100 leaves no room.
uint64_t Archiver::room() const {
  uint64_t used = bytes_total_;
  for (const auto& [id, size] : downloading_) used += size;
  return max_bytes_ - std::min(used, max_bytes_);
}

void Archiver::note_cut_at_max_bytes() {
  if (reached_max_bytes_) return;
  reached_max_bytes_ = true;
  log::warn("The render has spilled its limit of {} bytes; further bodies are cut short",
            max_bytes_);
}

void Archiver::record_io_failure(int code) {
  record_fatal(fmt::format("{} while spilling resource: {}",
                           code == ENOSPC ? "disk full" : "i/o error", os_error(code)));
}

// Logs each failure but keeps the first. Once it is set, accepts() turns new bodies away.
void Archiver::record_fatal(std::string text) {
  log::error("{}", text);
  if (!first_fatal_) first_fatal_ = std::move(text);
}

}  // namespace quovix
