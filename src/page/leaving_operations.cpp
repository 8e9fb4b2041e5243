#include "base/json.h"
#include "base/log.h"
#include "page/cdp_operations.h"

namespace quovix {
namespace {

constexpr std::string_view kBlank = "about:blank";
constexpr auto kUnloadPatience = 1s;

}  // namespace

PageTask<std::string> CdpOperations::start_navigation(std::string url, Duration timeout) {
  QUOVIX_CO_TRY_ASSIGN(const auto reply, co_await execute_dev_tools_method(
                                             "Page.navigate", {{"url", std::move(url)}}, timeout));
  co_return string_member(reply, "errorText");
}

Task<> CdpOperations::halt(Duration timeout) {
  page().send("Page.stopLoading", {});
  co_await end_scripts(timeout);
}

Task<> CdpOperations::end_scripts(Duration timeout) {
  // Only the second of these interrupts a script; what was sent before it is then next in line.
  page().send("Emulation.setScriptExecutionDisabled", {{"value", true}});
  co_await interrupt_script(timeout);
}

Task<> CdpOperations::set_lifecycle_state(std::string_view state, Duration timeout) {
  std::ignore = co_await execute_dev_tools_method("Page.setWebLifecycleState",
                                                  {{"state", std::string(state)}}, timeout);
}

Task<> CdpOperations::interrupt_script(Duration timeout) {
  std::ignore = co_await execute_dev_tools_method("Runtime.terminateExecution", {}, timeout);
}

Task<> CdpOperations::go_blank(Duration timeout) {
  co_await halt(timeout);
  // With scripts off alone, the old document's timers may run again while the navigation is under
  // way, and a script that spins then holds up the navigation, which in turn holds every later call
  // to the page, the one that would interrupt the script too. A frozen document runs no task.
  co_await set_lifecycle_state("frozen", timeout);
  co_await with_timeout(replace_with_blank(timeout), timeout);
  co_await set_lifecycle_state("active", timeout);
  co_await show_again(timeout);
  std::ignore = co_await execute_dev_tools_method("Emulation.setScriptExecutionDisabled",
                                                  {{"value", false}}, timeout);
}

// Chromium hides a page as it freezes it, and does not show it when it is made active again: the
// next page would load hidden. Its window shows it again as it is restored from minimized. Both
// steps are the browser's alone, so a renderer that is still busy does not hold them up.
Task<> CdpOperations::show_again(Duration timeout) {
  auto outcome = co_await execute_dev_tools_method("Browser.getWindowForTarget", {}, timeout);
  const Json window_id = outcome ? member(*outcome, "windowId") : Json();
  for (const std::string_view state : {"minimized", "normal"}) {
    if (!outcome) break;
    outcome = co_await execute_dev_tools_method(
        "Browser.setWindowBounds", {{"windowId", window_id}, {"bounds", {{"windowState", state}}}},
        timeout);
  }
  if (!outcome) log::warn("The next page may load hidden: {}", outcome.error());
}

Task<> CdpOperations::replace_with_blank(Duration timeout) {
  std::ignore = co_await start_navigation(std::string(kBlank), kForever);
  // The old document may still be there, and runs its unload handlers even though it is halted.
  while ((co_await get_current_url(kUnloadPatience)).value_or("") != kBlank)
    co_await interrupt_script(timeout);
}

Task<> CdpOperations::purge_renderer_memory(Duration timeout) {
  std::ignore = co_await execute_dev_tools_method("Memory.simulatePressureNotification",
                                                  {{"level", "critical"}}, timeout);
  std::ignore = co_await execute_dev_tools_method("Memory.forciblyPurgeJavaScriptMemory",
                                                  Json::object(), timeout);
}

}  // namespace quovix
