#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "mcp/mcp_session.h"

namespace quovix {

/// The sessions of the HTTP transport, by id. A session is in use while somebody else holds it;
/// one that is not expires, and gives way when the table is full.
class SessionTable {
 public:
  static constexpr std::size_t kCapacity = 1024;
  static constexpr Duration kIdleLifetime = 30min;

  /// The new, unguessable id; absent when every place is in use.
  std::optional<std::string> add(std::shared_ptr<McpSession> session, Instant now);

  /// Null for an id that is unknown, closed or expired.
  std::shared_ptr<McpSession> find(const std::string& id, Instant now);

 private:
  struct Entry {
    bool in_use() const { return session.use_count() > 1; }

    std::shared_ptr<McpSession> session;
    Instant last_used;
  };

  void remove_ended(Instant now);

  std::map<std::string, Entry> entries_;
};

}  // namespace quovix
