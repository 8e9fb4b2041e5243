#include "web/resolver.h"

#include <netdb.h>

#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "base/channel.h"
#include "base/utility.h"
#include "web/url_host.h"

namespace quovix {
namespace {

std::optional<std::vector<IpAddress>> known_addresses(std::string_view host) {
  if (auto address = host_ip_address(host)) return std::vector{*address};
  if (host.ends_with('.')) host.remove_suffix(1);
  // The browser sends these to loopback whatever the system's resolver says.
  if (host == "localhost" || host.ends_with(".localhost"))
    return std::vector<IpAddress>{{false, 0x7f000001}, {true, 1}};
  return std::nullopt;
}

Resolution look_up(const std::string& host) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (int error = getaddrinfo(host.c_str(), nullptr, &hints, &found))
    return fail("failed to lookup address information: {}", gai_strerror(error));
  CHandle<addrinfo, freeaddrinfo> owner(found);

  std::vector<IpAddress> addresses;
  for (auto* entry = found; entry; entry = entry->ai_next)
    if (auto address = IpAddress::from_socket_address(*entry->ai_addr))
      addresses.push_back(*address);
  return addresses;
}

}  // namespace

void resolve_host_async(std::string host, std::move_only_function<void(Resolution)> done) {
  if (auto addresses = known_addresses(host)) return done(std::move(*addresses));
  // getaddrinfo cannot be interrupted, so nobody may have to wait for its thread.
  auto shared = std::make_shared<decltype(done)>(std::move(done));
  try {
    std::thread([host = std::move(host), shared] { (*shared)(look_up(host)); }).detach();
  } catch (const std::system_error& error) {
    (*shared)(fail("failed to start the look-up: {}", error.what()));
  }
}

Resolution resolve_host(std::string host, const std::stop_token& stop) {
  Oneshot<Resolution> answer;
  resolve_host_async(std::move(host), [reply = answer.sender()](Resolution resolution) mutable {
    reply.send(std::move(resolution));
  });
  return answer.receive_blocking(stop).value_or(fail("the look-up was cancelled"));
}

}  // namespace quovix
