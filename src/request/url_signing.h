#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quovix {

/// How signed URLs are made and checked. HMAC-SHA256 is the only algorithm.
struct SignedUrlConfig {
  /// Reads "hmac-sha256:<secret>". The error never repeats what may be the secret.
  static Result<SignedUrlConfig> parse(std::string_view text);

  std::string secret;
  std::optional<uint64_t> max_age;  ///< How many seconds ahead `expires` may lie.
};

enum class SignatureCheck {
  Valid,
  MissingSignature,
  InvalidSignature,
  ExpiredSignature,
  MissingExpires,
  ExpiresTooFar,
};

/// The query without "signature", sorted and re-encoded, so that neither the order of its
/// parameters nor their escaping matters.
std::string canonical_query_string(std::string_view query);

/// The value of the "signature" parameter for `query`, in lower-case hexadecimal.
std::string sign_query(std::string_view query, const SignedUrlConfig& config);

/// `now` is in Unix seconds. A forged query is reported as such even when it has also expired.
SignatureCheck verify_signature(std::string_view query, const SignedUrlConfig& config,
                                uint64_t now);

/// The query without "expires" and "signature", in its own order.
std::string query_without_signing_params(std::string_view query);

}  // namespace quovix
