/*
 * Sends clicks, text and key presses to the page as DevTools input commands. Each method awaits
 * its commands in order and returns the first failure without sending the rest.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include "base/json.h"
#include "base/log.h"
#include "base/number.h"
#include "base/text.h"
#include "page/cdp_operations.h"

namespace quovix {
namespace {

struct KnownKey {
  std::string_view name;
  int code;
  std::string_view text;
};

// Tab and Escape leave `text` empty, so they press a key without typing a character.
constexpr std::array<KnownKey, 3> kKnownKeys{{{"Enter", 13, "\r"}, {"Tab", 9}, {"Escape", 27}}};

// "Enter" gives a keyDown with code 13 and the text "\r", and a keyUp with the code but no text. A
// key outside the table carries only its type and name.
Json key_event(std::string_view type, const std::string& key) {
  Json event{{"type", type}, {"key", key}};
  const auto* known = std::ranges::find(kKnownKeys, key, &KnownKey::name);
  if (known == kKnownKeys.end()) return event;
  // For the three keys in the table, the key's name is also its code.
  event["code"] = key;
  event["windowsVirtualKeyCode"] = known->code;
  event["nativeVirtualKeyCode"] = known->code;
  if (type == "keyDown" && !known->text.empty()) event["text"] = known->text;
  return event;
}

}  // namespace

PageTask<> CdpOperations::dispatch_click(CssCoordinate point, Duration timeout) {
  double scale = page_->viewport().scale;
  // Used for the log alone: at scale 2, x 10.5 is logged as 21, while the event is sent in CSS
  // pixels.
  DeviceCoordinate device{saturate_cast<int32_t>(std::round(point.x * scale)),
                          saturate_cast<int32_t>(std::round(point.y * scale))};
  log::debug("Performing click event at {} / {}", point, device);
  for (const char* type : {"mousePressed", "mouseReleased"}) {
    Json event{
        {"type", type}, {"x", point.x}, {"y", point.y}, {"button", "left"}, {"clickCount", 1}};
    QUOVIX_CO_TRY(co_await execute_dev_tools_method("Input.dispatchMouseEvent", event, timeout));
  }
  log::debug("Dispatched click at ({} / {})", point, device);
  co_return kOk;
}

PageTask<> CdpOperations::dispatch_text_input(std::string text, Duration timeout) {
  // Inserts the whole string at once, without a key event for each character.
  QUOVIX_CO_TRY(co_await execute_dev_tools_method("Input.insertText", {{"text", text}}, timeout));
  // The text may be a credential.
  log::debug("Dispatched text input: {} characters", char_count(text));
  co_return kOk;
}

PageTask<> CdpOperations::dispatch_key_press(std::string key, Duration timeout) {
  for (const char* type : {"keyDown", "keyUp"})
    QUOVIX_CO_TRY(
        co_await execute_dev_tools_method("Input.dispatchKeyEvent", key_event(type, key), timeout));
  log::debug("Dispatched key press: {}", json_quote(key));
  co_return kOk;
}

}  // namespace quovix
