/*
 * Reads the input as JSON parameters, or as a query string if it is not JSON, and takes what is
 * accepted through writing, diagnostics and mapping.
 */
#include "api/http_request_params.h"
#include "api/request_mapping.h"
#include "base/json.h"
#include "fuzz.h"

void quovix::fuzz(std::string_view input) {
  // Made once and shared by all inputs.
  static const auto directory =
      TempPath::create_directory(system_temp_directory(), "fuzz-").value();
  static const QuovixArgs server;

  auto body = parse_json(input);
  auto params = body ? HttpRequestParams::from_json(*body) : HttpRequestParams::from_query(input);
  if (!params) return;
  dump_json(params->to_json());
  request_diagnostics(*params, server);
  std::ignore = map_request(*params, server, {directory.path(), directory.path()});
}
