#include "web/http_client.h"

#include <boost/beast/http/status.hpp>
#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include "base/text.h"
#include "base/utility.h"
#include "web/resolver.h"
#include "web/url.h"

namespace quovix {
namespace {

using Kind = FetchError::Kind;
using Outcome = Result<FetchResponse, FetchError>;

constexpr std::size_t kMaxHeaderFields = 1000;

std::unexpected<FetchError> failure(Kind kind, std::string message) {
  return std::unexpected(FetchError{kind, std::move(message)});
}

std::unexpected<FetchError> blocked(const IpAddress& address) {
  return failure(Kind::Blocked, fmt::format("IP address {} is in a blocked range", address));
}

bool environment_names_proxy() {
  return std::ranges::any_of(
      std::array{"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"},
      [](const char* name) { return std::getenv(name) != nullptr; });
}

/// One request and its response, without following redirects.
class Exchange {
 public:
  Exchange(const FetchRequest& request, const Url& url) : request_(request), url_(url) {}

  Outcome run(Instant deadline, const std::stop_token& stop) {
    if (!easy_ || !multi_) return failure(Kind::Failed, "could not create an HTTP client");
    response_.url = to_string(url_);
    configure_transfer(deadline);
    configure_request();
    configure_connection();
    auto code = perform(stop);
    if (!code) return failure(Kind::Cancelled, "the request was cancelled");
    return finish(*code);
  }

 private:
  template <typename Value>
  void set(CURLoption option, Value value) {
    curl_easy_setopt(easy_.get(), option, value);
  }

  void configure_transfer(Instant deadline) {
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_QUICK_EXIT, 1L);  // Do not wait for an abandoned name look-up.
    set(CURLOPT_ERRORBUFFER, error_.data());
    set(CURLOPT_ACCEPT_ENCODING, "");
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_HEADERDATA, this);
    set(
        CURLOPT_HEADERFUNCTION, +[](char* data, size_t, size_t size, void* self) {
          return static_cast<Exchange*>(self)->on_header({data, size}) ? size : 0;
        });
    set(CURLOPT_WRITEDATA, this);
    set(
        CURLOPT_WRITEFUNCTION, +[](char* data, size_t, size_t size, void* self) {
          return static_cast<Exchange*>(self)->on_body({data, size}) ? size : 0;
        });
    if (deadline != kNever) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      set(CURLOPT_TIMEOUT_MS, std::clamp<long>(left.count(), 1, INT_MAX));
    }
  }

  void configure_request() {
    set(CURLOPT_URL, response_.url.c_str());
    auto append = [&](const std::string& line) {
      headers_.reset(curl_slist_append(headers_.release(), line.c_str()));
    };
    append("Expect:");
    for (const auto& [name, value] : request_.headers)
      append(value.empty() ? name + ';' : fmt::format("{}: {}", name, value));
    set(CURLOPT_HTTPHEADER, headers_.get());
    if (request_.body) {
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.body->size()));
      set(CURLOPT_POSTFIELDS, request_.body->data());
    }
  }

  void configure_connection() {
    set(CURLOPT_OPENSOCKETDATA, this);
    set(
        CURLOPT_OPENSOCKETFUNCTION, +[](void* self, curlsocktype, curl_sockaddr* address) {
          return static_cast<Exchange*>(self)->open_socket(*address);
        });
    if (request_.allow_unsafe_ssl) {
      set(CURLOPT_SSL_VERIFYPEER, 0L);
      set(CURLOPT_SSL_VERIFYHOST, 0L);
    }
    if (const auto& proxy = request_.proxy) {
      // Like the browser, leave names to a SOCKS5 proxy.
      auto server = proxy->server;
      if (server.starts_with("socks5://")) server.insert(server.find(':'), "h");
      set(CURLOPT_PROXY, server.c_str());
      set(CURLOPT_NOPROXY, "");
      if (!proxy->credentials.empty()) set(CURLOPT_PROXYUSERPWD, proxy->credentials.c_str());
    }
  }

  /// Absent when stopped.
  std::optional<CURLcode> perform(const std::stop_token& stop) {
    curl_multi_add_handle(multi_.get(), easy_.get());
    std::stop_callback wake(stop, [&] { curl_multi_wakeup(multi_.get()); });
    while (!stop.stop_requested()) {
      int count = 0;
      if (curl_multi_perform(multi_.get(), &count) != CURLM_OK) return CURLE_FAILED_INIT;
      if (auto* done = curl_multi_info_read(multi_.get(), &count)) return done->data.result;
      curl_multi_poll(multi_.get(), nullptr, 0, 1000, nullptr);
    }
    return std::nullopt;
  }

  Outcome finish(CURLcode code) {
    if (response_.truncated && !request_.truncate_body)
      return failure(Kind::TooLarge,
                     fmt::format("response body exceeds {} bytes", request_.max_body_bytes));
    if (code != CURLE_OK && !response_.truncated) {
      if (refused_ && code == CURLE_COULDNT_CONNECT) return blocked(*refused_);
      return failure(code == CURLE_OPERATION_TIMEDOUT ? Kind::TimedOut : Kind::Failed,
                     error_[0] != '\0' ? error_.data() : curl_easy_strerror(code));
    }
    long status = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
    response_.status = static_cast<int>(status);
    return std::move(response_);
  }

  curl_socket_t open_socket(const curl_sockaddr& peer) {
    // The port stands at the same place in both address families, and tells a connection to the
    // target from one to the environment's proxy.
    auto port = ntohs(reinterpret_cast<const sockaddr_in&>(peer.addr).sin_port);
    if (request_.allow_address && !request_.proxy && port == url_.effective_port()) {
      auto address = IpAddress::from_socket_address(peer.addr);
      if (!address || !request_.allow_address(*address)) {
        refused_ = address;
        return CURL_SOCKET_BAD;
      }
    }
    return socket(peer.family, peer.socktype | SOCK_CLOEXEC, peer.protocol);
  }

  bool on_header(std::string_view line) {
    if (line.starts_with("HTTP/"))
      response_.headers.clear();  // Those of an interim response.
    else if (auto colon = line.find(':'); colon != std::string_view::npos)
      response_.headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
    return response_.headers.size() <= kMaxHeaderFields;
  }

  bool on_body(std::string_view chunk) {
    auto room = request_.max_body_bytes - response_.body.size();
    response_.body += chunk.substr(0, room);
    response_.truncated |= chunk.size() > room;
    return !response_.truncated;
  }

  const FetchRequest& request_;
  const Url& url_;
  FetchResponse response_;
  std::optional<IpAddress> refused_;
  std::array<char, CURL_ERROR_SIZE> error_{};
  CHandle<curl_slist, curl_slist_free_all> headers_;
  CHandle<CURLM, curl_multi_cleanup> multi_{curl_multi_init()};
  CHandle<CURL, curl_easy_cleanup> easy_{curl_easy_init()};
};

/// A proxy makes the connection itself, so the target's addresses are judged beforehand.
Result<void, FetchError> check_proxied_target(const FetchRequest& request, const Url& url,
                                              const std::stop_token& stop) {
  if (!request.allow_address || !(request.proxy || environment_names_proxy())) return {};
  for (const auto& address : resolve_host(*url.host, stop).value_or(std::vector<IpAddress>{}))
    if (!request.allow_address(address)) return blocked(address);
  return {};
}

bool is_redirect(int status) {
  return (status >= 301 && status <= 303) || status == 307 || status == 308;
}

void prepare_redirect(FetchRequest& request, int status, bool same_origin) {
  if (status < 307) request.body.reset();
  std::erase_if(request.headers, [&](const auto& header) {
    if (equals_ignore_case(header.first, "content-type")) return !request.body;
    return !same_origin && !equals_ignore_case(header.first, "user-agent");
  });
}

}  // namespace

std::string_view reason_phrase(int status) {
  namespace beast = boost::beast::http;
  auto known = beast::int_to_status(status);
  return known == beast::status::unknown ? "" : std::string_view(beast::obsolete_reason(known));
}

Outcome fetch(FetchRequest request, const std::stop_token& stop) {
  [[maybe_unused]] static const CURLcode initialized = curl_global_init(CURL_GLOBAL_DEFAULT);
  for (const auto& [name, value] : request.headers)
    if (!is_valid_header_name(name) || !is_valid_header_value(value))
      return failure(Kind::Failed, fmt::format("invalid header '{}'", name));

  auto deadline = request.timeout ? deadline_after(*request.timeout) : kNever;
  auto url = Url::parse(request.url);
  for (int redirects = 0;; ++redirects) {
    if (!url) return failure(Kind::Failed, "invalid URL: " + url.error());
    if (!url->is_http()) return failure(Kind::Failed, "only http and https URLs can be fetched");
    QUOVIX_TRY(check_proxied_target(request, *url, stop));

    auto response = Exchange(request, *url).run(deadline, stop);
    if (!response || request.max_redirects == 0 || !is_redirect(response->status)) return response;
    auto location = find_header(response->headers, "location");
    if (!location) return response;
    if (redirects == request.max_redirects) return failure(Kind::Failed, "too many redirects");

    auto next = url->join(*location);
    prepare_redirect(request, response->status, next && next->origin() == url->origin());
    url = std::move(next);
  }
}

}  // namespace quovix
