#include "web/ip_filter.h"

#include <algorithm>

#include "fuzz.h"

// The first line is an address; each further line a range to block, or with "+" to allow, or
// "private". Every spelling of an IPv4 address has the verdict of the IPv4 address it carries,
// unless an IPv6 range holds that spelling: an allowed one lets it through, and a blocked one can
// only block more.
void quovix::fuzz(std::string_view input) {
  auto [text, lines] = first_line_and_rest(input);
  IpFilter filter;
  std::vector<IpRange> allowed_v6;
  std::vector<IpRange> blocked_v6;
  for (auto line : split(lines, "\n")) {
    if (line == "private") {
      // Its IPv6 ranges hold no address that carries an IPv4 address.
      filter.block_private_ranges();
      continue;
    }
    bool allow = line.starts_with('+');
    auto cidr = line.substr(allow ? 1 : 0);
    auto range = IpRange::parse(cidr);
    require((allow ? filter.allow_range(cidr) : filter.block_range(cidr)).has_value() ==
            range.has_value());
    if (range && range->first.is_v6) (allow ? allowed_v6 : blocked_v6).push_back(*range);
  }
  auto address = IpAddress::parse(text);
  if (!address) return;
  require(IpAddress::parse(to_string(*address)) == address);

  auto holds = [](const std::vector<IpRange>& ranges, const IpAddress& named) {
    return std::ranges::any_of(ranges, [&](const IpRange& range) { return range.contains(named); });
  };
  auto is_blocked = [&](const IpAddress& any) { return filter.is_blocked(any); };
  auto require_judged_by_carried = [&](const IpAddress& spelling) {
    auto named = spelling.unmapped();
    auto carried = named.is_v6 ? named.carried_ipv4() : std::vector{named};
    if (carried.empty()) return;
    bool blocked = filter.is_blocked(spelling);
    bool blocked_as_ipv4 = std::ranges::any_of(carried, is_blocked);
    if (holds(allowed_v6, named))
      require(!blocked);
    else if (holds(blocked_v6, named))
      require(blocked || !blocked_as_ipv4);
    else
      require(blocked == blocked_as_ipv4);
  };
  require_judged_by_carried(*address);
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
  for (auto bits : forms) {
    // `::` and `::1` carry nothing.
    if (bits <= 1) continue;
    IpAddress spelling{true, bits};
    auto carried = spelling.carried_ipv4();
    if (bits != forms[0]) require(std::ranges::find(carried, *address) != carried.end());
    require_judged_by_carried(spelling);
  }
}
