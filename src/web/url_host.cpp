#include "web/url_host.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "base/text.h"
#include "web/percent_encoding.h"

namespace quovix {
namespace {

using namespace std::literals;

constexpr auto kForbiddenInHost = "\0\t\n\r #/:<>?@[\\]^|"sv;

Result<std::string> parse_ipv6_host(std::string_view text) {
  auto address = host_ip_address(text);
  if (!address) return fail("invalid IPv6 address");
  // URLs have no dotted form, which the usual text of an address uses for the last 32 bits.
  std::string groups = ":";
  for (int shift = 112; shift >= 0; shift -= 16)
    groups += fmt::format("{:x}:", static_cast<std::uint16_t>(address->bits >> shift));
  for (auto zeros = ":0:0:0:0:0:0:0:0:"sv; zeros.size() >= 5; zeros.remove_prefix(2)) {
    if (auto at = groups.find(zeros); at != std::string::npos) {
      groups.replace(at, zeros.size(), "::");
      break;
    }
  }
  if (!groups.starts_with("::")) groups.erase(0, 1);
  if (!groups.ends_with("::")) groups.pop_back();
  return '[' + groups + ']';
}

/// One part of an IPv4 address: decimal, octal or hexadecimal. Saturates.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = part.starts_with("0x") ? 16 : part.starts_with('0') ? 8 : 10;
  if (radix == 16) part.remove_prefix(2);
  std::uint64_t number = 0;
  auto [end, error] = std::from_chars(part.begin(), part.end(), number, radix);
  if (end != part.end()) return std::nullopt;
  return error == std::errc::result_out_of_range ? UINT64_MAX : number;
}

bool ends_in_number(std::string_view domain) {
  auto last = domain.substr(domain.rfind('.') + 1);
  return !last.empty() && (std::ranges::all_of(last, is_ascii_digit) || parse_ipv4_number(last));
}

Result<std::string> parse_ipv4_host(std::string_view domain) {
  auto parts = split(domain, ".");
  if (parts.size() > 4) return fail("invalid IPv4 address");
  IpAddress address;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The last part fills all the bytes that remain.
    auto width = i + 1 == parts.size() ? 8 * (4 - i) : 8;
    auto number = parse_ipv4_number(parts[i]);
    if (!number || *number >> width != 0) return fail("invalid IPv4 address");
    address.bits = address.bits << width | *number;
  }
  return to_string(address);
}

std::optional<std::string> domain_to_ascii(std::string domain) {
  // An ASCII name is taken as written, A-labels included, as Chromium takes it. The request gate
  // judges the hosts of Chromium's own requests, which come in this form, also where Chromium's
  // Unicode data is newer than the platform's: a check here would wave them through unjudged.
  if (std::ranges::all_of(domain, [](unsigned char c) { return c < 0x80; }))
    return ascii_lower(domain);
  // Newer Unicode data, which Chromium has, maps the capital sharp s to the small one and the
  // Hangul fillers to nothing. The platform's ICU still maps the one to "ss", which would name
  // another host, and refuses the others.
  domain = replace_all(domain, "\u1E9E", "\u00DF");
  for (const std::string_view filler : {"\u115F", "\u1160", "\u3164", "\uFFA0"})
    domain = replace_all(domain, filler, "");

  static const UIDNA* const idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    return uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII,
                           &status);
  }();
  constexpr std::uint32_t kTolerated =
      UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
      UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  std::string ascii(2048, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  UErrorCode status = U_ZERO_ERROR;
  auto length =
      uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int>(domain.size()), ascii.data(),
                             static_cast<int>(ascii.size()), &info, &status);
  if (U_FAILURE(status) || (info.errors & ~kTolerated) != 0) return std::nullopt;
  ascii.resize(length);
  return ascii;
}

}  // namespace

Result<std::string> parse_special_host(std::string_view text) {
  if (text.starts_with('[')) return parse_ipv6_host(text);
  auto domain = domain_to_ascii(percent_decode(text));
  if (!domain || domain->empty()) return fail("invalid international domain name");
  auto is_forbidden = [](char c) {
    return c <= ' ' || c == '%' || c == '\x7f' || kForbiddenInHost.contains(c);
  };
  if (std::ranges::any_of(*domain, is_forbidden)) return fail("invalid domain character");

  std::string_view labels = *domain;
  if (labels.ends_with('.')) labels.remove_suffix(1);
  if (ends_in_number(labels)) return parse_ipv4_host(labels);
  return std::move(*domain);
}

Result<std::string> parse_opaque_host(std::string_view text) {
  if (text.starts_with('[')) return parse_ipv6_host(text);
  if (text.find_first_of(kForbiddenInHost) != std::string_view::npos)
    return fail("invalid domain character");
  return percent_encode(text, "");
}

std::optional<IpAddress> host_ip_address(std::string_view host) {
  bool bracketed = host.starts_with('[') && host.ends_with(']');
  auto address = IpAddress::parse(bracketed ? host.substr(1, host.size() - 2) : host);
  return address && address->is_v6 == bracketed ? address : std::nullopt;
}

}  // namespace quovix
