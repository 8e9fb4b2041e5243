#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/byte_limits.h"
#include "recording/body_ref.h"

namespace quovix {

/// The bodies of one render, spilled to disk as they arrive so that none is held in memory. The
/// first failure is kept, and nothing is stored after it. Safe to call from any thread.
/// The files go with the object.
class Archiver {
 public:
  /// The directory is made when it is first needed. Once `max_bytes` have been spilled in all,
  /// downloads that the browser is still saving included, bodies are kept cut short, as if each
  /// had reached its own limit.
  explicit Archiver(fs::path spill_dir, uint64_t max_bytes = kUnboundedBytes);
  ~Archiver();

  const fs::path& spill_dir() const { return spill_dir_; }

  /// Adds to the body of a request. What goes beyond `limit` is dropped.
  void spill_chunk(uint64_t request_id, std::string_view chunk, uint64_t limit);

  /// Adds to the body that is the render's own output, such as the file of a download. It counts
  /// towards the total, but is cut short only at `limit`, the bound of a download's file.
  void spill_output_chunk(uint64_t request_id, std::string_view chunk, uint64_t limit);

  /// Ends the body of a request. Empty when nothing was spilled for it.
  std::optional<BodyRef> finalize(uint64_t request_id);

  std::optional<BodyRef> spill_whole(std::string_view body, uint64_t limit);

  /// Keeps something that the render made of the page, such as its screenshot. It counts towards
  /// the total, but is never cut short.
  std::optional<BodyRef> keep_capture(std::string_view bytes);

  /// Notes that the browser has saved `size` bytes of a request's download in the spill directory
  /// so far. They count towards the total until the download is adopted or forgotten. False once
  /// the total has passed `max_bytes`.
  bool note_download(uint64_t request_id, uint64_t size);

  /// A download that ended without a body.
  void forget_download(uint64_t request_id);

  /// Cuts a request's download short without any of its `size` bytes, as they lie in a file of the
  /// browser that cannot be told from another download's.
  std::optional<BodyRef> cut_unknown_download(uint64_t request_id, uint64_t size, uint64_t limit);

  /// Takes up to `limit` of the `size` bytes that the browser has saved of a request's download,
  /// and no more than the total leaves room for. The body stays when the browser removes its file;
  /// the bytes beyond it go back to the file system.
  std::optional<BodyRef> adopt(uint64_t request_id, const fs::path& file, uint64_t size,
                               uint64_t limit);

  uint64_t bytes_spilled() const;

  /// The failure that has made the capture unreliable.
  std::optional<std::string> fatal() const;

  /// Removes the files now. Nothing is stored afterwards.
  void cleanup();

 private:
  struct SpillWriter {
    UniqueFd file;
    Sha256 hasher;
    BodyRef body;
  };

  bool accepts() const { return !first_fatal_ && !cleaned_up_; }
  fs::path fresh_path() const;
  std::optional<SpillWriter> open_writer();
  std::optional<BodyRef> store_whole(std::string_view bytes, uint64_t limit, uint64_t room);
  void spill_into(uint64_t request_id, std::string_view chunk, uint64_t limit, uint64_t room);
  bool append(SpillWriter& writer, std::string_view chunk, uint64_t limit, uint64_t room);
  uint64_t room() const;
  void note_cut_at_max_bytes();
  void record_io_failure(int code);
  void record_fatal(std::string text);

  const fs::path spill_dir_;
  const uint64_t max_bytes_;
  mutable std::mutex mutex_;
  std::unordered_map<uint64_t, SpillWriter> writers_;
  std::unordered_map<uint64_t, uint64_t> downloading_;  ///< Bytes saved so far, by request.
  uint64_t bytes_total_ = 0;
  std::optional<std::string> first_fatal_;
  bool reached_max_bytes_ = false;
  bool cleaned_up_ = false;
};

}  // namespace quovix
