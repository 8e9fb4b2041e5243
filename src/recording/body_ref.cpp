/*
 * Reads spilled bodies back from disk and checks them. Loading builds on verifying, which builds
 * on streaming, so a loaded body has passed both the length and the digest check.
 */
#include "recording/body_ref.h"

#include "base/log.h"

namespace quovix {

std::string warc_sha256(const Sha256& hasher) { return "sha256:" + hasher.hex(); }

std::string warc_sha256(std::string_view bytes) { return "sha256:" + sha256_hex(bytes); }

std::string_view to_string(BodyLoadError error) {
  return error == BodyLoadError::Missing
             ? "its spilled body is missing"
             : "its spilled body failed the digest check (content mismatch)";
}

Result<> BodyRef::stream(const ByteSink& sink) const {
  uint64_t left = len;
  QUOVIX_TRY(read_chunks(path, [&](std::string_view chunk) {
    // Cuts off what the file holds beyond the body: with a length of 10, chunks of 8 and 8 reach
    // the sink as 8 and 2. Later chunks come out empty and are not passed on.
    chunk = chunk.substr(0, left);
    left -= chunk.size();
    return chunk.empty() ? Result<>() : sink(chunk);
  }));
  if (left > 0) return fail("the file is shorter than the body");
  return {};
}

// The inspector sees chunks before the digest is known, so its results count only if this
// succeeds.
Result<std::string, BodyLoadError> BodyRef::verify(
    const std::function<void(std::string_view)>& inspect) const {
  Sha256 hasher;
  const auto read = stream([&](std::string_view chunk) {
    hasher.update(chunk);
    if (inspect) inspect(chunk);
    return Result<>();
  });
  if (!read) {
    log::debug("could not read spilled resource path={} error={}", path, read.error());
    return std::unexpected(BodyLoadError::Missing);
  }
  auto found = warc_sha256(hasher);
  // Without a recorded digest, the computed one is returned unchecked.
  if (digest.empty() || found == digest) return found;
  log::debug("spilled resource digest does not match its ingress digest path={}", path);
  return std::unexpected(BodyLoadError::DigestMismatch);
}

Result<std::string, BodyLoadError> BodyRef::load() const {
  std::string bytes;
  QUOVIX_TRY(verify([&](std::string_view chunk) { bytes += chunk; }));
  return bytes;
}

}  // namespace quovix
