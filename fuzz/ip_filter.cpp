#include "web/ip_filter.h"

#include "fuzz.h"

// The first line is an address; each further line a range to block, or with "+" to allow, or
// "private". No spelling of an address may reach what the filter refuses for the IPv4 address it
// carries.
void quovix::fuzz(std::string_view input) {
  auto [text, ranges] = first_line_and_rest(input);
  IpFilter filter;
  for (auto line : split(ranges, "\n")) {
    if (line == "private")
      filter.block_private_ranges();
    else if (line.starts_with('+'))
      std::ignore = filter.allow_range(line.substr(1));
    else
      std::ignore = filter.block_range(line);
  }
  auto address = IpAddress::parse(text);
  if (!address) return;
  require(IpAddress::parse(to_string(*address)) == address);

  // A carried 0.0.0.0 is not this machine's loopback, as the same address given alone is.
  auto blocked_as_ipv4 = [&](const IpAddress& ipv4) {
    return ipv4.bits && filter.is_blocked(ipv4);
  };
  for (const auto& carried : address->unmapped().carried_ipv4())
    if (blocked_as_ipv4(carried)) require(filter.is_blocked(*address));
  if (address->is_v6) return;

  using Bits = IpAddress::Bits;
  const Bits v4 = address->bits;
  const Bits forms[] = {
      Bits{0xffff} << 32 | v4,                // IPv4-mapped
      v4,                                     // IPv4-compatible
      Bits{0xffff'0000} << 32 | v4,           // IPv4-translated
      Bits{0x64'ff9b} << 96 | v4,             // NAT64
      Bits{0x64'ff9b'0001} << 80 | v4,        // local-use NAT64 of a /96 network
      Bits{0x64'ff9b'0001} << 80 | v4 << 24,  // of a /64 network
      Bits{0x2002} << 112 | v4 << 80,         // 6to4
  };
  for (auto bits : forms)
    if (blocked_as_ipv4(*address) && bits > 1) require(filter.is_blocked({true, bits}));
  require(filter.is_blocked({true, forms[0]}) == filter.is_blocked(*address));
}
