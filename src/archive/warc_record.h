#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/cdx_output.h"
#include "recording/body_ref.h"
#include "web/http_headers.h"

namespace quovix {

/// What a record holds: a text, and after it perhaps a body from disk.
class WarcBlock {
 public:
  explicit WarcBlock(std::string text);

  /// Reads the body once, to verify it and to take the digests.
  static Result<WarcBlock, BodyLoadError> with_body(std::string text, BodyRef body);

  uint64_t size() const { return text_.size() + (body_ ? body_->len : 0); }
  const std::string& digest() const { return digest_; }
  std::optional<std::string> body_digest() const;
  Result<> stream(const ByteSink& sink) const;

 private:
  std::string text_;
  std::optional<BodyRef> body_;
  std::string digest_;
};

struct WarcRecord {
  std::string_view type;
  WarcBlock block;
  /// They follow the id, the type and the length. Without a WARC-Date the record is dated now.
  HttpHeaders fields;
  /// For a record that is indexed; the writer fills in its place.
  std::optional<CdxEntry> index_entry = {};
};

/// Writes WARC 1.1 records, each in a gzip member of its own when compressing, so that a reader can
/// start at any record.
class WarcWriter {
 public:
  WarcWriter(OutputFile file, bool gzip) : file_(std::move(file)), gzip_(gzip) {}

  /// Gives the record's WARC-Record-ID.
  Result<std::string> write(WarcRecord record);
  Result<> finish();

  size_t record_count() const { return record_count_; }
  const std::vector<CdxEntry>& index() const { return index_; }

 private:
  OutputFile file_;
  bool gzip_;
  size_t record_count_ = 0;
  std::vector<CdxEntry> index_;
};

}  // namespace quovix
