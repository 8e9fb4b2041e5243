#include "base/json.h"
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
  // Only the second of these interrupts a script; the first is then next in line.
  page().send("Emulation.setScriptExecutionDisabled", {{"value", true}});
  std::ignore = co_await execute_dev_tools_method("Runtime.terminateExecution", {}, timeout);
}

Task<> CdpOperations::go_blank(Duration timeout) {
  co_await halt(timeout);
  co_await with_timeout(replace_with_blank(timeout), timeout);
  std::ignore = co_await execute_dev_tools_method("Emulation.setScriptExecutionDisabled",
                                                  {{"value", false}}, timeout);
}

Task<> CdpOperations::replace_with_blank(Duration timeout) {
  std::ignore = co_await start_navigation(std::string(kBlank), kForever);
  // The old document may still be there, and runs its unload handlers even though it is halted.
  while ((co_await get_current_url(kUnloadPatience)).value_or("") != kBlank)
    std::ignore = co_await execute_dev_tools_method("Runtime.terminateExecution", {}, timeout);
}

Task<> CdpOperations::purge_renderer_memory(Duration timeout) {
  std::ignore = co_await execute_dev_tools_method("Memory.simulatePressureNotification",
                                                  {{"level", "critical"}}, timeout);
  std::ignore = co_await execute_dev_tools_method("Memory.forciblyPurgeJavaScriptMemory",
                                                  Json::object(), timeout);
}

}  // namespace quovix
