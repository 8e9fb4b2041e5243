#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "web/ip_address.h"

namespace quovix {

/// A URL as the WHATWG URL Standard parses it, so that policy and browser agree on what a text
/// names. Components are held in their serialised, percent-encoded form.
struct Url {
  /// The error says in a few words what is wrong and never repeats the text.
  static Result<Url> parse(std::string_view text);

  /// Resolves `reference` against this URL.
  Result<Url> join(std::string_view reference) const;

  bool is_http() const { return scheme == "http" || scheme == "https"; }
  bool has_host() const { return host && !host->empty(); }

  /// The host, when it is an IP literal.
  std::optional<IpAddress> ip_address() const;

  /// The port named, else the scheme's default.
  std::optional<std::uint16_t> effective_port() const;

  /// The host, with ":" and the port when there is one.
  std::string authority() const;

  /// Scheme, "://" and authority.
  std::string origin() const;

  std::string path_and_query() const;

  bool operator==(const Url&) const = default;

  std::string scheme;  ///< Lower case, without ":".
  std::string username;
  std::string password;
  std::optional<std::string> host;    ///< An IPv6 address keeps its brackets.
  std::optional<std::uint16_t> port;  ///< Absent when it is the scheme's default.
  std::string path;
  std::optional<std::string> query;     ///< Without "?".
  std::optional<std::string> fragment;  ///< Without "#".
};

std::string to_string(const Url& url);

/// The scheme that `text` begins with, as written and without its ":".
std::optional<std::string_view> leading_scheme(std::string_view text);

}  // namespace quovix
