/*
 * Runs non-blocking stream sockets from coroutines: the system calls are made directly, and Asio
 * is used to wait until a descriptor is ready. Sending and receiving go back to waiting on EAGAIN
 * or EINTR, so a false wake-up costs one more turn of the loop. A bound listener is handed whole
 * to the accept loop, which wraps each accepted descriptor in a socket and keeps the coroutine
 * serving it as a job in its own list. Received bytes gather in a public buffer that the reader
 * empties itself.
 */
#include "http/socket.h"

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <array>
#include <list>

#include "base/log.h"
#include "base/text.h"
#include "base/utility.h"

namespace quovix::http {
namespace {

using Stream = asio::posix::stream_descriptor;
using AddressList = CHandle<addrinfo, freeaddrinfo>;

// Setting both flags as the descriptor is created leaves no moment in which another thread could
// fork and pass it on to a new program.
constexpr int kSocketFlags = SOCK_CLOEXEC | SOCK_NONBLOCK;

Task<> until_ready(Stream& stream, Stream::wait_type direction) {
  // An error shows in the system call that follows.
  boost::system::error_code ignored;
  co_await stream.async_wait(direction, asio::redirect_error(asio::use_awaitable, ignored));
  // A cancelled wait also ends with an error, which is ignored above, so this check is what stops
  // the coroutine.
  co_await throw_if_cancelled();
}

// Callers take false as a passed deadline. True is only a hint, as a failed wait ends in the same
// way as a successful one.
Task<bool> is_ready_by(Instant deadline, Stream& stream, Stream::wait_type direction) {
  return race(until_ready(stream, direction), sleep_until(deadline));
}

// Reads `errno`, so it must come right after the failed call, before anything else can change it.
bool should_retry() { return errno == EAGAIN || errno == EINTR; }

void enable(int fd, int level, int option) {
  int on = 1;
  setsockopt(fd, level, option, &on, sizeof on);
}

Result<AddressList> socket_addresses(std::string_view host, std::uint32_t port) {
  // The port arrives in 32 bits so that 65536 is refused here. Cut to 16 bits it would become 0,
  // which asks for any free port.
  if (port > UINT16_MAX) return fail("invalid port value");
  addrinfo hints{};
  // Without a socket type, the lookup would list the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // An IPv6 address in brackets, such as "[::1]", is looked up as "::1".
  std::string name(trim_chars(host, "[]"));
  if (int error = getaddrinfo(name.c_str(), std::to_string(port).c_str(), &hints, &found))
    return fail("failed to lookup address information: {}", gai_strerror(error));
  return AddressList(found);
}

Result<UniqueFd> listen_at(const sockaddr* address, socklen_t length) {
  UniqueFd fd(socket(address->sa_family, SOCK_STREAM | kSocketFlags, 0));
  if (!fd) return fail("{}", os_error());
  // Has to precede `bind`. It lets a restarted server take its port again while old connections
  // linger in TIME_WAIT.
  enable(fd.get(), SOL_SOCKET, SO_REUSEADDR);
  if (bind(fd.get(), address, length) != 0 || listen(fd.get(), SOMAXCONN) != 0)
    return fail("{}", os_error());
  return fd;
}

}  // namespace

// Completes the type that the header only declares, which keeps the Asio stream type out of the
// header.
struct Socket::Descriptor : Stream {
  using Stream::Stream;
};

Socket::Socket(const Executor& executor, UniqueFd fd)
    : descriptor_(std::make_unique<Descriptor>(executor, fd.release())) {
  // Accepted Unix sockets pass through here too. The option fails on them, and the ignored result
  // leaves them usable.
  enable(descriptor_->native_handle(), IPPROTO_TCP, TCP_NODELAY);
}

// Defaulted here, where `Descriptor` is complete, as `unique_ptr` needs that to delete it. A
// socket that was moved from has no descriptor left to use.
Socket::Socket(Socket&&) noexcept = default;
Socket::~Socket() = default;

Task<Result<Socket>> Socket::connect(IpAddress address, std::uint16_t port, Instant deadline) {
  QUOVIX_CO_TRY_ASSIGN(auto peer, socket_addresses(to_string(address), port));
  UniqueFd fd(socket(peer->ai_family, SOCK_STREAM | kSocketFlags, 0));
  // EINPROGRESS is the usual answer of a non-blocking connect: the handshake goes on, and the
  // socket turns writable when it ends, well or badly.
  if (!fd || (::connect(fd.get(), peer->ai_addr, peer->ai_addrlen) != 0 && errno != EINPROGRESS))
    co_return fail("{}", os_error());

  Socket connection(co_await asio::this_coro::executor, std::move(fd));
  // Stays as the result when the deadline wins. Otherwise `getsockopt` replaces it with 0 or with
  // the handshake's own error, such as ECONNREFUSED.
  int error = ETIMEDOUT;
  socklen_t length = sizeof error;
  if (co_await is_ready_by(deadline, *connection.descriptor_, Stream::wait_write))
    getsockopt(connection.descriptor_->native_handle(), SOL_SOCKET, SO_ERROR, &error, &length);
  if (error != 0) co_return fail("{}", os_error(error));
  co_return connection;
}

Task<bool> Socket::receive(Instant deadline) {
  // Waiting first lets other connections run between the reads of a fast sender.
  while (Clock::now() < deadline &&
         co_await is_ready_by(deadline, *descriptor_, Stream::wait_read)) {
    // Shared by the sockets of a thread, which works because nothing suspends between `recv` and
    // `append`. A `co_await` placed between them would let another socket overwrite the bytes.
    thread_local std::array<char, 64 * 1024> buffer;
    auto count = recv(descriptor_->native_handle(), buffer.data(), buffer.size(), 0);
    if (count > 0) received.append(buffer.data(), count);
    // A count of 0 is the orderly end of the stream, while -1 is an error and leaves the flag as
    // it was.
    peer_has_ended_ |= count == 0;
    if (count >= 0 || !should_retry()) co_return count > 0;
  }
  co_return false;
}

bool Socket::has_unread() const {
  int count = 0;
  return ioctl(descriptor_->native_handle(), FIONREAD, &count) == 0 && count > 0;
}

// Tries first and waits only when the system's buffer is full. `patience` starts anew with each
// wait, so it limits a standstill and not the whole transfer. The bytes behind the view must live
// until the task ends.
Task<bool> Socket::send(std::string_view bytes, Duration patience) {
  while (!bytes.empty()) {
    // Without the flag, writing to a broken connection would raise SIGPIPE, which by default ends
    // the process.
    auto count = ::send(descriptor_->native_handle(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (count >= 0)
      bytes.remove_prefix(count);
    else if (!should_retry() ||
             !co_await is_ready_by(deadline_after(patience), *descriptor_, Stream::wait_write))
      co_return false;
  }
  co_return true;
}

Task<> Socket::until_broken() {
  // Epoll tells of a reset or an error as a hang-up, while the peer's end of sending only makes
  // the socket readable. The check comes first, as a wait sees only what happens after it began.
  while (true) {
    // `poll` reports errors and hang-ups even when no events are asked for.
    pollfd state{.fd = descriptor_->native_handle(), .events = 0, .revents = 0};
    if (poll(&state, 1, 0) > 0 && (state.revents & (POLLERR | POLLHUP)) != 0) co_return;
    co_await until_ready(*descriptor_, Stream::wait_error);
  }
}

Task<> Socket::finish() {
  shutdown(descriptor_->native_handle(), SHUT_WR);
  // One deadline covers the whole loop, so a peer that keeps sending cannot stretch it beyond five
  // seconds.
  auto deadline = deadline_after(5s);
  while (co_await receive(deadline)) received.clear();
}

Result<Listener> Listener::bind_tcp(std::string_view host, std::uint32_t port) {
  QUOVIX_TRY_ASSIGN(auto addresses, socket_addresses(host, port));
  for (const auto* address = addresses.get();; address = address->ai_next) {
    auto fd = listen_at(address->ai_addr, address->ai_addrlen);
    if (fd) return Listener(std::move(*fd));
    // When no address can be bound, the caller gets the error of the last one tried.
    if (!address->ai_next) return std::unexpected(fd.error());
  }
}

Result<Listener> Listener::bind_unix(const fs::path& path) {
  sockaddr_un address{.sun_family = AF_UNIX};
  // Linux reads a leading zero byte as an abstract name and not as a path, so an empty path must
  // not reach `bind`.
  if (path.empty()) return fail("{}", os_error(ENOENT));
  // Equal length is refused too, which keeps room for the closing zero that the initializer has
  // set.
  if (path.native().size() >= sizeof address.sun_path) return fail("{}", os_error(ENAMETOOLONG));
  path.native().copy(address.sun_path, sizeof address.sun_path);
  QUOVIX_TRY_ASSIGN(auto fd, listen_at(reinterpret_cast<sockaddr*>(&address), sizeof address));
  return Listener(std::move(fd));
}

std::uint16_t Listener::port() const {
  // The port stands at the same place in both address families.
  sockaddr_in6 address{};
  socklen_t length = sizeof address;
  getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin6_port);
}

Task<Result<>> Listener::accept_all(Listener listener, std::function<Task<>(Socket)> serve,
                                    std::function<Task<>()> make_room) {
  auto executor = co_await asio::this_coro::executor;
  Stream stream(executor, listener.fd_.release());
  std::list<Job> connections;
  // Ended connections are swept once they are as many as those kept, so that each costs its
  // share of a sweep and no more.
  std::size_t kept = 0;
  while (true) {
    // Room is made only for a connection that is there to be taken, and after the one taken
    // before it has had a turn of its own.
    co_await until_ready(stream, Stream::wait_read);
    if (make_room) co_await make_room();
    // With 100 kept, the sweep comes at 201 entries. If 80 of them still run, the next comes at
    // 161.
    if (connections.size() > 2 * kept) {
      connections.remove_if(std::mem_fn(&Job::finished));
      kept = connections.size();
    }
    UniqueFd fd(accept4(stream.native_handle(), nullptr, nullptr, kSocketFlags));
    if (fd) {
      connections.emplace_back(executor, serve(Socket(executor, std::move(fd))));
      co_await asio::post(executor, asio::use_awaitable);
    } else if (errno == EBADF || errno == EINVAL || errno == ENOTSOCK) {
      // These errors lie with the listening socket itself. Others, such as a client that gave up
      // while in the queue, lead back to the wait.
      co_return fail("{}", os_error());
    } else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
      log::error("Could not accept a connection: {}", os_error());
      // The connection is still in the queue and keeps the listener readable, so without a pause
      // the loop would spin.
      co_await sleep_for(500ms);
    }
  }
}

}  // namespace quovix::http
