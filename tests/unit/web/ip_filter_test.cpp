/*
 * Checks which addresses IpFilter and Blocklist catch and what the resolver answers. The filter
 * tests add ranges as CIDR text and query with parsed addresses, often the last inside a range or
 * the first outside it. Much of it concerns IPv4 addresses written inside IPv6 ones, where the
 * verdict should follow the IPv4 address.
 */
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
  ASSERT_TRUE(filter.allow_range("10.1.2.3/16") && filter.allow_range("::/0") &&
              filter.allow_range("0.0.0.0/32"));
  for (const auto* address : {"10.1.255.255", "::1", "0.0.0.0", "::ffff:0.0.0.0"})
    EXPECT_FALSE(filter.is_blocked(ip(address))) << address;
  EXPECT_TRUE(filter.is_blocked(ip("10.2.0.0")));
  // ::/0 spans these bits too, but a mapped address counts as IPv4, where nothing allows
  // 127.0.0.1.
  EXPECT_TRUE(filter.is_blocked(ip("::ffff:127.0.0.1")));
}

TEST(IpFilter, JudgesAnAddressThatCarriesAnIpv4AddressByThatAddress) {
  auto filter = private_filter();
  ASSERT_TRUE(filter.allow_range("10.1.0.0/16") && filter.block_range("2002:c000:200::/40") &&
              filter.allow_range("64:ff9b::7f00:0/120"));
  // Each form of 10.0.0.1, 10.1.0.1 and 192.0.2.1 (IPv4-compatible, -translated, NAT64,
  // local-use NAT64 for a /48, /56, /64 and /96 network, 6to4), then the public blocked by an
  // IPv6 range, then every form of 0.0.0.0 and of the unspecified address, then loopback allowed
  // by an IPv6 range in that range's own spelling alone, then what carries no IPv4 address.
  const struct {
    // In the /48 form 64:ff9b:1:a00:0:100::, a00 gives 10.0, the octet at bits 64 to 71 is
    // skipped, and the next two give 0 and 1.
    std::vector<const char*> addresses;
    bool blocked;
  } cases[] = {
      {{"::10.0.0.1", "::ffff:0:a00:1", "64:ff9b::a00:1", "64:ff9b:1:a00:0:100::",
        "64:ff9b:1:a:0:1::", "64:ff9b:1:0:a:0:100:0", "64:ff9b:1::a00:1", "2002:a00:1::"},
       true},
      {{"::10.1.0.1", "::ffff:0:a01:1", "64:ff9b::a01:1", "64:ff9b:1::a01:1", "2002:a01:1::"},
       false},
      {{"::192.0.2.1", "::ffff:0:c000:201", "64:ff9b::c000:201", "64:ff9b:1::c000:201",
        "64:ff9b:1:c000:2:100::"},
       false},
      {{"2002:c000:201::"}, true},
      {{"0.0.0.0", "::ffff:0.0.0.0", "::ffff:0:0:0",
        "64:ff9b::", "64:ff9b:1::", "2002::", "::", "::1"},
       true},
      {{"64:ff9b::7f00:1", "64:ff9b::7f00:ff"}, false},
      {{"::127.0.0.1", "64:ff9b:1::7f00:1", "64:ff9b::7f01:1"}, true},
      {{"64:ff9a::7f00:1", "64:ff9b:2::7f00:1", "2003:7f00:1::"}, false},
  };
  for (const auto& [addresses, blocked] : cases)
    for (const auto* address : addresses)
      EXPECT_EQ(filter.is_blocked(ip(address)), blocked) << address;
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
  // The callbacks hold the latch by reference, so wait() must see all 2000 answers before it goes
  // out of scope; a lost answer would hang the test.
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
