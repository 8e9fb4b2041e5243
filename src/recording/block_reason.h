#pragma once

#include <string>
#include <variant>
#include <vector>

#include "base/file.h"
#include "web/ip_address.h"

namespace quovix {

/// Why a request was not let through.
struct BlockReason {
  struct IpBlocked {
    bool operator==(const IpBlocked&) const = default;
    IpAddress ip;
  };
  struct FilePathTraversal {
    bool operator==(const FilePathTraversal&) const = default;
    fs::path sandbox;
    fs::path attempted;
  };
  struct RobotsDisallowed {
    bool operator==(const RobotsDisallowed&) const = default;
  };
  struct CrossBoundaryNavigation {
    bool operator==(const CrossBoundaryNavigation&) const = default;
    std::vector<std::string> allowed;
    std::string attempted_url;
  };
  struct Adblock {
    bool operator==(const Adblock&) const = default;
    std::string url;
  };

  template <class Kind>
  bool is() const {
    return std::holds_alternative<Kind>(kind);
  }

  /// The short form, for the status line.
  std::string status_summary() const;

  bool operator==(const BlockReason&) const = default;

  std::variant<IpBlocked, FilePathTraversal, RobotsDisallowed, CrossBoundaryNavigation, Adblock>
      kind;
};

/// The long form, for the log.
std::string to_string(const BlockReason& reason);

/// The key in the network log.
std::string block_reason_to_string(const BlockReason& reason);

}  // namespace quovix
