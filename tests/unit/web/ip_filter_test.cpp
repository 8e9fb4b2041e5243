#include "web/ip_filter.h"

#include <gtest/gtest.h>

#include <latch>

#include "web/resolver.h"

namespace quovix {
namespace {

IpAddress ip(std::string_view text) { return IpAddress::parse(text).value(); }

IpFilter private_filter() {
  IpFilter filter;
  filter.block_private_ranges();
  return filter;
}

TEST(IpFilter, BlocksEverySpellingOfAPrivateAddress) {
  for (const auto* address :
       {"127.0.0.1", "0.0.0.0", "::", "::1", "::ffff:127.0.0.1", "::ffff:0.0.0.0", "172.31.255.255",
        "169.254.169.254", "fd00::1", "febf::1"})
    EXPECT_TRUE(private_filter().is_blocked(ip(address))) << address;
  for (const auto* address : {"172.32.0.0", "126.255.255.255", "::ffff:192.0.2.1", "fec0::1"})
    EXPECT_FALSE(private_filter().is_blocked(ip(address))) << address;
}

TEST(IpFilter, AnAllowedRangeWinsWithinItsOwnFamily) {
  auto filter = private_filter();
  ASSERT_TRUE(filter.allow_range("10.1.2.3/16") && filter.allow_range("::/0"));
  EXPECT_FALSE(filter.is_blocked(ip("10.1.255.255")));
  EXPECT_FALSE(filter.is_blocked(ip("::1")));
  EXPECT_TRUE(filter.is_blocked(ip("10.2.0.0")));
  EXPECT_TRUE(filter.is_blocked(ip("::ffff:127.0.0.1")));
}

TEST(IpFilter, RefusesWhatIsNotCidr) {
  for (const auto* text :
       {"10.0.0.0/33", "10.0.0.0", "10.0.0/8", "::/129", "::/", "::/-1", "::/1x"})
    EXPECT_TRUE(IpFilter().block_range(text).error().starts_with("Invalid CIDR range '")) << text;
}

TEST(Blocklist, FindsAddressesInOverlappingRanges) {
  std::vector<IpRange> ranges;
  for (const auto* cidr : {"10.1.0.0/16", "2001:db8::/32", "10.0.0.0/8", "::ffff:192.0.2.0/120"})
    ranges.push_back(IpRange::parse(cidr).value());
  Blocklist list(ranges);
  for (const auto* address : {"10.0.0.0", "10.255.255.255", "192.0.2.9", "2001:db8::1"})
    EXPECT_TRUE(list.contains(ip(address))) << address;
  for (const auto* address : {"9.255.255.255", "11.0.0.0", "::a00:1", "2001:db9::"})
    EXPECT_FALSE(list.contains(ip(address))) << address;
}

TEST(Resolver, SendsEveryLocalhostNameToLoopback) {
  for (const auto* host : {"localhost.", "app.localhost", "[::1]"})
    EXPECT_TRUE(private_filter().first_blocked(resolve_host(host).value())) << host;
}

TEST(Resolver, AnswersEveryOneOfManyLookUps) {
  std::latch answered(2000);
  // No name server is asked about a label as long as these.
  for (int i = 0; i < 2000; ++i)
    resolve_host_async(fmt::format("{:a>64}.invalid", i % 500), [&](const Resolution& resolution) {
      EXPECT_FALSE(resolution);
      answered.count_down();
    });
  answered.wait();
}

}  // namespace
}  // namespace quovix
