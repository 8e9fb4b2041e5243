/*
 * Feeds the file to SHA-256 chunk by chunk and wraps the base64 digest in colons; a read error is
 * returned instead.
 */
#include "server/content_digest.h"

#include "base/digest.h"
#include "base/encoding.h"
#include "base/file.h"

namespace quovix {

Result<std::string> compute_content_digest(int fd) {
  Sha256 hash;
  QUOVIX_TRY(read_chunks(fd, [&](std::string_view chunk) -> Result<> {
    hash.update(chunk);
    return {};
  }));
  return fmt::format("sha-256=:{}:", base64_encode(hash.digest()));
}

}  // namespace quovix
