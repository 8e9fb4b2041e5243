/*
 * Signs query strings and checks signed ones. Both sides reduce the query to the same canonical
 * form and compute an HMAC over it, so a signature survives reordering and re-escaping. Every
 * other parameter, `expires` included, is covered by the signature.
 */
#include "request/url_signing.h"

#include <algorithm>

#include "base/digest.h"
#include "base/encoding.h"
#include "base/number.h"
#include "base/product.h"
#include "base/text.h"
#include "web/percent_encoding.h"

namespace quovix {
namespace {

constexpr std::string_view kSignature = "signature";
constexpr std::string_view kExpires = "expires";

// With repeated names the first one counts. The view points into `pairs`, which must outlive it.
std::optional<std::string_view> first_value(const FormPairs& pairs, std::string_view name) {
  const auto found = std::ranges::find(pairs, name, &FormPairs::value_type::first);
  if (found == pairs.end()) return std::nullopt;
  return found->second;
}

/// A secret given without its prefix may hold a colon, so only what plainly names an algorithm
/// is repeated in an error.
std::string_view shown_algorithm(std::string_view name) {
  // Lower-cased only for the comparison; the name is shown as it was written.
  const auto lower = ascii_lower(trim(name));
  for (const auto family : {"hmac", "sha", "md5", "rsa", "ed25519"})
    if (lower.starts_with(family)) return name;
  return kFiltered;
}

}  // namespace

Result<SignedUrlConfig> SignedUrlConfig::parse(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos)
    return fail("Invalid signed URL config: expected '<algorithm>:<secret>', got '{}'", kFiltered);
  if (const auto algorithm = text.substr(0, colon); algorithm != "hmac-sha256")
    return fail("Unknown signing algorithm: '{}'", shown_algorithm(algorithm));
  if (colon + 1 == text.size()) return fail("Invalid signed URL config: secret cannot be empty");
  // Splits at the first colon only, so `hmac-sha256:a:b` gives the secret `a:b`. `max_age` stays
  // unset for the caller to fill in.
  return SignedUrlConfig{std::string(text.substr(colon + 1))};
}

std::string canonical_query_string(std::string_view query) {
  auto pairs = parse_form(query);
  std::erase_if(pairs, [](const auto& pair) { return pair.first == kSignature; });
  // Orders by name and then by value, so `b=2&signature=x&a=1` becomes `a=1&b=2`. Changing this
  // form would invalidate URLs that are already signed.
  std::ranges::sort(pairs);
  return serialize_form(pairs);
}

std::string sign_query(std::string_view query, const SignedUrlConfig& config) {
  return hex_encode(hmac_sha256(config.secret, canonical_query_string(query)));
}

SignatureCheck verify_signature(std::string_view query, const SignedUrlConfig& config,
                                uint64_t now) {
  const auto pairs = parse_form(query);
  const auto signature = first_value(pairs, kSignature);
  if (!signature) return SignatureCheck::MissingSignature;
  // Lower-casing accepts a signature in upper-case hexadecimal. The comparison takes constant
  // time, so its duration does not tell how much of a guess was right.
  if (!constant_time_equals(ascii_lower(*signature), sign_query(query, config)))
    return SignatureCheck::InvalidSignature;

  const auto expires =
      parse_integer<uint64_t>(first_value(pairs, kExpires).value_or(std::string_view()));
  if (!expires) return config.max_age ? SignatureCheck::MissingExpires : SignatureCheck::Valid;
  if (*expires < now) return SignatureCheck::ExpiredSignature;
  // The expiry test above keeps this subtraction from wrapping around. With `now` at 1000 and a
  // `max_age` of 60, an `expires` of 999 has expired, 1000 to 1060 is valid and 1061 is too far
  // ahead.
  if (config.max_age && *expires - now > *config.max_age) return SignatureCheck::ExpiresTooFar;
  return SignatureCheck::Valid;
}

std::string query_without_signing_params(std::string_view query) {
  auto pairs = parse_form(query);
  std::erase_if(
      pairs, [](const auto& pair) { return pair.first == kSignature || pair.first == kExpires; });
  return serialize_form(pairs);
}

}  // namespace quovix
