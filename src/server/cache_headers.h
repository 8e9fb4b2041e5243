#pragma once

#include <optional>

#include "http/message.h"
#include "server/server_cache.h"

namespace quovix {

/// Whether the request's If-None-Match, or else its If-Modified-Since, shows that the client has
/// this entry.
bool is_not_modified(const http::Request& request, const CachedEntry& entry);

/// Cache-Control, Last-Modified and ETag, and for a hit also Age. The answer is marked public, as
/// a render is the same for everyone who may ask for it; `keep_private` narrows that where a
/// credential guards the route.
void apply_cache_headers(http::Response& response, const CachedEntry& entry, Duration ttl,
                         std::optional<Duration> age);

/// Leaves a copy to the caller's own cache alone, however long it may be kept: a shared cache
/// would hand it to callers whose credential it never checked, or who have none.
void keep_private(http::Response& response);

}  // namespace quovix
