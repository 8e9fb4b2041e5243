#pragma once

#include <functional>
#include <span>
#include <vector>

#include "base/file.h"
#include "recording/url_event.h"

namespace quovix {

/// Network events kept on disk, so that a long crawl does not hold every request it made in
/// memory. They are written in batches and read back batch by batch, exactly as they were.
class EventFile {
 public:
  /// The file is made by the first `append`.
  explicit EventFile(fs::path path) : path_(std::move(path)) {}

  /// Of the batches appended so far.
  uint64_t size() const { return size_; }

  /// A batch that fails is not in the file. Once what was written of one cannot be cut off, every
  /// later batch fails too.
  Result<> append(std::span<const UrlEvent> batch);

  /// Each batch in the order it was appended, of the first `size` bytes. May be called while
  /// another thread appends. Stops at the visitor's first failure.
  Result<> for_each_batch(uint64_t size,
                          const std::function<Result<>(std::vector<UrlEvent>)>& visit) const;

 private:
  fs::path path_;
  UniqueFd fd_;
  uint64_t size_ = 0;
  bool uncut_ = false;  ///< Part of a batch is left after `size_`.
};

/// The bytes of one batch, and back.
std::string encode_events(std::span<const UrlEvent> events);
Result<std::vector<UrlEvent>> decode_events(std::string_view bytes);

}  // namespace quovix
