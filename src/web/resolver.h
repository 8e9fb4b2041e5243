#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/result.h"
#include "web/ip_address.h"

namespace quovix {

using Resolution = Result<std::vector<IpAddress>>;

/// Looks up a URL's host on the resolver's own threads, so that a slow name server starves no other
/// work. IP literals and `*.localhost` are answered as the browser answers them, and at once:
/// `done` may run on any thread, and before this returns.
void resolve_host_async(std::string host, std::move_only_function<void(Resolution)> done);

/// Blocks until the look-up ends or `stop` is requested.
Resolution resolve_host(std::string host, const std::stop_token& stop = {});

}  // namespace quovix
