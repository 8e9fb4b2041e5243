/*
 * Words each kind of block reason in three forms, for the log, the status line and the network
 * log's key. One overload per kind builds all three together, and the public functions each pick
 * one field.
 */
#include "recording/block_reason.h"

#include "base/text.h"

namespace quovix {
namespace {

struct Texts {
  std::string display;
  std::string summary;
  std::string key;
};

Texts texts(const BlockReason::IpBlocked& reason) {
  return {fmt::format("IP address {} is in a blocked range", reason.ip),
          fmt::format("IP {} is in a blocked range", reason.ip),
          fmt::format("ip_blocked:{}", reason.ip)};
}

// The attempted path appears only in the long form; the key names neither path.
Texts texts(const BlockReason::FilePathTraversal& reason) {
  return {fmt::format("file path traversal outside sandbox (sandbox: {}, attempted: {})",
                      reason.sandbox, reason.attempted),
          fmt::format("file path outside sandbox {}", reason.sandbox), "file_path_traversal"};
}

Texts texts(const BlockReason::RobotsDisallowed&) {
  return {"blocked by robots.txt", "disallowed by robots.txt", "robots_disallowed"};
}

Texts texts(const BlockReason::CrossBoundaryNavigation& reason) {
  // The patterns are joined twice: "a, b" for reading, and "a,b" without the space in the key.
  const auto patterns = join(reason.allowed, ", ");
  return {fmt::format("navigation blocked: URL {} is not in the allowed set [{}]",
                      reason.attempted_url, patterns),
          fmt::format("outside the navigator boundary [{}]", patterns),
          "cross_boundary_navigation:" + join(reason.allowed, ",")};
}

Texts texts(const BlockReason::Adblock& reason) {
  return {"blocked by adblock rules: " + reason.url, "matched adblock rules", "adblock"};
}

// The overload is chosen at compile time, so a new kind without its own texts does not build.
Texts texts_of(const BlockReason& reason) {
  return std::visit([](const auto& kind) { return texts(kind); }, reason.kind);
}

}  // namespace

std::string BlockReason::status_summary() const { return texts_of(*this).summary; }

std::string to_string(const BlockReason& reason) { return texts_of(reason).display; }

std::string block_reason_to_string(const BlockReason& reason) { return texts_of(reason).key; }

}  // namespace quovix
