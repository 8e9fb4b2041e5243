#include "web/ip_filter.h"

#include <algorithm>

namespace quovix {
namespace {

Result<> append_range(std::vector<IpRange>& ranges, std::string_view cidr) {
  auto range = IpRange::parse(cidr);
  if (!range) return fail("Invalid CIDR range '{}': {}", cidr, range.error());
  ranges.push_back(*range);
  return {};
}

bool any_contains(const std::vector<IpRange>& ranges, const IpAddress& address) {
  return std::ranges::any_of(ranges, [&](const IpRange& range) { return range.contains(address); });
}

}  // namespace

Blocklist::Blocklist(std::vector<IpRange> ranges) {
  std::ranges::sort(ranges);
  for (const auto& range : ranges) {
    if (!ranges_.empty() && range.first <= ranges_.back().last)
      ranges_.back().last = std::max(ranges_.back().last, range.last);
    else
      ranges_.push_back(range);
  }
}

bool Blocklist::contains(const IpAddress& address) const {
  auto range = std::ranges::lower_bound(ranges_, address, {}, &IpRange::last);
  return range != ranges_.end() && range->contains(address);
}

void IpFilter::block_private_ranges() {
  for (const auto* cidr : {"127.0.0.0/8", "10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16",
                           "169.254.0.0/16", "::1/128", "fc00::/7", "fe80::/10"})
    blocked_.push_back(*IpRange::parse(cidr));
}

Result<> IpFilter::block_range(std::string_view cidr) { return append_range(blocked_, cidr); }

Result<> IpFilter::allow_range(std::string_view cidr) { return append_range(allowed_, cidr); }

IpFilter IpFilter::with_blocklist(std::shared_ptr<const Blocklist> blocklist) const {
  IpFilter copy = *this;
  copy.blocklist_ = std::move(blocklist);
  return copy;
}

bool IpFilter::is_active() const {
  return !blocked_.empty() || (blocklist_ && !blocklist_->empty());
}

bool IpFilter::is_blocked(const IpAddress& address) const {
  IpAddress named = address.unmapped();
  auto is_allowed = [&](const IpAddress& candidate) { return any_contains(allowed_, candidate); };
  auto is_listed = [&](const IpAddress& candidate) {
    return any_contains(blocked_, candidate) || (blocklist_ && blocklist_->contains(candidate));
  };
  // The unspecified address reaches this machine's loopback, and is judged so wherever it is
  // carried, so that every spelling of one IPv4 address has one verdict.
  auto blocks = [&](const IpAddress& reached) {
    IpAddress local = reached;
    if (local.bits == 0) local.bits = local.is_v6 ? 1 : 0x7f000001;
    return !is_allowed(reached) && !is_allowed(local) &&
           (is_listed(reached) || is_listed(local) || is_listed(named));
  };

  if (is_allowed(named)) return false;
  // A tunnel or a translator takes the packet on to the IPv4 address inside, which a proxy or a
  // router in front of a private network may well reach.
  auto carried = named.carried_ipv4();
  if (!carried.empty()) return std::ranges::any_of(carried, blocks);
  return blocks(named);
}

std::optional<IpAddress> IpFilter::first_blocked(std::span<const IpAddress> addresses) const {
  for (const auto& address : addresses)
    if (is_blocked(address)) return address;
  return std::nullopt;
}

}  // namespace quovix
