/*
 * Renders the entries of an archive as a sorted CDXJ index, one line each with a key, a timestamp
 * and a JSON object. The key puts the host's labels in reverse order, so that the pages of a
 * domain sort together.
 */
#include "archive/cdx_output.h"

#include <algorithm>
#include <map>

#include "base/json.h"
#include "base/text.h"
#include "web/url.h"

namespace quovix {
namespace {

// Drops a first label of "www" plus optional digits: "www2.example.com" gives "example.com".
std::string_view without_www(std::string_view host) {
  const auto halves = split_once(host, ".");
  const auto number = halves ? strip_prefix(halves->first, "www") : std::nullopt;
  const bool is_www = number && std::ranges::all_of(*number, is_ascii_digit);
  return is_www && !halves->second.empty() ? halves->second : host;
}

std::string surt_host(const Url& url) {
  // Reversing the parts of an IP address would make no sense, so it stays as it is.
  if (url.ip_address()) return *url.host;
  auto labels = split(without_www(*url.host), ".");
  std::ranges::reverse(labels);
  return join(labels, ",");
}

std::string cdx_json(const CdxEntry& entry, std::string_view filename) {
  Json json = {{"url", entry.url}};
  if (entry.mime) json["mime"] = *entry.mime;
  // Status, length and offset are written as JSON strings, and absent values are left out.
  if (entry.status) json["status"] = std::to_string(*entry.status);
  if (entry.digest) json["digest"] = *entry.digest;
  json["length"] = std::to_string(entry.length);
  json["offset"] = std::to_string(entry.offset);
  json["filename"] = filename;
  return dump_json(json);
}

}  // namespace

std::string surt_key(std::string_view url) {
  const auto parsed = Url::parse(url);
  // Spaces separate the fields of a line, so a key must not contain one.
  if (!parsed || !parsed->is_http()) return replace_all(url, " ", "%20");

  auto key = surt_host(*parsed);
  if (parsed->port) key += fmt::format(":{}", *parsed->port);
  key += ')' + ascii_lower(parsed->path);

  const auto query = ascii_lower(parsed->query.value_or(""));
  auto parts = split(query, "&");
  // Empty parts go, so a bare "?" or a doubled "&" does not change the key.
  std::erase(parts, "");
  std::ranges::sort(parts);
  return parts.empty() ? key : key + '?' + join(parts, "&");
}

std::string render_cdxj(const std::vector<CdxEntry>& entries, std::string_view filename) {
  // Lines of equal key and time stay in the order of their records.
  std::multimap<std::pair<std::string, std::string>, const CdxEntry*> lines;
  for (const auto& entry : entries) {
    lines.emplace(std::pair(surt_key(entry.url), system_time_to_cdx_timestamp(entry.time)), &entry);
  }
  std::string index;
  for (const auto& [order, entry] : lines) {
    index += fmt::format("{} {} {}\n", order.first, order.second, cdx_json(*entry, filename));
  }
  return index;
}

}  // namespace quovix
