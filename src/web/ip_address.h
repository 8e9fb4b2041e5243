#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

struct sockaddr;

namespace quovix {

/// An IPv4 or IPv6 address. Every IPv4 address sorts before every IPv6 address.
struct IpAddress {
  using Bits = __uint128_t;

  /// Dotted decimal or IPv6 text, without brackets.
  static std::optional<IpAddress> parse(std::string_view text);
  static std::optional<IpAddress> from_socket_address(const sockaddr& address);

  /// The IPv4 address inside `::ffff:a.b.c.d`; any other address as it is.
  IpAddress unmapped() const;

  /// The IPv4 addresses that a packet to this IPv6 address may be passed on to by a tunnel or a
  /// translator: the one inside an IPv4-compatible (`::a.b.c.d`), IPv4-translated
  /// (`::ffff:0:a.b.c.d`), NAT64 (`64:ff9b::a.b.c.d`) or 6to4 (`2002:aabb:ccdd::`) address. Where
  /// the local-use NAT64 prefix, 64:ff9b:1::/48, puts it depends on the network's prefix length,
  /// so such an address gives one for each length that fits, leaving out 0.0.0.0 where another
  /// length reads an address. None for any other address.
  std::vector<IpAddress> carried_ipv4() const;

  auto operator<=>(const IpAddress&) const = default;

  bool is_v6 = false;
  Bits bits = 0;
};

std::string to_string(const IpAddress& address);

/// The addresses from `first` to `last`, both included.
struct IpRange {
  /// CIDR notation. Host bits are ignored, and an IPv4-mapped network becomes its IPv4 range.
  static Result<IpRange> parse(std::string_view cidr);

  bool contains(const IpAddress& address) const { return first <= address && address <= last; }

  auto operator<=>(const IpRange&) const = default;

  IpAddress first;
  IpAddress last;
};

}  // namespace quovix
