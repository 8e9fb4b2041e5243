#include "engine/fetch_messages.h"

#include <algorithm>

#include "base/encoding.h"
#include "base/json.h"
#include "base/number.h"
#include "base/text.h"

namespace quovix::engine {
namespace {

constexpr std::pair<std::string_view, ResourceType> kSubresourceTypes[] = {
    {"Stylesheet", ResourceType::Stylesheet},
    {"Script", ResourceType::Script},
    {"Image", ResourceType::Image},
    {"Font", ResourceType::Font},
    {"Media", ResourceType::Media},
    {"XHR", ResourceType::Xhr},
    {"Fetch", ResourceType::Xhr},
    {"EventSource", ResourceType::Xhr},
    {"Ping", ResourceType::Ping},
};

constexpr uint16_t kRedirectStatuses[] = {301, 302, 303, 307, 308};

}  // namespace

Request read_request(const Json& paused) {
  const auto& fields = member(paused, "request");
  Request request;
  request.url = string_member(fields, "url");
  request.method = string_member(fields, "method");
  for (const auto& [name, value] : member(fields, "headers").items()) {
    request.headers.emplace_back(name, as_string(value).value_or(""));
  }
  return request;
}

std::string read_upload(const Json& paused) {
  std::string upload;
  for (const auto& entry : elements(member(paused, {"request", "postDataEntries"}))) {
    upload += base64_decode(string_member(entry, "bytes")).value_or("");
  }
  return upload;
}

Response read_response(const Json& paused) {
  Response response;
  response.status = paused.value("responseStatusCode", uint16_t{0});
  response.status_text = string_member(paused, "responseStatusText");
  for (const auto& field : elements(member(paused, "responseHeaders"))) {
    const auto& [name, value] =
        response.headers.emplace_back(string_member(field, "name"), string_member(field, "value"));
    if (equals_ignore_case(name, "content-type")) {
      response.mime_type = ascii_lower(trim(std::string_view(value).substr(0, value.find(';'))));
    } else if (equals_ignore_case(name, "content-length")) {
      if (auto length = parse_integer<uint64_t>(value)) response.content_length = *length;
    } else if (equals_ignore_case(name, "content-encoding")) {
      response.is_compressed = true;
    } else if (equals_ignore_case(name, "location")) {
      response.is_redirect = std::ranges::count(kRedirectStatuses, response.status) > 0;
    }
  }
  return response;
}

Headers read_set_cookies(const Json& raw_headers) {
  Headers fields;
  for (const auto& [name, values] : raw_headers.items()) {
    if (!equals_ignore_case(name, "set-cookie")) continue;
    for (auto value : split(values.get_ref<const std::string&>(), "\n")) {
      fields.emplace_back(name, value);
    }
  }
  return fields;
}

ResourceType subresource_type(std::string_view name) {
  for (const auto& [known, type] : kSubresourceTypes) {
    if (known == name) return type;
  }
  return ResourceType::Other;
}

Headers merge_headers(Headers headers, const Headers& overrides) {
  std::erase_if(headers, [&](const auto& field) {
    return std::ranges::any_of(overrides, [&](const auto& replacement) {
      return equals_ignore_case(replacement.first, field.first);
    });
  });
  headers.insert(headers.end(), overrides.begin(), overrides.end());
  return headers;
}

Json write_headers(const Headers& headers) {
  Json fields = Json::array();
  for (const auto& [name, value] : headers) fields.push_back({{"name", name}, {"value", value}});
  return fields;
}

}  // namespace quovix::engine
