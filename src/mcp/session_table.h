#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "mcp/mcp_session.h"

namespace quovix {

/// The sessions of the HTTP transport, by id. A session is in use while somebody else holds it
/// for more than its one event stream; one that is not expires, and gives way when the table is
/// full, which closes it and so ends its event stream.
class SessionTable {
 public:
  static constexpr std::size_t kCapacity = 1024;
  static constexpr Duration kIdleLifetime = 30min;

  /// The new, unguessable id; absent when every place is in use.
  std::optional<std::string> add(std::shared_ptr<McpSession> session, Instant now);

  /// Null for an id that is unknown, closed or expired.
  std::shared_ptr<McpSession> find(const std::string& id, Instant now);

  /// Marks the session of `id`, which must have been found, as having an event stream for as
  /// long as the result is held. Null when it has one already.
  std::shared_ptr<void> listen(const std::string& id);

 private:
  struct Entry {
    bool in_use() const { return session.use_count() > (listener.expired() ? 1 : 2); }

    std::shared_ptr<McpSession> session;
    Instant last_used;
    std::weak_ptr<void> listener;
  };

  void remove_ended(Instant now);

  std::map<std::string, Entry> entries_;
};

}  // namespace quovix
