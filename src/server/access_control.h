#pragma once

#include <optional>
#include <string>

#include "cli/quovix_args.h"
#include "http/message.h"
#include "request/url_signing.h"
#include "server/metrics.h"

namespace quovix {

/// What let a request in.
enum class Proof { NotRequired, Credential, Signature };

/// A pass, or the response that refuses the request.
using Admission = Result<Proof, http::Response>;

/// The server's credentials and signed URLs. Every refusal is counted in the metrics.
class AccessControl {
 public:
  /// `args` must have been validated.
  AccessControl(const QuovixArgs& args, Metrics& metrics);

  /// By the credential alone.
  Admission authenticate(const http::Request& request, const RequestLabels& labels) const;

  /// By the credential or, when none is presented, by a signed query.
  Admission authorize(const http::Request& request, const RequestLabels& labels) const;

  /// By the metrics credential if there is one, else by the main one.
  Admission authorize_metrics(const http::Request& request) const;

  /// Whether `authenticate`, or with `by_signature` `authorize`, would let the request in; it
  /// counts no refusal.
  bool admits(const http::Request& request, bool by_signature) const;

  /// The 403 for a request that asks for more than its signature covers.
  http::Response refuse_as_unsigned(const RequestLabels& labels) const;

  const std::optional<SignedUrlConfig>& signing() const { return signing_; }
  /// Whether a credential guards renders, purges, assets and MCP.
  bool needs_credential() const { return credential_.has_value(); }
  /// Whether a credential guards the metrics.
  bool needs_metrics_credential() const { return metrics_credential_.has_value(); }

  /// Which of two credentials counts would be a guess, and two readers might guess apart, so
  /// such a request is refused on every route.
  static bool gives_two_credentials(const http::Request& request);

 private:
  struct Credential {
    bool matches(std::string_view given) const;

    std::string scheme;
    std::string value;
  };

  Admission check(const std::optional<Credential>& expected, const http::Request& request,
                  const RequestLabels& labels) const;
  http::Response refuse(SignatureCheck fault, const RequestLabels& labels) const;

  std::optional<Credential> credential_;
  std::optional<Credential> metrics_credential_;
  std::optional<SignedUrlConfig> signing_;
  Metrics& metrics_;
};

}  // namespace quovix
