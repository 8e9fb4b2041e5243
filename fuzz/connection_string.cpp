/*
 * Masks and infers from any text, then parses it once for each role and exercises what parses; the
 * results are dropped, so only crashes show.
 */
#include "request/connection_string.h"

#include "fuzz.h"

void quovix::fuzz(std::string_view input) {
  mask_connection_string(input);
  infer_connection(input);
  for (auto role : {ConnectionRole::Formatter, ConnectionRole::Navigator}) {
    auto connection = ConnectionString::parse(input, role);
    if (!connection) continue;
    connection->mark_from_remote_caller({});
    connection->with_provider_defaults(role).base_url();
    connection->supports_vision();
    connection->redacted();
    std::ignore = connection->stdio_endpoints();
  }
}
