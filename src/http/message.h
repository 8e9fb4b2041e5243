#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/file.h"
#include "base/task.h"
#include "web/http_headers.h"

namespace quovix::http {

/// The transport reads no more of a request than this. A route may allow less.
inline constexpr std::size_t kMaxHeadBytes = 256 * 1024;
inline constexpr std::size_t kMaxBodyBytes = 4 * 1024 * 1024;

/// How long a client may take over a request's body, over accepting more of a response, and
/// between requests.
inline constexpr Duration kClientPatience = 60s;
/// How long a whole request head may take to arrive, from its first byte or from the connection.
inline constexpr Duration kHeadPatience = 10s;

struct Request {
  /// Splits a request target, which may be in absolute form.
  void set_target(std::string_view target);

  std::optional<std::string_view> header(std::string_view name) const {
    return find_header(headers, name);
  }
  bool body_exceeds(std::size_t limit) const { return body_too_large || body.size() > limit; }

  std::string method;
  std::string path;
  std::string query;    ///< As received, without "?".
  HttpHeaders headers;  ///< HTTP/2's authority is given as Host.
  std::string body;
  bool body_too_large = false;  ///< Longer than `kMaxBodyBytes`; `body` is then incomplete.
  bool body_withheld = false;   ///< The body was not let in, and `body` is empty.
};

/// A response body, taken piece by piece as the client accepts it. It is destroyed when it has
/// been sent or the client has left.
class Body {
 public:
  virtual ~Body() = default;

  /// Absent when it is not known in advance.
  virtual std::optional<std::uint64_t> size() const = 0;

  /// Empty at the end. After a failure the client is shown a broken response, not a short one.
  virtual Task<Result<std::string>> next() = 0;
};

std::unique_ptr<Body> text_body(std::string text);

/// The whole file, wherever its offset stands.
std::unique_ptr<Body> file_body(UniqueFd file);

struct Response {
  /// Without any header, not even Content-Type.
  explicit Response(int status, std::string text = "")
      : status(status), body(text_body(std::move(text))) {}

  /// As "text/plain; charset=utf-8".
  static Response plain_text(int status, std::string text);

  void add_header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
  }

  /// False for the statuses that never have a body.
  bool has_content() const { return status != 204 && status != 304; }

  int status;
  HttpHeaders headers;
  std::unique_ptr<Body> body;
  std::shared_ptr<void> attachment;  ///< Released once the response is sent or given up.
  /// An event stream that sends only when something happens. While it waits, its connection is
  /// not at work, and may be closed to make room for another.
  bool only_waits = false;
};

/// Answers a request. It is cancelled when the client leaves. For HEAD the transport drops the
/// body.
using Handler = std::function<Task<Response>(Request)>;

/// Whether the body of a request whose head has come will be read. Over HTTP/2, where a client
/// may send bodies on a hundred streams at once, a body is let in only then; otherwise the
/// handler is called at once, with `body_withheld` set.
using HeadCheck = std::function<bool(const Request& head)>;

/// Runs `handler` and adds the headers that every response has. A handler that throws, or gives
/// a header that cannot be sent, costs its own request a 500 and nothing more.
Task<Response> respond(const Handler& handler, Request request);

}  // namespace quovix::http
