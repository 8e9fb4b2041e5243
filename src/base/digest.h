#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

struct evp_md_ctx_st;

/// Digests are raw bytes unless the name says otherwise.
namespace quovix {

/// Call it before any other use of OpenSSL, which would otherwise free its state at exit while the
/// threads that used it still live.
void initialize_cryptography();

class Sha256 {
 public:
  Sha256();
  void update(std::string_view bytes);
  /// The digest of everything so far.
  std::string digest() const;
  std::string hex() const;

 private:
  std::unique_ptr<evp_md_ctx_st, void (*)(evp_md_ctx_st*)> context_;
};

std::string sha256(std::string_view bytes);
std::string sha256_hex(std::string_view bytes);
Result<std::string> sha256_of_file(const std::filesystem::path& path);
std::string hmac_sha256(std::string_view key, std::string_view message);

/// Takes a time that tells nothing of where the two differ.
bool constant_time_equals(std::string_view a, std::string_view b);

/// Fit for secrets.
std::string random_bytes(size_t count);

}  // namespace quovix
