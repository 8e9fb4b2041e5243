/*
 * Puts a URL through the local checks first, so robots.txt is consulted only when they have all
 * passed.
 */
#include "policy/capture_url_gate.h"

#include "web/url.h"

namespace quovix {

bool CaptureUrlGate::admits(std::string_view url, bool in_scope, const std::stop_token& stop) {
  auto parsed = Url::parse(url);
  return parsed && parsed->is_http() && filter.admits(url, in_scope) &&
         !(adblock && adblock->check_blocked(url, url, "document")) && robots.allows(url, stop);
}

}  // namespace quovix
