#include "web/cookie.h"

#include <curl/curl.h>

#include <algorithm>
#include <utility>

#include "base/text.h"

namespace quovix {
namespace {

std::pair<std::string_view, std::string_view> split_pair(std::string_view text) {
  auto name = text.substr(0, text.find('='));
  return {trim(name), trim(text.substr(std::min(name.size() + 1, text.size())))};
}

void apply_attribute(Cookie& cookie, const std::string& name, std::string_view value) {
  if (name == "secure") {
    cookie.secure = true;
  } else if (name == "httponly") {
    cookie.http_only = true;
  } else if (name == "domain" && !value.empty()) {
    cookie.domain = value.substr(value.starts_with('.') ? 1 : 0);
  } else if (name == "path" && !value.empty()) {
    cookie.path = value;
  } else if (name == "samesite") {
    for (auto mode : {SameSite::Strict, SameSite::Lax, SameSite::None})
      if (equals_ignore_case(value, to_string(mode))) cookie.same_site = mode;
  } else if (name == "expires") {
    if (auto time = curl_getdate(std::string(value).c_str(), nullptr); time != -1)
      cookie.expires = time;
  }
}

}  // namespace

std::string_view to_string(SameSite same_site) {
  constexpr std::string_view kNames[] = {"Strict", "Lax", "None"};
  return kNames[std::to_underlying(same_site)];
}

Result<Cookie> parse_cookie(std::string_view text) {
  auto pair = text.substr(0, text.find(';'));
  if (!pair.contains('=')) return fail("the cookie is missing a name/value pair");
  auto [name, value] = split_pair(pair);
  if (name.empty()) return fail("the cookie's name is empty");

  Cookie cookie;
  cookie.name = name;
  cookie.value = value;
  for (auto attribute : split(text.substr(pair.size()), ";")) {
    auto [key, setting] = split_pair(attribute);
    apply_attribute(cookie, ascii_lower(key), setting);
  }
  return cookie;
}

}  // namespace quovix
