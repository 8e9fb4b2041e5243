/*
 * Keeps the sessions in a map and sweeps out closed and expired ones at the start of `add` and
 * `find`, without a timer, so expiry is driven by the `now` that callers pass.
 */
#include "mcp/session_table.h"

#include <algorithm>

#include "base/uuid.h"

namespace quovix {

std::optional<std::string> SessionTable::add(std::shared_ptr<McpSession> session, Instant now) {
  remove_ended(now);
  if (entries_.size() == kCapacity) {
    // The pair compares the flag first, and false sorts before true, so a session not in use beats
    // one that is, and the oldest `last_used` decides among equals. A minimum that is in use means
    // that all are.
    auto idlest = std::ranges::min_element(entries_, {}, [](const auto& entry) {
      return std::pair(entry.second.in_use(), entry.second.last_used);
    });
    if (idlest->second.in_use()) return std::nullopt;
    idlest->second.session->close();
    entries_.erase(idlest);
  }
  auto id = to_string(Uuid::random());
  entries_[id] = {std::move(session), now};
  return id;
}

std::shared_ptr<McpSession> SessionTable::find(const std::string& id, Instant now) {
  remove_ended(now);
  auto entry = entries_.find(id);
  if (entry == entries_.end()) return nullptr;
  entry->second.last_used = now;
  return entry->second.session;
}

std::shared_ptr<Event> SessionTable::listen(const std::string& id) {
  auto& entry = entries_.at(id);
  if (auto older = entry.listener.lock()) older->set();
  auto listener = std::make_shared<Event>();
  entry.listener = listener;
  return listener;
}

void SessionTable::remove_ended(Instant now) {
  std::erase_if(entries_, [&](const auto& item) {
    const Entry& entry = item.second;
    return entry.session->is_closed() ||
           (!entry.in_use() && now - entry.last_used >= kIdleLifetime);
  });
}

}  // namespace quovix
