/*
 * Stores batches of network events in a file and reads them back. `append` encodes a batch through
 * Writer, puts its length in front and adds both to the end; `for_each_batch` steps from length to
 * length and decodes what lies between through Reader. The bytes carry no field names, so each
 * `put` and the matching `take_start` or `take_completion` must handle the same fields in the same
 * order. `size_` is the end of the last whole batch, and a failed write is cut back to it.
 */
#include "recording/event_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace quovix {
namespace {

// Every field goes as a 64-bit number or as a length and its bytes, in the order below. The file
// lives only as long as its render, so the layout needs no version.

class Writer {
 public:
  // The bytes keep the machine's own order, and Reader::number copies them back the same way. A
  // flag takes the full eight bytes too.
  void number(uint64_t value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out_.append(bytes, sizeof value);
  }
  void signed_number(int64_t value) { number(static_cast<uint64_t>(value)); }
  // With its size in front, a text may hold any byte, zeros included. "GET" becomes the number 3
  // and three bytes, eleven in all.
  void text(std::string_view value) {
    number(value.size());
    out_.append(value);
  }
  void flag(bool value) { number(value ? 1 : 0); }
  // The ticks stay in the clock's own unit, so nothing is rounded. Reader::time must be given the
  // same clock, since the bytes do not name it.
  template <class Clock>
  void time(std::chrono::time_point<Clock, typename Clock::duration> moment) {
    signed_number(moment.time_since_epoch().count());
  }
  void headers(const HttpHeaders& fields) {
    number(fields.size());
    for (const auto& [name, value] : fields) {
      text(name);
      text(value);
    }
  }
  void body(const std::optional<BodyRef>& body) {
    flag(body.has_value());
    if (!body) return;
    text(body->path.native());
    text(body->digest);
    number(body->len);
    flag(body->truncated);
  }
  void block_reason(const std::optional<BlockReason>& reason) {
    flag(reason.has_value());
    if (!reason) return;
    // The index tells the reader which fields follow. Reordering the alternatives of `kind` means
    // renumbering the cases in Reader::block_reason as well.
    number(reason->kind.index());
    std::visit([this](const auto& kind) { block_kind(kind); }, reason->kind);
  }

  std::string take() { return std::move(out_); }

 private:
  void block_kind(const BlockReason::IpBlocked& kind) {
    flag(kind.ip.is_v6);
    // The address bits go as two numbers, upper half first.
    number(static_cast<uint64_t>(kind.ip.bits >> 64));
    number(static_cast<uint64_t>(kind.ip.bits));
  }
  void block_kind(const BlockReason::FilePathTraversal& kind) {
    text(kind.sandbox.native());
    text(kind.attempted.native());
  }
  void block_kind(const BlockReason::RobotsDisallowed&) {}
  void block_kind(const BlockReason::CrossBoundaryNavigation& kind) {
    number(kind.allowed.size());
    for (const auto& url : kind.allowed) text(url);
    text(kind.attempted_url);
  }
  void block_kind(const BlockReason::Adblock& kind) { text(kind.url); }

  std::string out_;
};

// Takes fields off the front of `in_`, a view of bytes that must outlive the reader. A read past
// the end sets `failed_` and empties `in_`, so later reads give zero, false or empty text, and
// callers can test `failed` once at the end instead of after each field.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}

  bool failed() const { return failed_; }
  bool at_end() const { return in_.empty(); }

  uint64_t number() {
    uint64_t value = 0;
    if (in_.size() < sizeof value) {
      failed_ = true;
      in_ = {};
      return 0;
    }
    std::memcpy(&value, in_.data(), sizeof value);
    in_.remove_prefix(sizeof value);
    return value;
  }
  int64_t signed_number() { return static_cast<int64_t>(number()); }
  std::string text() {
    const auto size = number();
    // Compared before the copy, so a damaged size ends in a failure and not in a text that is
    // silently shorter.
    if (size > in_.size()) {
      failed_ = true;
      in_ = {};
      return {};
    }
    std::string value(in_.substr(0, size));
    in_.remove_prefix(size);
    return value;
  }
  bool flag() { return number() != 0; }
  template <class Clock>
  std::chrono::time_point<Clock, typename Clock::duration> time() {
    return std::chrono::time_point<Clock, typename Clock::duration>(
        typename Clock::duration(signed_number()));
  }
  HttpHeaders headers() {
    HttpHeaders fields(count());
    for (auto& [name, value] : fields) {
      name = text();
      value = text();
    }
    return fields;
  }
  std::optional<BodyRef> body() {
    if (!flag()) return std::nullopt;
    BodyRef body{.path = text()};
    body.digest = text();
    body.len = number();
    body.truncated = flag();
    return body;
  }
  std::optional<BlockReason> block_reason() {
    if (!flag()) return std::nullopt;
    switch (number()) {
      case 0: {
        BlockReason::IpBlocked kind;
        kind.ip.is_v6 = flag();
        // The upper half is read in a statement of its own because the operands of `|` may be
        // evaluated in either order, which could swap the halves.
        const auto high = number();
        kind.ip.bits = (IpAddress::Bits{high} << 64) | number();
        return BlockReason{kind};
      }
      case 1: {
        BlockReason::FilePathTraversal kind{.sandbox = text()};
        kind.attempted = text();
        return BlockReason{std::move(kind)};
      }
      case 2:
        return BlockReason{BlockReason::RobotsDisallowed{}};
      case 3: {
        BlockReason::CrossBoundaryNavigation kind;
        kind.allowed.resize(count());
        for (auto& url : kind.allowed) url = text();
        kind.attempted_url = text();
        return BlockReason{std::move(kind)};
      }
      case 4:
        return BlockReason{BlockReason::Adblock{text()}};
      default:
        // The remaining input is kept here, so the rest of the event is still read, with
        // meaningless values; `failed_` makes decode_events throw the result away.
        failed_ = true;
        return std::nullopt;
    }
  }

 private:
  /// A count of items that take at least one number each, so a damaged one cannot ask for more.
  size_t count() {
    // Dividing what is left cannot overflow, as multiplying the count could. With 24 bytes left, a
    // count of 3 passes and 4 fails.
    const auto value = number();
    if (value > in_.size() / sizeof(uint64_t)) {
      failed_ = true;
      in_ = {};
      return 0;
    }
    return value;
  }

  std::string_view in_;
  bool failed_ = false;
};

// Neither kind is 0, the value that a failed `number` gives, so a cut-off tail is not taken for an
// event.
enum Kind : uint64_t { kStart = 1, kCompletion = 2 };

void put(Writer& out, const RequestStartEvent& start) {
  out.number(kStart);
  out.flag(start.request_id.has_value());
  // Written even when the id is absent, so that the fields have fixed places; the flag before it
  // tells a missing id from a real 0.
  out.number(start.request_id.value_or(0));
  out.text(start.url);
  out.time(start.request_time);
  out.time(start.started_date_time);
  out.block_reason(start.block_reason);
  out.text(start.method);
  out.headers(start.headers);
  out.body(start.body);
  out.number(start.body_size);
}

void put(Writer& out, const RequestCompleteEvent& completion) {
  out.number(kCompletion);
  out.number(completion.request_id);
  out.text(completion.url);
  out.time(completion.request_time);
  out.flag(completion.duration.has_value());
  out.signed_number(completion.duration.value_or(Duration()).count());
  out.number(completion.http_status);
  out.text(completion.status_text);
  out.flag(completion.content_type.has_value());
  out.text(completion.content_type.value_or(""));
  out.number(completion.bytes_received);
  out.signed_number(completion.error_code);
  out.headers(completion.headers);
  out.body(completion.body);
  out.flag(completion.body_incomplete);
}

RequestStartEvent take_start(Reader& in) {
  RequestStartEvent start;
  const bool has_id = in.flag();
  const auto id = in.number();
  if (has_id) start.request_id = id;
  start.url = in.text();
  start.request_time = in.time<Clock>();
  start.started_date_time = in.time<SystemClock>();
  start.block_reason = in.block_reason();
  start.method = in.text();
  start.headers = in.headers();
  start.body = in.body();
  start.body_size = in.number();
  return start;
}

RequestCompleteEvent take_completion(Reader& in) {
  RequestCompleteEvent completion{.request_id = in.number()};
  completion.url = in.text();
  completion.request_time = in.time<Clock>();
  // The duration and the content type are read whether or not their flags are set, because `put`
  // writes a filler value for an absent one. Skipping it would shift the fields that follow.
  const bool has_duration = in.flag();
  const auto duration = Duration(in.signed_number());
  if (has_duration) completion.duration = duration;
  completion.http_status = static_cast<uint16_t>(in.number());
  completion.status_text = in.text();
  const bool has_type = in.flag();
  auto type = in.text();
  if (has_type) completion.content_type = std::move(type);
  completion.bytes_received = in.number();
  // Negative codes survive the trip through an unsigned number: -105 is stored as 2^64 - 105 and
  // wraps back to -105.
  completion.error_code = static_cast<int>(in.signed_number());
  completion.headers = in.headers();
  completion.body = in.body();
  completion.body_incomplete = in.flag();
  return completion;
}

}  // namespace

std::string encode_events(std::span<const UrlEvent> events) {
  Writer out;
  for (const auto& event : events) std::visit([&](const auto& kind) { put(out, kind); }, event);
  return out.take();
}

Result<std::vector<UrlEvent>> decode_events(std::string_view bytes) {
  Reader in(bytes);
  std::vector<UrlEvent> events;
  while (!in.at_end() && !in.failed()) {
    const auto kind = in.number();
    if (kind == kStart) {
      events.emplace_back(take_start(in));
    } else if (kind == kCompletion) {
      events.emplace_back(take_completion(in));
    } else {
      return fail("unknown kind of event {}", kind);
    }
  }
  // The events decoded so far are dropped as well, since the last of them may be filled with zeros
  // and empty texts.
  if (in.failed()) return fail("the events are cut short");
  return events;
}

Result<> EventFile::append(std::span<const UrlEvent> batch) {
  if (uncut_) return fail("{} holds part of a batch that could not be cut off", path_);
  // Opening is left until there is something to write, and is tried again by the next call if it
  // fails. O_TRUNC discards what an earlier file at this path held.
  if (!fd_) {
    QUOVIX_TRY(create_directories_for(path_));
    QUOVIX_TRY_ASSIGN(fd_, open_file(path_, O_RDWR | O_CREAT | O_TRUNC, 0600));
  }
  auto bytes = encode_events(batch);
  Writer length;
  length.number(bytes.size());
  // The length does not count its own eight bytes. A batch of 40 bytes takes 48 in the file, so
  // `size_` goes from 100 to 148.
  bytes.insert(0, length.take());
  if (auto written = write_all(fd_.get(), bytes); !written) {
    // What was written of this batch is cut off, so the file stays readable. A later batch
    // written after a part that stayed would be misread, so then nothing more is written.
    const auto end = static_cast<off_t>(size_);
    // ftruncate does not move the write position. Without the lseek, the next batch would land
    // beyond the new end and leave a gap of zeros before it.
    if (ftruncate(fd_.get(), end) != 0 || lseek(fd_.get(), end, SEEK_SET) != end) {
      uncut_ = true;
      return fail("could not write {}: {}, nor cut off what was written: {}", path_,
                  written.error(), os_error());
    }
    return written;
  }
  size_ += bytes.size();
  return {};
}

// `size` has to be a value that `size()` gave, because that is where a batch ends. Reads go
// through pread, which leaves the position used by `append` alone. With a size of 0 the descriptor
// is not touched, so this works before the first append.
Result<> EventFile::for_each_batch(
    uint64_t size, const std::function<Result<>(std::vector<UrlEvent>)>& visit) const {
  std::string bytes;
  for (uint64_t offset = 0; offset < size;) {
    uint64_t length = 0;
    const auto header = pread(fd_.get(), &length, sizeof length, static_cast<off_t>(offset));
    // A short read leaves errno unset, so it is reported as EIO.
    if (header != sizeof length)
      return fail("could not read {}: {}", path_, os_error(header < 0 ? errno : EIO));
    offset += sizeof length;
    // Tested before the buffer grows, so a damaged length cannot ask for more memory than the
    // range being read.
    if (length > size - offset) return fail("{} is damaged", path_);
    bytes.resize(length);
    // pread may return fewer bytes than were asked for, so the batch is collected in as many reads
    // as it takes.
    for (uint64_t read = 0; read < length;) {
      const auto got =
          pread(fd_.get(), bytes.data() + read, length - read, static_cast<off_t>(offset + read));
      if (got <= 0) return fail("could not read {}: {}", path_, os_error(got == 0 ? EIO : errno));
      read += static_cast<uint64_t>(got);
    }
    offset += length;
    auto events = decode_events(bytes);
    if (!events) return fail("{} is damaged: {}", path_, events.error());
    QUOVIX_TRY(visit(std::move(*events)));
  }
  return {};
}

}  // namespace quovix
