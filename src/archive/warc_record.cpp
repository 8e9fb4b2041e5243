#include "archive/warc_record.h"

#include "archive/dates.h"
#include "base/gzip.h"
#include "base/uuid.h"

namespace quovix {
namespace {

/// Version 7: 48 bits of Unix milliseconds, then random ones.
Uuid time_ordered_uuid() {
  auto id = Uuid::random();
  const auto now = SystemClock::now().time_since_epoch() / 1ms;
  for (size_t i = 0; i < 6; ++i) id.bytes[i] = static_cast<uint8_t>(now >> (40 - 8 * i));
  id.bytes[6] = (id.bytes[6] & 0x0F) | 0x70;
  return id;
}

Result<std::string> header_of(const WarcRecord& record, std::string_view id) {
  auto header = fmt::format("WARC/1.1\r\nWARC-Record-ID: {}\r\nWARC-Type: {}\r\n", id, record.type);
  if (!find_header(record.fields, "WARC-Date")) {
    header += fmt::format("WARC-Date: {}\r\n", format_with_offset(SystemClock::now()));
  }
  header += fmt::format("Content-Length: {}\r\n", record.block.size());
  for (const auto& [name, value] : record.fields) {
    if (value.find_first_of("\r\n") != std::string::npos) return fail("line break in {}", name);
    header += fmt::format("{}: {}\r\n", name, value);
  }
  return header + "\r\n";
}

}  // namespace

WarcBlock::WarcBlock(std::string text) : text_(std::move(text)), digest_(warc_sha256(text_)) {}

Result<WarcBlock, BodyLoadError> WarcBlock::with_body(std::string text, BodyRef body) {
  Sha256 hasher;
  hasher.update(text);
  QUOVIX_TRY_ASSIGN(body.digest,
                    body.verify([&](std::string_view chunk) { hasher.update(chunk); }));
  WarcBlock block(std::move(text));
  block.body_ = std::move(body);
  block.digest_ = warc_sha256(hasher);
  return block;
}

std::optional<std::string> WarcBlock::body_digest() const {
  return body_ ? std::optional(body_->digest) : std::nullopt;
}

Result<> WarcBlock::stream(const ByteSink& sink) const {
  QUOVIX_TRY(sink(text_));
  return body_ ? body_->stream(sink) : Result<>();
}

Result<std::string> WarcWriter::write(WarcRecord record) {
  auto id = fmt::format("<urn:uuid:{}>", time_ordered_uuid());
  QUOVIX_TRY_ASSIGN(const auto header, header_of(record, id));
  const uint64_t offset = file_.size();

  std::optional<GzipWriter> member;
  if (gzip_) member.emplace(file_.sink());
  const ByteSink sink = [&](std::string_view bytes) {
    return member ? member->write(bytes) : file_.write(bytes);
  };
  QUOVIX_TRY(sink(header));
  QUOVIX_TRY(record.block.stream(sink));
  QUOVIX_TRY(sink("\r\n\r\n"));
  if (member) QUOVIX_TRY(member->finish());

  ++record_count_;
  if (auto& entry = record.index_entry) {
    entry->offset = offset;
    entry->length = file_.size() - offset;
    index_.push_back(std::move(*entry));
  }
  return id;
}

Result<> WarcWriter::finish() {
  // Stored archives end with an empty member, and what compares them relies on it.
  if (gzip_) QUOVIX_TRY(file_.write(gzip("")));
  return file_.commit();
}

}  // namespace quovix
