#pragma once

#include <optional>

#include "http/message.h"
#include "server/server_cache.h"

namespace quovix {

/// Whether the request's If-None-Match, or else its If-Modified-Since, shows that the client has
/// this entry.
bool is_not_modified(const http::Request& request, const CachedEntry& entry);

/// Who may keep a copy of an answer.
enum class CacheScope {
  Shared,   ///< Any cache, a proxy's too.
  Private,  ///< The caller's own: a shared cache may serve an answer marked public to a request
            ///< with another credential, or with none.
};

/// Cache-Control, Last-Modified and ETag, and for a hit also Age.
void apply_cache_headers(http::Response& response, const CachedEntry& entry, Duration ttl,
                         std::optional<Duration> age, CacheScope scope);

}  // namespace quovix
