#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "web/ip_address.h"

namespace quovix {

/// The addresses of the operator's IP blocklists, as sorted, disjoint intervals.
class Blocklist {
 public:
  Blocklist() = default;
  explicit Blocklist(std::vector<IpRange> ranges);

  bool empty() const { return ranges_.empty(); }
  bool contains(const IpAddress& address) const;

 private:
  std::vector<IpRange> ranges_;
};

/// Which addresses a request may reach. An allowed range wins over everything that blocks.
class IpFilter {
 public:
  /// Loopback, RFC 1918, link-local and unique-local addresses.
  void block_private_ranges();

  /// Both fail with "Invalid CIDR range '{}': {}".
  Result<> block_range(std::string_view cidr);
  Result<> allow_range(std::string_view cidr);

  /// A copy that also consults `blocklist`.
  IpFilter with_blocklist(std::shared_ptr<const Blocklist> blocklist) const;

  /// False when nothing can be blocked, so that no name needs resolving.
  bool is_active() const;

  /// Judges where a connection would really go: an IPv6 address that carries an IPv4 address
  /// counts as that address (every one of them, where it may carry several), and an unspecified
  /// address, given or carried, as loopback. A range allowed for the address as given lets it
  /// through as well.
  bool is_blocked(const IpAddress& address) const;

  std::optional<IpAddress> first_blocked(std::span<const IpAddress> addresses) const;

 private:
  std::vector<IpRange> blocked_;
  std::vector<IpRange> allowed_;
  std::shared_ptr<const Blocklist> blocklist_;
};

}  // namespace quovix
