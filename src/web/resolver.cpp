#include "web/resolver.h"

#include <netdb.h>

#include <deque>
#include <map>
#include <mutex>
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

/// The look-ups under way. A page asks for one host many times at once, and a hostile one for
/// thousands, so equal names share a look-up and the threads are limited.
class LookUps {
 public:
  using Callback = std::move_only_function<void(Resolution)>;

  void add(std::string host, Callback done) {
    std::unique_lock lock(mutex_);
    auto [entry, is_new] = waiting_.try_emplace(host);
    entry->second.push_back(std::move(done));
    if (!is_new) return;
    queue_.push_back(std::move(host));
    if (threads_ == kMaxThreads) return;
    ++threads_;
    lock.unlock();
    try {
      // getaddrinfo cannot be interrupted, so nobody may have to wait for its thread.
      std::thread(&LookUps::work, this).detach();
    } catch (const std::system_error&) {
      work();  // A failure instead would let the name pass an IP filter as unresolvable.
    }
  }

 private:
  static constexpr int kMaxThreads = 256;

  void work() {
    while (auto host = next_host()) {
      auto resolution = look_up(*host);
      for (auto& done : take_callbacks(*host)) done(resolution);
    }
  }

  /// Without one, the calling thread has retired.
  std::optional<std::string> next_host() {
    std::scoped_lock lock(mutex_);
    if (queue_.empty()) {
      --threads_;
      return std::nullopt;
    }
    auto host = std::move(queue_.front());
    queue_.pop_front();
    return host;
  }

  std::vector<Callback> take_callbacks(const std::string& host) {
    std::scoped_lock lock(mutex_);
    return std::move(waiting_.extract(host).mapped());
  }

  std::mutex mutex_;
  std::map<std::string, std::vector<Callback>> waiting_;
  std::deque<std::string> queue_;
  int threads_ = 0;
};

}  // namespace

void resolve_host_async(std::string host, std::move_only_function<void(Resolution)> done) {
  if (auto addresses = known_addresses(host)) return done(std::move(*addresses));
  // Never destroyed: its threads may still run while the process exits.
  static auto& look_ups = *new LookUps;
  look_ups.add(std::move(host), std::move(done));
}

Resolution resolve_host(std::string host, const std::stop_token& stop) {
  Oneshot<Resolution> answer;
  resolve_host_async(std::move(host), [reply = answer.sender()](Resolution resolution) mutable {
    reply.send(std::move(resolution));
  });
  return answer.receive_blocking(stop).value_or(fail("the look-up was cancelled"));
}

}  // namespace quovix
