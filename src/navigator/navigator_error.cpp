#include "navigator/navigator_error.h"

#include <utility>

#include "base/json.h"

namespace quovix {
namespace {

/// In the order of `NavigatorError::Kind`.
constexpr struct {
  std::string_view name;
  std::string_view prefix;
} kKinds[] = {
    {"ActionFailed", "action failed"},
    {"LlmError", "LLM error"},
    {"ParseError", "parse error"},
    {"DevToolsError", "DevTools error"},
    {"NavigationFailed", "navigation failed"},
};

}  // namespace

std::string to_string(const NavigatorError& error) {
  return fmt::format("{}: {}", kKinds[std::to_underlying(error.kind)].prefix, error.text);
}

std::string debug_form(const NavigatorError& error) {
  return fmt::format("{}({})", kKinds[std::to_underlying(error.kind)].name, json_quote(error.text));
}

}  // namespace quovix
