/*
 * Hashes byte strings and files with SHA-256, signs messages with HMAC-SHA-256 and draws random
 * bytes from the kernel. The hash functions feed a `Sha256`, whose OpenSSL context gathers the
 * input; results are 32 raw bytes, or hexadecimal text where the name says so. Library failures
 * throw through `require`, while a file that cannot be read comes back as an error `Result`.
 */
#include "base/digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/random.h>

#include <stdexcept>

#include "base/encoding.h"
#include "base/file.h"
#include "base/utility.h"

namespace quovix {
namespace {

constexpr size_t kDigestSize = 32;

unsigned char* writable(std::string& bytes) {
  return reinterpret_cast<unsigned char*>(bytes.data());
}

/// These calls fail only when memory or the system's entropy is gone.
void require(bool succeeded) {
  if (!succeeded) throw std::runtime_error("the cryptography library failed");
}

}  // namespace

void initialize_cryptography() {
  require(OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1);
}

Sha256::Sha256() : context_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
  require(context_ && EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) == 1);
}

void Sha256::update(std::string_view bytes) {
  require(EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) == 1);
}

std::string Sha256::digest() const {
  // Finalizing ends a context, so it is done on a copy: `update` can go on afterwards, and a later
  // `digest` covers the old and the new bytes together.
  CHandle<EVP_MD_CTX, EVP_MD_CTX_free> copy(EVP_MD_CTX_new());
  std::string digest(kDigestSize, '\0');
  require(copy && EVP_MD_CTX_copy_ex(copy.get(), context_.get()) == 1 &&
          EVP_DigestFinal_ex(copy.get(), writable(digest), nullptr) == 1);
  return digest;
}

std::string Sha256::hex() const { return hex_encode(digest()); }

std::string sha256(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.digest();
}

std::string sha256_hex(std::string_view bytes) { return hex_encode(sha256(bytes)); }

Result<std::string> sha256_of_file(const std::filesystem::path& path) {
  Sha256 hash;
  QUOVIX_TRY(read_chunks(path, [&](std::string_view chunk) -> Result<> {
    hash.update(chunk);
    return {};
  }));
  return hash.digest();
}

std::string hmac_sha256(std::string_view key, std::string_view message) {
  std::string digest(kDigestSize, '\0');
  // An empty view may hold a null pointer, so an empty key is passed as a real address with length
  // zero.
  require(HMAC(EVP_sha256(), key.empty() ? "" : key.data(), static_cast<int>(key.size()),
               reinterpret_cast<const unsigned char*>(message.data()), message.size(),
               writable(digest), nullptr) != nullptr);
  return digest;
}

bool constant_time_equals(std::string_view a, std::string_view b) {
  // Comparing digests hides the lengths too.
  return CRYPTO_memcmp(sha256(a).data(), sha256(b).data(), kDigestSize) == 0;
}

std::string random_bytes(size_t count) {
  std::string bytes(count, '\0');
  // OpenSSL's generator would leave state behind on each thread of the pool.
  for (size_t filled = 0; filled < count;) {
    // The kernel may hand over fewer bytes than asked, or none when a signal interrupts it, so the
    // loop goes on from `filled` until `count` is reached.
    auto taken = getrandom(bytes.data() + filled, count - filled, 0);
    require(taken >= 0 || errno == EINTR);
    if (taken > 0) filled += taken;
  }
  return bytes;
}

}  // namespace quovix
