#include "http/host.h"

#include <algorithm>

#include "base/encoding.h"
#include "base/text.h"
#include "web/ip_address.h"

namespace quovix::http {
namespace {

bool is_hex_digit(char c) { return hex_digit_value(c).has_value(); }

bool is_unreserved(char c) { return is_ascii_alnum(c) || std::string_view("-._~").contains(c); }

bool is_sub_delimiter(char c) { return std::string_view("!$&'()*+,;=").contains(c); }

/// Letters, digits, a few marks and percent escapes: never a blank or a ":". Nor a comma, which
/// the grammar of a name allows: it is what joins two fields' values, and a reader that took it
/// for a list would see two hosts.
bool is_name(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '%') {
      if (at + 2 >= text.size() || !is_hex_digit(text[at + 1]) || !is_hex_digit(text[at + 2]))
        return false;
      at += 2;
    } else if (text[at] == ',' || (!is_unreserved(text[at]) && !is_sub_delimiter(text[at]))) {
      return false;
    }
  }
  return !text.empty();
}

/// Between the brackets: an IPv6 address, or "v", a version in hexadecimal, "." and the address
/// of a kind that has yet to be defined.
bool is_ip_literal(std::string_view text) {
  if (auto address = IpAddress::parse(text)) return address->is_v6;
  auto [version, address] = split_once(text, ".").value_or(std::pair(text, ""));
  return version.size() > 1 && (version[0] == 'v' || version[0] == 'V') &&
         std::ranges::all_of(version.substr(1), is_hex_digit) && !address.empty() &&
         std::ranges::all_of(
             address, [](char c) { return is_unreserved(c) || is_sub_delimiter(c) || c == ':'; });
}

}  // namespace

std::optional<HostField> HostField::parse(std::string_view value) {
  HostField field;
  if (value.starts_with('[')) {
    auto close = value.find(']');
    if (close == std::string_view::npos || !is_ip_literal(value.substr(1, close - 1)))
      return std::nullopt;
    field.host = value.substr(0, close + 1);
  } else {
    field.host = value.substr(0, value.find(':'));
    if (!is_name(field.host)) return std::nullopt;
  }
  auto rest = value.substr(field.host.size());
  if (!rest.empty()) {
    field.port = rest.substr(1);
    if (rest[0] != ':' || !std::ranges::all_of(field.port, is_ascii_digit)) return std::nullopt;
  }
  return field;
}

bool HostField::is_same(const HostField& other, std::string_view default_port) const {
  auto port_or_default = [&](std::string_view port) { return port.empty() ? default_port : port; };
  return equals_ignore_case(host, other.host) &&
         port_or_default(port) == port_or_default(other.port);
}

}  // namespace quovix::http
