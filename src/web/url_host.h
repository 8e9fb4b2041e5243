#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "web/ip_address.h"

namespace quovix {

/// The canonical form of the host of a web or file URL: IDNA applied, and every spelling of an
/// IP address (`0x7f.1`, `2130706433`) reduced to one.
Result<std::string> parse_special_host(std::string_view text);

/// The host of a URL of any other scheme, which is kept nearly as written.
Result<std::string> parse_opaque_host(std::string_view text);

/// The address that a canonical host spells, when it is an IP literal.
std::optional<IpAddress> host_ip_address(std::string_view host);

}  // namespace quovix
