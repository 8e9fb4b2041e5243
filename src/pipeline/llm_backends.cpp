/*
 * Holds the navigator and formatter connections of a run and picks one for each request. from_args
 * parses both, then checks keys and, where the run is known to need a formatter, builds one as a
 * trial, so that a bad setting ends the run at its start. connection_for later parses what a
 * request brings and falls back on run_connection, which lets one role borrow the other's
 * connection. from_args uses that same fallback, so its checks cover a borrowed formatter too.
 */
#include "pipeline/llm_backends.h"

#include "base/log.h"
#include "llm/llm_format.h"

namespace quovix {
namespace {

using enum ConnectionRole;

Result<std::optional<ConnectionString>> parse_if_given(const std::optional<std::string>& text,
                                                       ConnectionRole role) {
  // No text is a success that holds nothing, which callers must tell apart from a text that fails
  // to parse.
  if (!text) return std::nullopt;
  QUOVIX_TRY_ASSIGN(auto connection, ConnectionString::parse(*text, role));
  return connection;
}

void log_selected_navigator(const ConnectionString& connection) {
  if (connection.protocol == LlmProvider::Stub) return log::info("Stub navigator selected");
  log::info("Remote LLM navigator ({}) selected with model: {}", connection.protocol,
            connection.model().value_or("(not specified)"));
}

void log_requested_navigator(const ConnectionString& connection) {
  if (connection.protocol == LlmProvider::Stub)
    return log::info("Creating per-request stub navigator");
  log::info("Creating per-request remote navigator ({}): {}", connection.protocol,
            connection.model().value_or("(default model)"));
}

/// A key that is missing is missing for every request, so it is found before any page loads.
bool has_api_key(const ConnectionString& connection, ConnectionRole role) {
  // The defaults go into a copy, so a key found through them passes the check while the stored
  // connection stays as it was parsed.
  const auto filled = connection.with_provider_defaults(role);
  if (!needs_api_key(filled.protocol) || filled.api_key) return true;
  log::error("missing API key for {}: set {}, or give the key in the connection string",
             filled.protocol, api_key_variables(filled.protocol));
  return false;
}

// The formatter is built only to see whether it can be, and is dropped on return. Rejected options
// are refused as an argument error, and other failures become InvalidLlmFormatModel. `inferred`
// changes nothing but the log text.
Result<void, RenderStatus> check_formatter(const ConnectionString& connection, bool inferred) {
  const auto formatter = create_llm_formatter(connection);
  if (formatter) return {};
  const auto& [kind, message] = formatter.error();
  if (kind == LlmFormatterInitError::Kind::RejectedOptions)
    return refuse(ArgumentError::LlmFormatterRejectsOptions, message);
  log::error("LLM formatter model{}: {}", inferred ? " (inferred from navigator)" : "", message);
  return std::unexpected(EnvironmentError::InvalidLlmFormatModel);
}

}  // namespace

Result<LlmBackends, RenderStatus> LlmBackends::from_args(const QuovixArgs& args) {
  LlmBackends backends;
  if (args.debug_llm) {
    auto opened = LlmDebugLogger::open(*args.debug_llm);
    if (!opened) {
      log::error("Failed to open LLM debug log file '{}': {}", *args.debug_llm, opened.error());
      return std::unexpected(EnvironmentError::CouldNotInitializeExecutorSystem);
    }
    log::info("LLM debug logging enabled: {}", *args.debug_llm);
    backends.debug_log_ = std::move(*opened);
  }

  auto navigator = parse_if_given(args.navigator_type, Navigator);
  if (!navigator) return refuse(ArgumentError::InvalidNavigatorConnectionString, navigator.error());
  auto formatter = parse_if_given(args.llm_format_model, Formatter);
  if (!formatter) {
    log::error("Invalid formatter connection string: {}", formatter.error());
    return std::unexpected(EnvironmentError::InvalidLlmFormatModel);
  }
  backends.navigator_ = std::move(*navigator);
  backends.formatter_ = std::move(*formatter);
  // A navigator's key is checked whenever one is given, whatever the output type.
  if (backends.navigator_) {
    log_selected_navigator(*backends.navigator_);
    if (!has_api_key(*backends.navigator_, Navigator))
      return std::unexpected(EnvironmentError::NavigatorInitializationFailed);
  }

  // Without a formatter string or a language-model output type, the formatter goes unchecked here.
  // With only a navigator given and such an output, run_connection hands over the navigator's
  // connection and that is what gets checked.
  if (args.llm_format_model || (args.output_type && is_llm_output(*args.output_type))) {
    if (const auto connection = backends.run_connection(Formatter)) {
      if (!has_api_key(*connection, Formatter))
        return std::unexpected(EnvironmentError::InvalidLlmFormatModel);
      QUOVIX_TRY(check_formatter(*connection, !args.llm_format_model));
    }
  }
  return backends;
}

Result<std::optional<ConnectionString>> LlmBackends::connection_for(const RenderRequest& request,
                                                                    ConnectionRole role) const {
  const auto& text = role == Formatter ? request.llm_format_model : request.navigator_type;
  QUOVIX_TRY_ASSIGN(auto connection, parse_if_given(text, role));
  // The run's connection is returned as it is. The marking below is only for a connection that the
  // request brought itself.
  if (!connection) return run_connection(role);
  if (role == Navigator) log_requested_navigator(*connection);
  if (request.from_remote_caller) {
    // The run's own connections go along with the mark, whichever of the two roles is being asked
    // for.
    std::vector<ConnectionString> own;
    if (formatter_) own.push_back(*formatter_);
    if (navigator_) own.push_back(*navigator_);
    connection->mark_from_remote_caller(own);
  }
  return connection;
}

std::optional<ConnectionString> LlmBackends::run_connection(ConnectionRole role) const {
  if (const auto& own = role == Formatter ? formatter_ : navigator_) return own;
  // The stub is a different thing in each role.
  const auto& other = role == Formatter ? navigator_ : formatter_;
  // A stub serves only the role it was given for: with a stub navigator and no formatter, the
  // formatter role gets nothing, while the navigator role still gets the stub from the line above.
  if (!other || other->protocol == LlmProvider::Stub) return std::nullopt;
  if (role == Formatter) {
    log::info("Inferring LLM formatter from navigator: {}", other->protocol);
  } else {
    log::info("Inferring navigator from LLM formatter: {}", other->protocol);
  }
  return other;
}

}  // namespace quovix
