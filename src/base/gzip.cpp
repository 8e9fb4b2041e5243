#include "base/gzip.h"

#define ZLIB_CONST
#include <zlib.h>

#include <array>
#include <new>

#include "base/utility.h"

namespace quovix {
namespace {

constexpr int kGzipWindowBits = MAX_WBITS + 16;
constexpr size_t kMaxInput = size_t{1} << 30;

using Buffer = std::array<char, size_t{32} * 1024>;

/// Hands the stream as much of `bytes` as its counter can hold, once it has used up the last.
void feed(z_stream& stream, std::string_view& bytes) {
  if (stream.avail_in > 0) return;
  stream.next_in = reinterpret_cast<const Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(std::min(bytes.size(), kMaxInput));
  bytes.remove_prefix(stream.avail_in);
}

void aim(z_stream& stream, Buffer& buffer) {
  stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
  stream.avail_out = buffer.size();
}

/// Appends every member of `bytes` to `plain`. Fails when `plain` would hold more than `limit`.
Result<> inflate_into(std::string& plain, std::string_view bytes, size_t limit) {
  z_stream stream{};
  if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) throw std::bad_alloc();
  ScopeExit release([&] { inflateEnd(&stream); });

  Buffer buffer;
  while (true) {
    feed(stream, bytes);
    aim(stream, buffer);
    int status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) return fail("corrupt gzip stream");
    plain.append(buffer.data(), buffer.size() - stream.avail_out);
    if (plain.size() > limit) return fail("gzip stream holds more than {} bytes", limit);
    if (status != Z_STREAM_END) continue;
    if (stream.avail_in == 0 && bytes.empty()) return {};
    inflateReset(&stream);
  }
}

}  // namespace

GzipWriter::GzipWriter(ByteSink sink, int level)
    : sink_(std::move(sink)), stream_(std::make_unique<z_stream>()) {
  if (deflateInit2(stream_.get(), level, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK)
    throw std::bad_alloc();
}

GzipWriter::~GzipWriter() { deflateEnd(stream_.get()); }

Result<> GzipWriter::write(std::string_view bytes) { return compress(bytes, Z_NO_FLUSH); }

Result<> GzipWriter::finish() { return compress({}, Z_FINISH); }

Result<> GzipWriter::compress(std::string_view bytes, int flush) {
  Buffer buffer;
  do {
    feed(*stream_, bytes);
    aim(*stream_, buffer);
    if (deflate(stream_.get(), flush) == Z_STREAM_ERROR) return fail("gzip stream is closed");
    QUOVIX_TRY(sink_({buffer.data(), buffer.size() - stream_->avail_out}));
  } while (stream_->avail_out == 0 || !bytes.empty());
  return {};
}

std::string gzip(std::string_view bytes, int level) {
  std::string packed;
  GzipWriter writer(
      [&](std::string_view chunk) -> Result<> {
        packed += chunk;
        return {};
      },
      level);
  writer.write(bytes).value();
  writer.finish().value();
  return packed;
}

DeflatedText::DeflatedText()
    : writer_(
          [this](std::string_view chunk) -> Result<> {
            deflated_ += chunk;
            return {};
          },
          // The fastest level: the text is read back within the same call, and lines of a page
          // repeat enough to shrink several times over even so.
          1) {}

void DeflatedText::append(std::string_view text) {
  writer_.write(text).value();  // Appending to a string cannot fail.
  size_ += text.size();
}

std::string DeflatedText::take() {
  writer_.finish().value();
  std::string text;
  text.reserve(size_);
  inflate_into(text, std::exchange(deflated_, {}), size_).value();  // Written here, whole.
  return text;
}

bool is_gzip(std::string_view bytes) { return bytes.starts_with("\x1f\x8b"); }

Result<std::string> gunzip(std::string_view bytes, size_t limit) {
  std::string plain;
  QUOVIX_TRY(inflate_into(plain, bytes, limit));
  return plain;
}

}  // namespace quovix
