#pragma once

#include <string>
#include <string_view>

#include "base/json_fwd.h"
#include "engine/network.h"

namespace quovix::engine {

/// From the parameters of Fetch.requestPaused. The id and the type are left to the caller.
Request read_request(const Json& paused);
std::string read_upload(const Json& paused);
Response read_response(const Json& paused);

/// From the raw headers of the Network domain, the only place where they are shown.
Headers read_set_cookies(const Json& raw_headers);

/// The type of a request that is no navigation, by the protocol's name for it.
ResourceType subresource_type(std::string_view name);

/// `headers` without the fields that `overrides` names, followed by `overrides`.
Headers merge_headers(Headers headers, const Headers& overrides);

Json write_headers(const Headers& headers);

}  // namespace quovix::engine
