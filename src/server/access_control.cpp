/*
 * Decides whether a server request may proceed, by a credential in its authorization header or by
 * a signed query. The constructor settles which credentials and signing settings apply, and the
 * other methods only read them. The credential paths meet in `check` and the signature refusals in
 * `refuse`; both record the failure in the metrics and build the response. `admits` gives a bare
 * yes or no without either.
 */
#include "server/access_control.h"

#include <algorithm>

#include "base/digest.h"
#include "base/text.h"

namespace quovix {
namespace {

struct SignatureRefusal {
  SignatureCheck fault;
  std::string_view reason;
  int status;
  const char* text;
};

// Needs a row for every fault except `Valid`, since `refuse` dereferences the search result
// without testing it. `reason` goes to the metrics and `text` into the response.
constexpr SignatureRefusal kSignatureRefusals[] = {
    {SignatureCheck::MissingSignature, "missing_signature", 401, "Missing signature"},
    {SignatureCheck::InvalidSignature, "invalid_signature", 403, "Invalid signature"},
    {SignatureCheck::ExpiredSignature, "expired_signature", 403, "Signed URL has expired"},
    {SignatureCheck::MissingExpires, "missing_expires", 403, "Missing required expires parameter"},
    {SignatureCheck::ExpiresTooFar, "expires_too_far", 403, "Expires too far in future"},
};

}  // namespace

AccessControl::AccessControl(const QuovixArgs& args, Metrics& metrics) : metrics_(metrics) {
  // A token wins over basic authentication when both are set.
  if (args.server_token_auth)
    credential_ = {"Bearer", *args.server_token_auth};
  else if (args.server_basic_auth)
    credential_ = {"Basic", *args.server_basic_auth};
  // The metrics endpoint shares the main credential unless it has one of its own, which then
  // replaces it there.
  metrics_credential_ = credential_;
  if (args.server_prometheus_auth) metrics_credential_ = {"Basic", *args.server_prometheus_auth};
  if (args.server_signed_url) {
    // Expects a configuration that is already known to parse, as a failure is not handled here.
    signing_ = SignedUrlConfig::parse(*args.server_signed_url).value();
    signing_->max_age = args.server_signed_url_max_age;
  }
}

Admission AccessControl::authenticate(const http::Request& request,
                                      const RequestLabels& labels) const {
  return check(credential_, request, labels);
}

Admission AccessControl::authorize(const http::Request& request,
                                   const RequestLabels& labels) const {
  // A valid signature does not rescue a wrong credential.
  if (!signing_ || (credential_ && request.header("authorization")))
    return authenticate(request, labels);
  auto verdict = verify_signature(request.query, *signing_, unix_seconds());
  if (verdict == SignatureCheck::Valid) return Proof::Signature;
  return std::unexpected(refuse(verdict, labels));
}

// Follows the choice made in `authorize` when `by_signature` is true, and the one in
// `authenticate` when it is false. The two have to change together.
bool AccessControl::admits(const http::Request& request, bool by_signature) const {
  auto given = request.header("authorization");
  if (by_signature && signing_ && !(credential_ && given))
    return verify_signature(request.query, *signing_, unix_seconds()) == SignatureCheck::Valid;
  return !credential_ || (given && credential_->matches(*given));
}

Admission AccessControl::authorize_metrics(const http::Request& request) const {
  return check(metrics_credential_, request, {RequestEndpoint::Metrics, "none"});
}

http::Response AccessControl::refuse_as_unsigned(const RequestLabels& labels) const {
  return refuse(SignatureCheck::InvalidSignature, labels);
}

bool AccessControl::gives_two_credentials(const http::Request& request) {
  // Counts fields, not distinct values, so the same credential sent twice also gives true.
  return std::ranges::count_if(request.headers, [](const auto& field) {
           return equals_ignore_case(field.first, "Authorization");
         }) > 1;
}

/// The scheme is a token of any case, and spaces part it from the credential.
bool AccessControl::Credential::matches(std::string_view given) const {
  auto [given_scheme, rest] = split_once(given, " ").value_or(std::pair(given, ""));
  // Drops the remaining spaces: `bearer   abc` splits at the first one and leaves `abc`. If
  // nothing but spaces is left, the search gives `npos`, which `std::min` cuts down to the size.
  rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
  return equals_ignore_case(given_scheme, scheme) && constant_time_equals(rest, value);
}

Admission AccessControl::check(const std::optional<Credential>& expected,
                               const http::Request& request, const RequestLabels& labels) const {
  // With no credential configured, the header is not even read, and the proof says that none was
  // needed.
  if (!expected) return Proof::NotRequired;
  auto given = request.header("authorization");
  if (given && expected->matches(*given)) return Proof::Credential;

  metrics_.record_auth_failure(labels, given ? "invalid_credentials" : "missing_credentials");
  http::Response response(401);
  response.add_header("WWW-Authenticate", expected->scheme);
  return std::unexpected(std::move(response));
}

http::Response AccessControl::refuse(SignatureCheck fault, const RequestLabels& labels) const {
  const auto& refusal = *std::ranges::find(kSignatureRefusals, fault, &SignatureRefusal::fault);
  metrics_.record_auth_failure(labels, refusal.reason);
  http::Response response(refusal.status, refusal.text);
  // This refusal names no other way in, while the ones below point to the configured credential
  // scheme or, without one, to the need for a signature.
  if (fault == SignatureCheck::ExpiresTooFar) return response;
  if (credential_)
    response.add_header("WWW-Authenticate", credential_->scheme);
  else
    response.add_header("X-Signature-Required", "true");
  return response;
}

}  // namespace quovix
