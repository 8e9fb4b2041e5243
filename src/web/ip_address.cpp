#include "web/ip_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <span>

namespace quovix {
namespace {

IpAddress from_bytes(const void* data, bool is_v6) {
  IpAddress address{.is_v6 = is_v6};
  for (auto byte : std::span(static_cast<const std::uint8_t*>(data), is_v6 ? 16 : 4))
    address.bits = address.bits << 8 | byte;
  return address;
}

}  // namespace

std::optional<IpAddress> IpAddress::parse(std::string_view text) {
  bool is_v6 = text.contains(':');
  in6_addr bytes{};
  if (text.contains('\0') ||
      inet_pton(is_v6 ? AF_INET6 : AF_INET, std::string(text).c_str(), &bytes) != 1)
    return std::nullopt;
  return from_bytes(&bytes, is_v6);
}

std::optional<IpAddress> IpAddress::from_socket_address(const sockaddr& address) {
  if (address.sa_family == AF_INET)
    return from_bytes(&reinterpret_cast<const sockaddr_in&>(address).sin_addr, false);
  if (address.sa_family == AF_INET6)
    return from_bytes(&reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, true);
  return std::nullopt;
}

IpAddress IpAddress::unmapped() const {
  if (is_v6 && bits >> 32 == 0xffff) return {false, bits & 0xffffffff};
  return *this;
}

std::vector<IpAddress> IpAddress::carried_ipv4() const {
  if (!is_v6) return {};
  // `width` bits from bit `from`, counted from the most significant.
  auto field = [&](int from, int width) {
    return static_cast<std::uint32_t>(bits >> (128 - from - width) & ((Bits{1} << width) - 1));
  };
  auto ipv4 = [](std::uint32_t address) { return IpAddress{false, address}; };
  // The unspecified address and loopback are not IPv4-compatible.
  if (bits >> 32 == 0 && bits > 1) return {ipv4(field(96, 32))};
  if (bits >> 32 == 0xffff'0000) return {ipv4(field(96, 32))};
  if (bits >> 32 == Bits{0x64'ff9b} << 64) return {ipv4(field(96, 32))};
  if (bits >> 112 == 0x2002) return {ipv4(field(16, 32))};
  if (bits >> 80 != 0x64'ff9b'0001) return {};
  // Bits 64 to 71 are never part of the IPv4 address.
  std::vector<IpAddress> readings{ipv4(field(48, 16) << 16 | field(72, 16)),
                                  ipv4(field(56, 8) << 24 | field(72, 24)), ipv4(field(72, 32)),
                                  ipv4(field(96, 32))};
  // No translator delivers to 0.0.0.0, so a length that reads it is not the network's where
  // another length reads an address; read so at every length, the address spells 0.0.0.0.
  if (std::ranges::any_of(readings, &IpAddress::bits))
    std::erase_if(readings, [](const IpAddress& reading) { return reading.bits == 0; });
  return readings;
}

std::string to_string(const IpAddress& address) {
  std::array<std::uint8_t, 16> bytes{};
  auto bits = address.bits;
  for (int i = address.is_v6 ? 15 : 3; i >= 0; --i, bits >>= 8)
    bytes[i] = static_cast<std::uint8_t>(bits);
  std::array<char, INET6_ADDRSTRLEN> text{};
  return inet_ntop(address.is_v6 ? AF_INET6 : AF_INET, bytes.data(), text.data(), text.size());
}

Result<IpRange> IpRange::parse(std::string_view cidr) {
  auto slash = cidr.find('/');
  auto address = IpAddress::parse(cidr.substr(0, slash));
  if (!address) return fail("invalid IP address syntax");
  if (slash == std::string_view::npos) return fail("missing prefix length");

  unsigned width = address->is_v6 ? 128 : 32;
  unsigned prefix = 0;
  auto [end, error] = std::from_chars(cidr.begin() + slash + 1, cidr.end(), prefix);
  if (error != std::errc{} || end != cidr.end() || prefix > width)
    return fail("invalid prefix length");

  IpAddress::Bits hosts = prefix == width ? 0 : ~IpAddress::Bits{0} >> (128 - width + prefix);
  IpRange range{{address->is_v6, address->bits & ~hosts}, {address->is_v6, address->bits | hosts}};
  if (range.first.unmapped().is_v6) return range;
  return IpRange{range.first.unmapped(), range.last.unmapped()};
}

}  // namespace quovix
