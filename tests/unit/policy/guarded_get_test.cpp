/*
 * Runs guarded_get and fetch against local fixture servers and checks both the result and which
 * requests arrived. The servers' own logs matter: an error alone would not show whether a
 * forbidden host had been contacted first. The remaining cases cover limits on redirects, size and
 * time, and what is forwarded to another origin.
 */
#include "policy/guarded_get.h"

#include <gmock/gmock.h>

#include "base/gzip.h"
#include "support/fixture_server.h"

namespace quovix {
namespace {

using Kind = FetchError::Kind;
constexpr GetLimits kLimits{60s, 1000};

TEST(GuardedGet, NeverReachesABlockedAddress) {
  FixtureServer open, secret("127.0.0.2"), proxy;
  NetworkAccess access;
  ASSERT_TRUE(access.ip_filter.block_range("127.0.0.2/32"));
  // The first address is permitted, so the block must be applied again to the redirect's target.
  open.redirect("/", secret.url());
  EXPECT_EQ(guarded_get(open.url(), access, kLimits, {}).error().kind, Kind::Blocked);

  // The same must hold when the redirect is delivered by the proxy, which receives the first
  // request in place of the open server.
  access.proxy = ProxySettings{proxy.url()};
  proxy.redirect("/proxied", secret.url());
  EXPECT_EQ(guarded_get(open.url("/proxied"), access, kLimits, {}).error().kind, Kind::Blocked);
  EXPECT_THAT(proxy.requests(), testing::ElementsAre("/proxied"));
  EXPECT_THAT(secret.requests(), testing::IsEmpty());
}

TEST(GuardedGet, BoundsRedirectsAndDecompressedSize) {
  FixtureServer server;
  server.redirect("/loop", "/loop");
  server.redirect("/file", "file:///etc/hostname");
  // The body is one byte over the limit of 1000 once unpacked but far smaller when compressed, so
  // the limit must apply to the output.
  server.reply("/bomb", gzip(std::string(1001, 'x')), 200, {{"Content-Encoding", "gzip"}});
  EXPECT_FALSE(guarded_get(server.url("/loop"), {}, kLimits, {}));
  // The first request and five followed redirects make six.
  EXPECT_EQ(server.requests().size(), 6);
  EXPECT_FALSE(guarded_get(server.url("/file"), {}, kLimits, {}));
  EXPECT_EQ(guarded_get(server.url("/bomb"), {}, kLimits, {}).error().kind, Kind::TooLarge);
}

TEST(GuardedGet, GivesUpOnASilentServer) {
  // The handler refers to this object, so it is declared before the server and outlives it.
  std::stop_source stop;
  FixtureServer server;
  server.route("/", [&](http::Request request) -> Task<http::Response> {
    // Stopping from within the handler ensures that the request is already in progress when it is
    // cancelled.
    if (request.query == "stop") stop.request_stop();
    co_await sleep_until(kNever);
    co_return http::Response(200);
  });
  EXPECT_EQ(guarded_get(server.url(), {}, {50ms, 1}, {}).error().kind, Kind::TimedOut);
  EXPECT_EQ(guarded_get(server.url("?stop"), {}, kLimits, stop.get_token()).error().kind,
            Kind::Cancelled);
}

TEST(Fetch, KeepsCredentialsFromAnotherOrigin) {
  FixtureServer first, second;
  // A 307 keeps the method and body, so "b" still arrives while the key header is withheld; the
  // direct fetch shows that it is normally sent.
  first.reply("/", "", 307, {{"Location", second.url()}});
  second.route("/", [](http::Request request) -> Task<http::Response> {
    co_return http::Response(
        200, fmt::format("{} {}", request.body, request.header("x-key").value_or("-")));
  });
  FetchRequest request{
      .url = second.url(), .headers = {{"X-Key", "k"}}, .body = "b", .max_redirects = 1};
  EXPECT_EQ(fetch(request)->body, "b k");
  request.url = first.url();
  EXPECT_EQ(fetch(request)->body, "b -");
}

}  // namespace
}  // namespace quovix
