#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"
#include "request/llm_provider.h"
#include "request/llm_tools.h"

namespace quovix {

/// Who uses a connection. The grammar is the same for both; only messages differ.
enum class ConnectionRole { Formatter, Navigator };

/// One end of the link to an external agent: a descriptor number or a file.
using StdioEnd = std::variant<int, std::filesystem::path>;

struct StdioEndpoints {
  StdioEnd read = 0;
  StdioEnd write = 1;

  auto operator<=>(const StdioEndpoints&) const = default;
};

/// The selector of a language-model back end: a protocol word alone, or
/// `protocol://[api_key@][host][/base-path]?model=NAME[&options]`.
struct ConnectionString {
  LlmProvider protocol = LlmProvider::Stub;
  std::optional<std::string> api_key;
  std::optional<std::string> host;  ///< With its port. Network providers only.
  std::optional<std::string> path;  ///< The base path; for stub and stdio all that precedes "?".
  std::map<std::string, std::string, std::less<>> options;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<ToolSpec> tools;

  /// The host was chosen by a remote caller. It is sent nothing from our environment.
  bool untrusted_host = false;

  /// A remote caller chose where connections lead, by naming a host or by leaving the provider's
  /// default, which may be on this machine. They must pass the IP filter.
  bool passes_ip_filter = false;

  /// Applies no defaults. The error is a whole message that holds no secret.
  static Result<ConnectionString> parse(std::string_view text, ConnectionRole role);

  /// Notes that a remote caller wrote this string. A host that it names is untrusted, and its
  /// connections pass the IP filter, unless provider and base URL are those of one of the
  /// server's own connections.
  void mark_from_remote_caller(std::span<const ConnectionString> servers_own);

  /// With the provider's default model and the key from the environment, where they are missing.
  ConnectionString with_provider_defaults(ConnectionRole role) const;

  std::optional<std::string> model() const;

  /// Absent when the string names no host, and the provider's public endpoint applies.
  std::optional<std::string> base_url() const;

  /// Whether screenshots are sent to this back end.
  bool supports_vision() const;

  /// The error is the bare reason; callers put "Invalid stdio:// endpoints: " before it.
  Result<StdioEndpoints> stdio_endpoints() const;

  /// An option that does not read as `T` counts as absent. `T` is `std::string`, `bool`, `float`,
  /// `uint32_t` or `uint64_t`.
  template <typename T>
  std::optional<T> option(std::string_view key) const;

  /// Protocol, host, path and model, with "***@" in place of a key.
  std::string redacted() const;
};

/// The connection that one role borrows from the other's setting when it has none of its own.
/// Absent when `text` does not parse or names the stub, which is a different thing in each role.
std::optional<ConnectionString> infer_connection(std::string_view text);

/// `text` with its key and its `header=` values replaced by "[FILTERED]". It need not parse.
std::string mask_connection_string(std::string_view text);

}  // namespace quovix
