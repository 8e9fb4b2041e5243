#pragma once

#include <optional>
#include <string_view>

namespace quovix::http {

/// What a Host field or HTTP/2's authority names: a host, and a port when one is given.
struct HostField {
  /// Reads a host, then ":" and digits if there is a port. Absent for any other value, also for
  /// an empty host, and for two hosts in one field: a reader that split the value another way
  /// would send the request elsewhere than the one that checked it.
  static std::optional<HostField> parse(std::string_view value);

  /// Hosts compare without case, and `default_port` is as good as none.
  bool is_same(const HostField& other, std::string_view default_port) const;

  std::string_view host;  ///< A name, or an IP literal in its brackets.
  std::string_view port;  ///< Empty when there is none.
};

}  // namespace quovix::http
