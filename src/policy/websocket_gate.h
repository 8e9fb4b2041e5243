#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/task.h"
#include "web/ip_filter.h"

namespace quovix {

/// Holds pages' WebSockets, which the browser does not offer for interception, to an IP filter.
/// It is a SOCKS5 proxy on loopback that connects only to addresses that it has checked, and it
/// lives, with its connections, as long as the object.
class WebSocketGate {
 public:
  /// `current_filter` is asked anew for each connection.
  static Result<WebSocketGate> open(const Executor& executor,
                                    std::function<IpFilter()> current_filter);

  /// Browser proxy settings that send WebSockets, and nothing else, through the gate.
  std::string proxy_server() const;
  static constexpr std::string_view kProxyBypassList = "<-loopback>";

 private:
  WebSocketGate(std::uint16_t port, Job job) : port_(port), job_(std::move(job)) {}

  std::uint16_t port_;
  Job job_;
};

}  // namespace quovix
