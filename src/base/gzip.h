#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/file.h"
#include "base/result.h"

struct z_stream_s;

namespace quovix {

inline constexpr int kDefaultGzipLevel = 6;

/// Writes one gzip member to a sink.
class GzipWriter {
 public:
  explicit GzipWriter(ByteSink sink, int level = kDefaultGzipLevel);
  GzipWriter(const GzipWriter&) = delete;
  GzipWriter& operator=(const GzipWriter&) = delete;
  ~GzipWriter();

  Result<> write(std::string_view bytes);
  Result<> finish();

 private:
  Result<> compress(std::string_view bytes, int flush);

  ByteSink sink_;
  std::unique_ptr<z_stream_s> stream_;
};

/// Bytes held deflated as they are written, such as text or records that must wait beside larger
/// data until they are read whole: a page's repetitive lines take a fraction of their size while
/// they wait.
class DeflatedText {
 public:
  DeflatedText();
  // The writer's sink appends to this object.
  DeflatedText(const DeflatedText&) = delete;
  DeflatedText& operator=(const DeflatedText&) = delete;

  void append(std::string_view text);
  /// The bytes written so far, `size()` of them. Nothing may be written after.
  std::string take();
  size_t size() const { return size_; }

 private:
  std::string deflated_;
  GzipWriter writer_;
  size_t size_ = 0;
};

std::string gzip(std::string_view bytes, int level = kDefaultGzipLevel);
bool is_gzip(std::string_view bytes);
/// All members, joined. Fails when they hold more than `limit` bytes.
Result<std::string> gunzip(std::string_view bytes, size_t limit);

}  // namespace quovix
