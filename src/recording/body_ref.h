#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/digest.h"
#include "base/file.h"

namespace quovix {

/// "sha256:" and the digest in lower-case hexadecimal, as archives write it.
std::string warc_sha256(const Sha256& hasher);
std::string warc_sha256(std::string_view bytes);

enum class BodyLoadError { Missing, DigestMismatch };

/// "its spilled body is missing", and the like.
std::string_view to_string(BodyLoadError error);

/// A body on disk: the first `len` bytes of a file.
struct BodyRef {
  /// Passes the bytes to `sink`. Stops at the sink's first failure.
  Result<> stream(const ByteSink& sink) const;

  /// Reads the bytes, showing each piece to `inspect`, and checks that they are still the ones that
  /// were stored. Gives their digest.
  Result<std::string, BodyLoadError> verify(
      const std::function<void(std::string_view)>& inspect = {}) const;

  /// The whole body, verified.
  Result<std::string, BodyLoadError> load() const;

  bool operator==(const BodyRef&) const = default;

  fs::path path;
  std::string digest;  ///< Taken as the bytes arrived; empty when the browser wrote the file.
  uint64_t len = 0;
  bool truncated = false;  ///< The body was longer than the size limit.
};

}  // namespace quovix
