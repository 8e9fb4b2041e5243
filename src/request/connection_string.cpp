/*
 * Turns the text that selects a language-model back end into a `ConnectionString`, and answers
 * questions about the result. `parse` splits the text as a URL, settles the protocol first, then
 * lets `read_location` and `read_query` fill in the rest according to whether that protocol is a
 * network one. Parsing adds no defaults; for text from a remote caller, `mark_from_remote_caller`
 * has to run before `with_provider_defaults`, which consults the mark before it reads a key from
 * the environment. The masking functions at the end work on raw text, so they also serve messages
 * about strings that failed to parse.
 */
#include "request/connection_string.h"

#include <algorithm>
#include <type_traits>

#include "base/log.h"
#include "base/number.h"
#include "base/product.h"
#include "base/text.h"
#include "web/percent_encoding.h"
#include "web/url.h"

namespace quovix {
namespace {

/// Stands in for a missing host after "key@", which no URL may have.
constexpr std::string_view kPlaceholderHost = "_placeholder_host_";
// Its presence decides whether `parse` treats the text as a URL or as a bare protocol word.
constexpr std::string_view kSchemeEnd = "://";

constexpr auto kNotFound = std::string_view::npos;

std::string with_placeholder_host(std::string_view text) {
  const size_t start = text.find(kSchemeEnd) + kSchemeEnd.size();
  const size_t end = std::min(text.find_first_of("/?#", start), text.size());
  const std::string_view authority = text.substr(start, end - start);
  std::string url(text);
  if (!authority.empty() && authority.find('@') == authority.size() - 1)
    url.insert(end, kPlaceholderHost);
  return url;
}

// `word` is the URL's scheme, or the whole text when that has no "://". The latter may hold a key,
// so it is masked before it enters a message.
Result<LlmProvider> parse_protocol(std::string_view word, ConnectionRole role) {
  if (const auto provider = parse_llm_provider(word)) return *provider;
  if (role == ConnectionRole::Navigator)
    return fail("Unknown navigator protocol: {}", mask_connection_string(word));
  if (word.empty()) return fail("Connection string cannot be empty");
  return fail("Unknown protocol: {}", mask_connection_string(to_lower(word)));
}

// For stub and stdio the host is merely the first piece of the path: host "a" and path "/b" give
// "a/b". A network provider keeps them apart, and its path is dropped when no host is named.
void read_location(const Url& url, ConnectionString& connection) {
  const bool has_host = url.has_host() && *url.host != kPlaceholderHost;
  std::string path = url.path;
  if (!is_network_provider(connection.protocol)) {
    if (has_host) path.insert(0, *url.host);
  } else if (has_host) {
    connection.host = url.authority();
    // "/v1/" becomes "/v1", and "/" becomes empty, which leaves the path absent below.
    path.erase(path.find_last_not_of('/') + 1);
  } else {
    return;
  }
  if (!path.empty() && path != "/") connection.path = std::move(path);
}

// Only `tool=` can fail, which is why `parse` may put one fixed prefix before the error. Tools and
// headers may repeat and keep their order.
Result<> read_query(std::string_view query, ConnectionString& connection) {
  for (auto& [key, value] : parse_form(query)) {
    if (key == "tool") {
      if (!is_network_provider(connection.protocol))
        return fail("tool= is not supported for the {} protocol", connection.protocol);
      QUOVIX_TRY_ASSIGN(auto tool, ToolSpec::parse(value));
      connection.tools.push_back(std::move(tool));
    } else if (key == "header") {
      // A header without a colon, or with a blank name, is passed over without an error.
      const auto field = split_once(value, ":");
      if (field && !trim(field->first).empty())
        connection.headers.emplace_back(trim(field->first), trim(field->second));
    } else {
      // When a key is repeated, its last value wins.
      connection.options[key] = std::move(value);
    }
  }
  return {};
}

Result<StdioEnd> parse_descriptor(std::string_view text) {
  const auto number = parse_integer<int>(text);
  if (!number || *number < 0) return fail("'{}' is not a valid fd", text);
  return *number;
}

// One descriptor serves both directions: "3" gives read 3 and write 3.
Result<StdioEndpoints> both_ends(std::string_view descriptor) {
  QUOVIX_TRY_ASSIGN(const auto end, parse_descriptor(descriptor));
  return StdioEndpoints{end, end};
}

/// Leaves `end` as it is when neither option is given.
Result<> read_end(const ConnectionString& connection, std::string_view descriptor_key,
                  std::string_view path_key, StdioEnd& end) {
  const auto descriptor = connection.option<std::string>(descriptor_key);
  const auto path = connection.option<std::string>(path_key);
  if (descriptor && path) return fail("cannot set both {} and {}", descriptor_key, path_key);
  if (path) end = std::filesystem::path(*path);
  // An end given as a path leaves here, since both options together were refused above.
  if (!descriptor) return {};
  QUOVIX_TRY_ASSIGN(const auto number, parse_descriptor(*descriptor));
  end = number;
  return {};
}

// The pair is decoded before its key is compared, so an escaped spelling of "header" is caught
// too. "header=X-Key:abc" gives "header=X-Key:[FILTERED]"; without a colon the whole value is
// hidden. Pairs with other keys come back unchanged.
std::string mask_header_value(std::string_view pair) {
  const FormPairs decoded = parse_form(pair);
  if (decoded.empty() || decoded.front().first != "header") return std::string(pair);
  const auto field = split_once(decoded.front().second, ":");
  return fmt::format("header={}{}", field ? form_encode(field->first) + ":" : "", kFiltered);
}

}  // namespace

Result<ConnectionString> ConnectionString::parse(std::string_view text, ConnectionRole role) {
  text = trim(text);
  std::optional<Url> url;
  if (text.contains(kSchemeEnd)) {
    auto parsed = Url::parse(with_placeholder_host(text));
    if (!parsed && role == ConnectionRole::Navigator)
      return fail("Invalid connection string URL: {}", parsed.error());
    if (!parsed) return fail("Invalid URL format: {}", parsed.error());
    url = std::move(*parsed);
  }
  QUOVIX_TRY_ASSIGN(const auto protocol, parse_protocol(url ? url->scheme : text, role));

  ConnectionString connection;
  // Set before the two readers run, because both branch on it.
  connection.protocol = protocol;
  if (!url) return connection;
  // A key that is empty or not UTF-8 once decoded counts as absent, so the environment may still
  // supply one.
  if (auto key = percent_decode(url->username); !key.empty() && is_valid_utf8(key))
    connection.api_key = std::move(key);
  read_location(*url, connection);
  if (const auto read = read_query(url->query.value_or(""), connection); !read)
    return fail("Invalid tool= parameter: {}", read.error());
  return connection;
}

// Two connections without a host have equal, absent base URLs, so naming just a provider that the
// server itself uses that way counts as a match. The scheme takes part as well: the same host over
// http and https differs.
void ConnectionString::mark_from_remote_caller(std::span<const ConnectionString> servers_own) {
  const bool leads_where_servers_own_does =
      std::ranges::any_of(servers_own, [&](const ConnectionString& own) {
        return own.protocol == protocol && own.base_url() == base_url();
      });
  untrusted_host = host && !leads_where_servers_own_does;
  passes_ip_filter = !leads_where_servers_own_does;
}

ConnectionString ConnectionString::with_provider_defaults(ConnectionRole role) const {
  const std::string_view user = role == ConnectionRole::Formatter ? "Formatter" : "Navigator";
  ConnectionString filled = *this;
  const auto fallback = default_model(protocol);
  // `try_emplace` keeps a model that the string named, and reports true only when the default went
  // in.
  if (fallback && filled.options.try_emplace("model", *fallback).second)
    log::debug("{}: defaulting {} model to {}", user, protocol, *fallback);
  // Without the second test, a key from our environment would go to a host picked by a remote
  // caller.
  if (!api_key && !untrusted_host) {
    filled.api_key = api_key_from_env(protocol);
    if (filled.api_key) log::debug("{}: read {} API key from environment", user, protocol);
  }
  return filled;
}

std::optional<std::string> ConnectionString::model() const {
  return is_network_provider(protocol) ? option<std::string>("model") : path;
}

std::optional<std::string> ConnectionString::base_url() const {
  if (!host) return std::nullopt;
  const bool insecure = option<bool>("insecure").value_or(protocol == LlmProvider::Ollama);
  return fmt::format("{}://{}{}", insecure ? "http" : "https", *host, path.value_or(""));
}

// The order of the tests sets the precedence: stub never gets images, then an explicit `vision=`
// wins, then stdio says yes, and last the model's name decides. No model means no.
bool ConnectionString::supports_vision() const {
  if (protocol == LlmProvider::Stub) return false;
  if (const auto asked = option<bool>("vision")) return *asked;
  if (protocol == LlmProvider::Stdio) return true;
  const auto name = model();
  // Qualified, since the member of the same name would hide the free function.
  return name && quovix::supports_vision(protocol, *name);
}

// There are three exclusive forms: a positional descriptor, `fd`, or separate ends. With `wfd=5`
// alone, read keeps its default 0 and write becomes 5.
Result<StdioEndpoints> ConnectionString::stdio_endpoints() const {
  const auto shared = option<std::string>("fd");
  const bool has_single_end = options.contains("rfd") || options.contains("wfd") ||
                              options.contains("read") || options.contains("write");
  if (path && (shared || has_single_end))
    return fail("cannot combine a positional fd with fd/read/write query params");
  if (shared && has_single_end) return fail("cannot combine fd with rfd/wfd/read/write");
  if (path || shared) return both_ends(path ? *path : *shared);

  StdioEndpoints endpoints;
  QUOVIX_TRY(read_end(*this, "rfd", "read", endpoints.read));
  QUOVIX_TRY(read_end(*this, "wfd", "write", endpoints.write));
  return endpoints;
}

template <typename T>
std::optional<T> ConnectionString::option(std::string_view key) const {
  const auto found = options.find(key);
  if (found == options.end()) return std::nullopt;
  const std::string& text = found->second;
  if constexpr (std::is_same_v<T, std::string>) {
    return text;
  } else if constexpr (std::is_same_v<T, bool>) {
    // Only these two exact words count, so "1" or "True" reads as absent.
    return text == "true" || text == "false" ? std::optional(text == "true") : std::nullopt;
  } else if constexpr (std::is_same_v<T, float>) {
    const auto number = parse_double(text);
    return number ? std::optional(static_cast<float>(*number)) : std::nullopt;
  } else {
    const auto number = parse_integer<T>(text);
    return number ? std::optional(*number) : std::nullopt;
  }
}

// The template's body is visible only in this file, so a new `T` used elsewhere needs a line here
// or fails to link.
template std::optional<std::string> ConnectionString::option(std::string_view) const;
template std::optional<bool> ConnectionString::option(std::string_view) const;
template std::optional<float> ConnectionString::option(std::string_view) const;
template std::optional<uint32_t> ConnectionString::option(std::string_view) const;
template std::optional<uint64_t> ConnectionString::option(std::string_view) const;

std::string ConnectionString::redacted() const {
  const auto name = model();
  return fmt::format("{}://{}{}{}{}", protocol, api_key ? "***@" : "", host.value_or(""),
                     path.value_or(""), name ? "?model=" + *name : "");
}

// The role affects only messages, and those are discarded here.
std::optional<ConnectionString> infer_connection(std::string_view text) {
  auto connection = ConnectionString::parse(text, ConnectionRole::Formatter);
  if (!connection || connection->protocol == LlmProvider::Stub) return std::nullopt;
  return std::move(*connection);
}

std::string mask_connection_string(std::string_view text) {
  const size_t query_start = text.find('?');
  std::string masked(text.substr(0, query_start));

  // Up to the last "@", not only within the authority: a key may hold a "/" that was not escaped.
  if (const size_t key_end = masked.rfind('@'); key_end != kNotFound) {
    const size_t colon = masked.find(':');
    const size_t key_start = colon < key_end ? masked.find_first_not_of('/', colon + 1) : 0;
    masked.replace(key_start, key_end - key_start, kFiltered);
  }
  if (query_start == kNotFound) return masked;

  char separator = '?';
  for (const std::string_view pair : split(text.substr(query_start + 1), "&"))
    masked.append(1, std::exchange(separator, '&')).append(mask_header_value(pair));
  return masked;
}

}  // namespace quovix
