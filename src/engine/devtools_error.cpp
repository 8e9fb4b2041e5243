#include "engine/devtools_error.h"

#include <fmt/format.h>

#include <utility>

#include "base/json.h"

namespace quovix::engine {

DevToolsError DevToolsError::timeout(Duration limit) {
  return {Kind::Timeout, std::to_string(limit / 1ms)};
}

DevToolsError DevToolsError::method_failed(std::string message) {
  return {Kind::MethodFailed, std::move(message)};
}

std::string to_string(const DevToolsError& error) {
  switch (error.kind) {
    case DevToolsError::Kind::Timeout:
      return fmt::format("DevTools method call timed out after {} ms", error.detail);
    case DevToolsError::Kind::MethodFailed:
      return fmt::format("DevTools method call failed: {}", error.detail);
    case DevToolsError::Kind::NoBrowserHost:
      return "Browser host not available";
    case DevToolsError::Kind::ChannelClosed:
      return "Response channel closed unexpectedly";
  }
  std::unreachable();
}

std::string debug_form(const DevToolsError& error) {
  switch (error.kind) {
    case DevToolsError::Kind::Timeout:
      return fmt::format("Timeout({})", error.detail);
    case DevToolsError::Kind::MethodFailed:
      return fmt::format("MethodFailed({})", json_quote(error.detail));
    case DevToolsError::Kind::NoBrowserHost:
      return "NoBrowserHost";
    case DevToolsError::Kind::ChannelClosed:
      return "ChannelClosed";
  }
  std::unreachable();
}

}  // namespace quovix::engine
