/*
 * Passes page events to the mailbox by way of a script that runs in each new document. The script
 * is given a binding name, an app id and what to watch for; its calls come back as
 * `Runtime.bindingCalled`, where the monitor filters them and turns them into messages.
 */
#include "page/javascript_event_monitor.h"

#include "base/json.h"
#include "base/log.h"
#include "base/text.h"
#include "page/scripts/event_bridge.js.h"

namespace quovix {
namespace {

constexpr std::string_view kBinding = "__quovixSend";
constexpr std::string_view kCssReady = "__quovix_css_ready";

struct JavascriptEventMonitor {
  void operator()(const Json& params) const {
    auto payload = string_member(params, "payload");
    // The payload is the app id, a space and the event: with id "a1", "a1 load" gives "load".
    // Anything without that prefix is dropped.
    auto event = strip_prefix(payload, app_id + ' ');
    if (member(params, "name") != kBinding || !event) return;
    log::debug("Observed event {} for app_id {}", *event, app_id);
    if (event == "DOMContentLoaded")
      mailbox.send(RecordDOMReady{as_integer(member(params, "executionContextId"))});
    if (event == "load") mailbox.send(RecordLoadEvent{});
    // Not an alternative to the checks above: if the awaited event is "load", both messages are
    // sent, the load event first.
    if (event == awaited_event) mailbox.send(RecordRenderReady{});
  }

  Mailbox mailbox;
  std::string app_id;
  // Stays empty for other kinds of boundary, and then no event matches it.
  std::optional<std::string> awaited_event;
};

}  // namespace

PageTask<> install_event_observers(CdpOperations& page, const RenderRequest& request,
                                   Mailbox mailbox, Duration timeout) {
  const auto& boundary = request.load_wait_boundary;
  JavascriptEventMonitor monitor{std::move(mailbox), to_string(request.request_id)};
  Json settings{{"binding", kBinding}, {"appId", monitor.app_id}};
  if (boundary.kind == LoadWaitBoundary::Javascript) {
    settings["event"] = boundary.target;
    monitor.awaited_event = boundary.target;
  } else if (boundary.kind == LoadWaitBoundary::Css) {
    settings["selector"] = boundary.target;
    settings["selectorEvent"] = kCssReady;
    monitor.awaited_event = kCssReady;
  }

  // Subscribed before the binding and script exist, so that no early call is missed. `settings`
  // has already copied the app id, as the monitor is moved away here.
  page.page().subscribe("Runtime.bindingCalled", std::move(monitor));
  QUOVIX_CO_TRY(
      co_await page.execute_dev_tools_method("Runtime.addBinding", {{"name", kBinding}}, timeout));
  co_return co_await page.add_script_to_evaluate_on_new_document(
      call_script(embedded::event_bridge_js, Json::array({settings})), timeout);
}

}  // namespace quovix
