#include "request/load_wait_boundary.h"

#include <cmath>
#include <optional>
#include <utility>

#include "base/number.h"
#include "web/css_selector.h"

namespace quovix {
namespace {

using enum LoadWaitBoundary::Kind;

constexpr std::string_view kIdle0 = "networkidle0";
constexpr std::string_view kIdle2 = "networkidle2";

std::optional<LoadWaitBoundary> delayed(LoadWaitBoundary::Kind kind, std::string_view seconds) {
  const auto delay = parse_double(seconds);
  if (!delay || !std::isfinite(*delay)) return std::nullopt;
  return *delay > 0 ? LoadWaitBoundary{kind, *delay} : LoadWaitBoundary{Immediate};
}

Result<LoadWaitBoundary> parse_idle(LoadWaitBoundary::Kind kind, std::string_view keyword,
                                    std::string_view text) {
  if (text == keyword) return LoadWaitBoundary{kind};
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return fail("Unknown {} value", keyword);
  if (auto boundary = delayed(kind, text.substr(colon + 1))) return *boundary;
  return fail("Invalid wait time value for {}", keyword);
}

Result<LoadWaitBoundary> parse_css(std::string_view selector) {
  if (selector.empty()) return fail("CSS selector cannot be empty");
  if (auto valid = check_css_selector(selector); !valid)
    return fail("Invalid CSS selector '{}': {}", selector, valid.error());
  return LoadWaitBoundary{Css, 0, std::string(selector)};
}

std::string with_delay(std::string_view keyword, double delay) {
  return delay > 0 ? fmt::format("{}:{}", keyword, format_number(delay)) : std::string(keyword);
}

}  // namespace

Result<LoadWaitBoundary> LoadWaitBoundary::parse(std::string_view text) {
  if (auto boundary = delayed(Constant, text)) return *boundary;
  if (text.starts_with(kIdle0)) return parse_idle(NetworkIdle0, kIdle0, text);
  if (text.starts_with(kIdle2)) return parse_idle(NetworkIdle2, kIdle2, text);
  if (text == "load") return LoadWaitBoundary{Load};
  if (text == "ready" || text == "immediate") return LoadWaitBoundary{Immediate};
  if (text == "js:") return fail("JavaScript event name cannot be empty");
  if (text.starts_with("js:")) return LoadWaitBoundary{Javascript, 0, std::string(text.substr(3))};
  if (text.starts_with("css:")) return parse_css(text.substr(4));
  return fail("Could not parse load wait boundary: {}", text);
}

std::string to_string(const LoadWaitBoundary& boundary) {
  switch (boundary.kind) {
    case NetworkIdle0:
      return with_delay(kIdle0, boundary.delay);
    case NetworkIdle2:
      return with_delay(kIdle2, boundary.delay);
    case Immediate:
      return "immediate";
    case Constant:
      return format_number(boundary.delay);
    case Load:
      return "load";
    case Javascript:
      return "js:" + boundary.target;
    case Css:
      return "css:" + boundary.target;
  }
  std::unreachable();
}

}  // namespace quovix
