#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <semaphore>

#include "base/condition.h"
#include "base/text.h"
#include "base/utility.h"
#include "support/fixture_server.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "web/url.h"

namespace quovix::http {
namespace {

using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

/// A connection to `server` made by hand, so that the test decides how it ends.
UniqueFd connect_by_hand(const FixtureServer& server) {
  auto url = Url::parse(server.url()).value();
  sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(*url.port)};
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  EXPECT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

class Transport : public testing::Test {
 protected:
  Transport() {
    server.route("/echo", [](Request request) -> Task<Response> {
      co_return request.body_too_large ? Response(413)
                                       : Response(200, request.query + request.body);
    });
    server.route("/hang", [this](Request) -> Task<Response> {
      ScopeExit leave([this] { cancelled.set(); });
      entered.set();
      co_await sleep_until(kNever);
      co_return Response(200);
    });
  }

  Task<Socket> connect() {
    auto url = Url::parse(server.url()).value();
    co_return (co_await Socket::connect(*url.ip_address(), *url.port, kNever)).value();
  }

  /// All that the server says to `bytes` before it closes the connection.
  std::string exchange(const std::string& bytes) {
    std::string reply;
    run_task([&]() -> Task<> {
      auto socket = co_await connect();
      co_await socket.send(bytes, 60s);
      while (co_await socket.receive()) {
      }
      reply = socket.received;
    });
    return reply;
  }

  /// All that the server says to `bytes` from a client that sends nothing after them. Once the
  /// client has ended its sending side, and the server has said `sign` of that, `then` is asked
  /// for on another connection, which the server takes up only after it has read that end.
  std::string half_closed_exchange(const std::string& bytes, const std::string& then,
                                   std::string_view sign = "") {
    auto fd = connect_by_hand(server);
    EXPECT_TRUE(write_all(fd.get(), bytes));
    shutdown(fd.get(), SHUT_WR);
    std::string reply;
    std::array<char, 4096> buffer{};
    while (!reply.contains(sign)) {
      const auto size = ::read(fd.get(), buffer.data(), buffer.size());
      if (size <= 0) break;
      reply.append(buffer.data(), static_cast<size_t>(size));
    }
    exchange("GET " + then + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    return reply + read_all(fd.get()).value_or("");
  }

  std::string curl(const std::string& arguments) {
    CHandle<FILE, pclose> output(popen(("curl -s --noproxy '*' " + arguments).c_str(), "r"));
    return read_all(fileno(output.get())).value();
  }

  Event entered, cancelled;
  FixtureServer server;
};

TEST_F(Transport, AnswersPipelinedRequestsInOrder) {
  auto replies = exchange(
      "HEAD /echo?head HTTP/1.1\r\nHost: x\r\n\r\n"
      "POST /echo HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nTransfer-Encoding: "
      "chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n"
      "GET http://host/echo?last HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_THAT(split(replies, "HTTP/1.1 "),
              testing::ElementsAre("", AllOf(HasSubstr("Content-Length: 4"), EndsWith("\r\n\r\n")),
                                   "100 Continue\r\n\r\n", EndsWith("\r\n\r\nab"),
                                   EndsWith("\r\n\r\nlast")));
}

TEST_F(Transport, RefusesWhatIsMalformedOrTooLarge) {
  server.route("/throw", [](Request) -> Task<Response> { throw std::runtime_error("fault"); });
  server.reply("/split", "", 200, {{"Link", "a\r\nSet-Cookie: b"}});
  const std::string post = "POST /echo HTTP/1.1\r\nHost: x\r\n";
  for (const auto& [request, status] : std::initializer_list<std::pair<std::string, std::string>>{
           {"\x16\x03nonsense\r\n\r\n", "400"},
           {post + "Content-Length: 1\r\nContent-Length: 2\r\n\r\n", "400"},
           {post + "X: " + std::string(70'000, 'x') + "\r\n\r\n", "431"},
           {"GET /" + std::string(kMaxHeadBytes, 'x'), "431"},
           {post + "Transfer-Encoding: chunked\r\n\r\n1;" + std::string(2 * kMaxHeadBytes, 'x'),
            "431"},
           {post + "Content-Length: 5000000\r\n\r\n" + std::string(5'000'000, 'x'), "413"},
           {post + "Transfer-Encoding: gzip\r\n\r\nGET /echo HTTP/1.1\r\nHost: x\r\n\r\n", "400"},
           {post + "Transfer-Encoding: chunked, xyz\r\n\r\n0\r\n\r\n", "400"},
           {post + "Transfer-Encoding: gzip\r\nContent-Length: 1\r\n\r\nx", "400"},
           {"GET /echo HTTP/1.1\r\nHost: x\r\nX: a\r\n b\r\n\r\n", "400"},
           {post + "Transfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\nX: a\r\n b\r\n\r\n", "400"},
           {post + "Transfer-Encoding: chunked\r\n\r\n1;a=\"b\nc\"\r\nx\r\n0\r\n\r\n", "400"},
           {"GET /echo HTTP/1.1\r\n\r\n", "400"},
           {"GET /echo HTTP/1.0\r\nHost: a\r\nhost: a\r\n\r\n", "400"},
           {"GET /throw HTTP/1.0\r\n\r\n", "500"},
           {"GET /split HTTP/1.0\r\n\r\n", "500"}})
    EXPECT_THAT(split(exchange(request), "HTTP/1.1 "), testing::ElementsAre("", StartsWith(status)))
        << request.substr(0, 60);
}

TEST_F(Transport, TakesNoFieldFromTrailers) {
  server.route("/fields", [](Request request) -> Task<Response> {
    std::string names;
    for (const auto& [name, value] : request.headers) names += ascii_lower(name) + ";";
    co_return Response(200, names + request.body);
  });
  auto reply = exchange(
      "POST /fields HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
      "2\r\nab\r\n0\r\nAuthorization: Bearer t\r\nContent-Type: text/plain\r\n"
      "Connection: close\r\n\r\n"
      "GET /echo?next HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_THAT(split(reply, "HTTP/1.1 "),
              testing::ElementsAre("", EndsWith("\r\n\r\nhost;transfer-encoding;ab"),
                                   EndsWith("\r\n\r\nnext")));
}

// Each answer is made only once the server has read that the client ended its sending side.
TEST_F(Transport, AnswersAClientThatHasEndedItsSendingSide) {
  std::map<std::string, Event, std::less<>> ended;
  for (const auto* path : {"/first", "/after"}) {
    ended[path];
    server.route(path, [&ended](Request request) -> Task<Response> {
      co_await ended.at(request.path).happened();
      co_return Response(200, request.path);
    });
  }
  server.route("/ended", [&ended](Request request) -> Task<Response> {
    ended.at(request.query).set();
    co_return Response(200);
  });
  EXPECT_THAT(half_closed_exchange("GET /first HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
                                   "/ended?/first"),
              AllOf(StartsWith("HTTP/1.1 200 OK\r\n"), EndsWith("\r\n\r\n/first")));

  // The preface, empty settings, and a request for /after on stream 1 that ends the stream. The
  // server tells with GOAWAY, naming stream 1 the last it takes, that it has read the end.
  const std::string fields = "\x82\x86\x44\x06/after\x41\x01x";
  const std::string frames = std::string("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n") +
                             std::string("\0\0\0\x04\0\0\0\0\0", 9) + std::string("\0\0", 2) +
                             char(fields.size()) + std::string("\x01\x05\0\0\0\x01", 6) + fields;
  const std::string goaway("\0\0\x08\x07\0\0\0\0\0\0\0\0\x01", 13);
  const std::string data("\0\0\x06\0\0\0\0\0\x01/after", 15);
  EXPECT_THAT(half_closed_exchange(frames, "/ended?/after", goaway),
              AllOf(HasSubstr(goaway), HasSubstr(data)));
}

TEST_F(Transport, CancelsTheHandlerOfAClientThatReset) {
  auto fd = connect_by_hand(server);
  ASSERT_TRUE(write_all(fd.get(), "GET /hang HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_TRUE(entered.wait_blocking({}, deadline_after(60s)));
  linger now{.l_onoff = 1, .l_linger = 0};
  setsockopt(fd.get(), SOL_SOCKET, SO_LINGER, &now, sizeof now);
  fd = UniqueFd();
  EXPECT_TRUE(cancelled.wait_blocking({}, deadline_after(60s)));
}

TEST_F(Transport, CarriesLargeBodiesOverBothProtocols) {
  auto directory = make_temp_dir();
  auto file = directory.path() / "body";
  std::string bytes;
  while (bytes.size() < 3'000'000) bytes += std::to_string(bytes.size());
  ASSERT_TRUE(write_file(file, bytes));
  server.route("/file", [&](Request) -> Task<Response> {
    Response response(200);
    response.body = file_body(open_file(file, O_RDONLY).value());
    co_return response;
  });
  auto upload = fmt::format(" --data-binary @{}", file);
  for (std::string version : {"--http1.1 ", "--http2-prior-knowledge "}) {
    EXPECT_TRUE(curl(version + server.url("/file")) == bytes) << version;
    EXPECT_TRUE(curl(version + server.url("/echo") + upload) == bytes) << version;
  }
  // Over HTTP/2 the answer comes before the body and then stops it, which this curl takes for a
  // failure; the end-to-end tests see that answer through another client.
  EXPECT_EQ(curl("--http1.1 " + server.url("/echo") + upload + upload + " -w %{http_code}"), "413");
}

/// A body whose one piece is read on the pool, where it waits until the test lets it go.
class HeldBody : public Body {
 public:
  HeldBody(std::binary_semaphore& reading, std::binary_semaphore& release,
           std::binary_semaphore& gone)
      : reading_(reading), release_(release), gone_(gone) {}
  ~HeldBody() override { gone_.release(); }

  std::optional<std::uint64_t> size() const override { return std::nullopt; }
  Task<Result<std::string>> next() override {
    if (std::exchange(read_, true)) co_return "";
    co_return co_await on_pool([this]() -> Result<std::string> {
      reading_.release();
      std::ignore = release_.try_acquire_for(60s);
      return std::string("piece");
    });
  }

 private:
  std::binary_semaphore &reading_, &release_, &gone_;
  bool read_ = false;
};

TEST(Http2, AStreamResetWhileItsPieceIsReadLeavesItsConnectionIdle) {
  FixtureServer server("127.0.0.1", 1);
  std::binary_semaphore reading(0), release(0), gone(0);
  server.route("/held", [&](Request) -> Task<Response> {
    Response response(200);
    response.body = std::make_unique<HeldBody>(reading, release, gone);
    co_return response;
  });
  auto connect = [&] {
    auto fd = connect_by_hand(server);
    timeval patience{.tv_sec = 30};
    setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    return fd;
  };

  // The preface, empty settings and a request for /held on stream 1 that ends the stream.
  auto held = connect();
  const std::string fields = "\x82\x86\x44\x05/held\x41\x01x";
  ASSERT_TRUE(write_all(held.get(), std::string("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n") +
                                        std::string("\0\0\0\x04\0\0\0\0\0", 9) +
                                        std::string("\0\0", 2) + char(fields.size()) +
                                        std::string("\x01\x05\0\0\0\x01", 6) + fields));
  ASSERT_TRUE(reading.try_acquire_for(60s));
  // The client resets the stream while its piece is read, and a ping answered tells that the
  // server has read the reset.
  const std::string ping(
      "\0\0\x08\x06\0\0\0\0\0"
      "12345678",
      17);
  const std::string pong(
      "\0\0\x08\x06\x01\0\0\0\0"
      "12345678",
      17);
  ASSERT_TRUE(write_all(held.get(), std::string("\0\0\x04\x03\0\0\0\0\x01\0\0\0\x08", 13) + ping));
  std::string reply;
  std::array<char, 4096> buffer{};
  while (!reply.contains(pong)) {
    const auto size = ::read(held.get(), buffer.data(), buffer.size());
    ASSERT_GT(size, 0) << "no answer to the ping";
    reply.append(buffer.data(), static_cast<size_t>(size));
  }
  release.release();
  ASSERT_TRUE(gone.try_acquire_for(60s));

  // With nothing going on, the connection makes room for another.
  auto next = connect();
  ASSERT_TRUE(write_all(next.get(), "GET /held HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  ASSERT_TRUE(reading.try_acquire_for(60s)) << "the connection bound took no room";
  release.release();
  EXPECT_THAT(read_all(next.get()).value_or(""), StartsWith("HTTP/1.1 200 OK\r\n"));
}

}  // namespace
}  // namespace quovix::http
