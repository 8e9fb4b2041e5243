#pragma once

#include <optional>
#include <string>

#include "base/json_fwd.h"
#include "cli/quovix_args.h"

namespace quovix {

/// Commands that ask for the same render again. They are safe to paste into a shell, and show
/// "[FILTERED]" in place of every secret.
struct Reproductions {
  std::optional<std::string> cli;
  std::optional<std::string> curl_get;
  std::optional<std::string> curl_post;
};

struct ServerAddress {
  std::string base_url;
  std::optional<std::string> unix_socket;
};

/// Where a server started with `args` listens, or the default local server for any other mode.
ServerAddress server_address(const QuovixArgs& args);

/// The command line of `args`, without what the defaults and the device preset imply.
std::string cli_reproduction(const QuovixArgs& args);

/// The curl forms carry the first URL only, and are absent for a server and without a URL.
Reproductions reproduce(const QuovixArgs& args);

/// For a render that is known both as options and as an object of request `fields`.
Reproductions reproduce(const QuovixArgs& args, const Json& fields, const ServerAddress& server);

}  // namespace quovix
