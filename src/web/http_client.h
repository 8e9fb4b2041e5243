#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "base/result.h"
#include "base/time.h"
#include "web/http_headers.h"
#include "web/ip_address.h"

namespace quovix {

struct ProxySettings {
  std::string server;       ///< A proxy URL, or "host:port".
  std::string credentials;  ///< "user:password", or empty.
};

struct FetchRequest {
  std::string url;  ///< http or https.
  HttpHeaders headers;
  std::optional<std::string> body;  ///< Makes the request a POST.

  /// For the whole exchange, redirects included.
  std::optional<Duration> timeout;

  /// Counted after decompression. A longer body fails, or is cut with `truncate_body`.
  std::size_t max_body_bytes = 256 * 1024 * 1024;
  bool truncate_body = false;

  /// With none allowed, a redirect is the response. Only User-Agent and Content-Type follow a
  /// redirect to another origin.
  int max_redirects = 0;

  /// Without one, the environment's proxy variables apply.
  std::optional<ProxySettings> proxy;
  bool allow_unsafe_ssl = false;

  /// Asked about every address before it is connected to; through a proxy, about the addresses
  /// of the target.
  std::function<bool(const IpAddress&)> allow_address;
};

struct FetchResponse {
  bool ok() const { return status >= 200 && status < 300; }

  int status = 0;
  HttpHeaders headers;
  std::string body;
  bool truncated = false;
  std::string url;  ///< After redirects.
};

struct FetchError {
  enum class Kind { Failed, Blocked, TooLarge, TimedOut, Cancelled };

  Kind kind = Kind::Failed;
  std::string message;  ///< Never holds the URL's path or query, which may carry a key.
};

inline const std::string& to_string(const FetchError& error) { return error.message; }

/// "Not Found" for 404; empty for a status that has none.
std::string_view reason_phrase(int status);

/// Performs one exchange, blocking until it ends or `stop` is requested. Any status is a
/// response. Keeps no cookies.
Result<FetchResponse, FetchError> fetch(FetchRequest request, const std::stop_token& stop = {});

}  // namespace quovix
