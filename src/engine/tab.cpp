#include "engine/tab.h"

#include "base/json.h"
#include "base/log.h"
#include "engine/browser.h"
#include "engine/traffic.h"

namespace quovix::engine {
namespace {

std::string_view console_level(std::string_view call) {
  if (call == "debug") return "verbose";
  if (call == "warning") return "warning";
  if (call == "error" || call == "assert") return "error";
  return "info";
}

std::string console_text(const Json& arguments) {
  std::string text;
  for (const auto& argument : arguments) {
    if (!text.empty()) text += ' ';
    const auto value = argument.find("value");
    if (value == argument.end()) {
      text += argument.value("description", "undefined");
    } else {
      text += value->is_string() ? value->get<std::string>() : dump_json(*value);
    }
  }
  return text;
}

void log_console_message(const Json& params) {
  const auto caller = params.value("/stackTrace/callFrames/0"_json_pointer, Json::object());
  const std::string source = string_member(caller, "url");
  log::info("CONSOLE LOG({}): {}, Line: {}, Source: {}",
            console_level(string_member(params, "type")), console_text(member(params, "args")),
            caller.value("lineNumber", -1) + 1, source.empty() ? "Unknown" : source);
}

}  // namespace

Tab::Tab(std::shared_ptr<Browser> browser, asio::io_context::executor_type executor,
         std::string context_id)
    : browser_(std::move(browser)),
      executor_(std::move(executor)),
      context_id_(std::move(context_id)),
      traffic_(std::make_unique<Traffic>(*this)) {}

Tab::~Tab() = default;

void Tab::configure(const PageOptions& options, PageHandlers handlers) {
  on_lost_ = std::move(handlers.on_lost);
  restarts_after_crash_ = std::move(handlers.restarts_after_crash);
  traffic_->observe(std::move(handlers.network), options);
  traffic_->keep_bodies(session_);
  if (!options.permissions.empty()) {
    call("", "Browser.grantPermissions",
         {{"permissions", options.permissions}, {"browserContextId", context_id_}});
  }
}

void Tab::call(const std::string& session, std::string_view method, Json params, OnReply on_reply) {
  if (usable_) {
    browser_->connection().call(session, method, std::move(params), std::move(on_reply));
  } else if (on_reply) {
    on_reply(std::unexpected(DevToolsError{DevToolsError::Kind::NoBrowserHost}));
  }
}

void Tab::call_streamed(std::string_view method, Json params, std::shared_ptr<JsonEvents> on_result,
                        OnReply on_reply) {
  if (usable_) {
    browser_->connection().call_streamed(session_, method, std::move(params), std::move(on_result),
                                         std::move(on_reply));
  } else {
    on_reply(std::unexpected(DevToolsError{DevToolsError::Kind::NoBrowserHost}));
  }
}

void Tab::subscribe(std::string event, EventHandler handler) {
  if (usable_) subscribers_.emplace(std::move(event), std::move(handler));
}

void Tab::enable_network(const std::string& session, OnReply on_reply) {
  // Bodies and uploads are tapped as they pass, so the renderer need not keep copies.
  call(session, "Network.enable",
       {{"maxTotalBufferSize", 0}, {"maxResourceBufferSize", 0}, {"maxPostDataSize", 1}},
       std::move(on_reply));
  traffic_->keep_bodies(session);
}

void Tab::renew_network_domain(OnReply on_reply) {
  call(session_, "Network.disable", {},
       [self = shared_from_this(), on_reply = std::move(on_reply)](DevToolsResult off) mutable {
         if (!off) return on_reply(std::move(off));
         self->enable_network(self->session_, std::move(on_reply));
       });
}

void Tab::close() {
  retire();
  browser_->close_tab(*this);
}

void Tab::adopt(const std::string& session, const std::string& target_id, const std::string& type) {
  targets_[session] = target_id;
  if (type == "page" && session_.empty()) {
    session_ = session;
    main_frame_id_ = target_id;
    call(session, "Inspector.enable", {});
    call(session, "Runtime.enable", {});
  } else if (type == "page") {
    // A pop-up is followed through the browser's interception alone and closed once its document
    // is on its way, so it needs no domain of its own. It shares its opener's renderer, and the
    // opener's `window.open` waits until it is resumed: a call to it here would hold up the opener
    // behind the renderer, which a page that opens pop-ups in a loop keeps busy.
    pop_ups_.emplace(target_id, PopUp::Opening);
    return add_frame(target_id);
  } else if (type == "service_worker") {
    service_workers_.insert(target_id);
  }
  enable_network(session);
  if (type == "page" || type == "iframe") call(session, "Page.enable", {});
  // Shared and service workers attach through the browser's session.
  call(session, "Target.setAutoAttach",
       {{"autoAttach", true},
        {"waitForDebuggerOnStart", true},
        {"flatten", true},
        {"filter", Json::array({{{"type", "iframe"}}, {{"type", "worker"}}})}});
  add_frame(target_id);
}

void Tab::on_event(const ProtocolEvent& event) {
  if (!usable_) return;
  // Chromium says how the renderer ended only after this, on the browser's session: a round
  // trip to the browser lets that arrive first.
  if (event.method == "Inspector.targetCrashed") {
    return call("", "Browser.getVersion", {},
                [self = shared_from_this(), session = event.session](const DevToolsResult&) {
                  if (self->usable_) self->on_crashed(session);
                });
  }
  if (event.method == "Page.frameAttached") add_frame(string_member(event.params, "frameId"));
  // A frame that moves to a renderer of its own is detached as a "swap", and attaches as a target.
  if (event.method == "Page.frameDetached" && string_member(event.params, "reason") != "swap") {
    frames_.erase(string_member(event.params, "frameId"));
  }
  if (event.method == "Page.javascriptDialogOpening") answer_dialog(event);
  // The tab's pop-ups kept empty go with the document that could still send them somewhere.
  if (event.method == "Page.frameNavigated" && event.session == session_ &&
      string_member(member(event.params, "frame"), "id") == main_frame_id_) {
    close_empty_pop_ups();
  }
  if (event.method == "Page.screencastFrame") {
    call(session_, "Page.screencastFrameAck", {{"sessionId", member(event.params, "sessionId")}});
  }
  if (event.method == "Runtime.consoleAPICalled") log_console_message(event.params);
  traffic_->on_event(event);

  if (event.session != session_) return;
  for (auto [next, end] = subscribers_.equal_range(event.method); next != end; ++next) {
    next->second(event.params);
  }
}

void Tab::on_crashed(const std::string& session) {
  const bool restarts = session == session_ && restarts_after_crash_ && restarts_after_crash_();
  if (restarts) {
    renderer_end_.clear();
    traffic_->abort_session(session);
  } else {
    on_target_gone(session);
  }
  browser_->connection().abandon(session);
  if (restarts) call(session, "Page.navigate", {{"url", "about:blank"}});
}

void Tab::on_target_changed(const Json& target_info) {
  const auto pop_up = pop_ups_.find(string_member(target_info, "targetId"));
  if (pop_up == pop_ups_.end() || string_member(target_info, "url").empty()) return;
  switch (pop_up->second) {
    case PopUp::Opening:
      // One opened with no URL or with "about:blank" shows a document before it asks for one, and
      // its opener may send it somewhere later: the request would be lost if it were closed now.
      // It is closed once it has made that request, or when its opener's document goes.
      pop_up->second = PopUp::Empty;
      return minimize(pop_up->first);
    case PopUp::Requested:
      // One whose last hop leads where interception does not follow, such as to a data: URL,
      // makes no request by which it would be closed.
      if (!traffic_->is_loading_pop_up(pop_up->first)) close_pop_up(pop_up->first);
      return;
    case PopUp::Empty:
    case PopUp::Closing:
      return;
  }
}

void Tab::note_pop_up_request(const std::string& frame_id) {
  const auto pop_up = pop_ups_.find(frame_id);
  if (pop_up != pop_ups_.end() &&
      (pop_up->second == PopUp::Opening || pop_up->second == PopUp::Empty)) {
    pop_up->second = PopUp::Requested;
  }
}

void Tab::close_empty_pop_ups() {
  std::vector<std::string> empty;
  for (const auto& [target_id, state] : pop_ups_) {
    if (state == PopUp::Empty) empty.push_back(target_id);
  }
  for (const auto& target_id : empty) close_pop_up(target_id);
}

// A window that is closed while it is shown leaves its widget in the renderer asking for a surface
// to draw on, again and again at once, until the renderer gets round to dropping it; a few hundred
// such widgets starve the renderer, and the opener with it, for minutes. A minimized window asks
// for none, and each step here is the browser's alone, so the renderer is not waited for.
void Tab::minimize(const std::string& target_id, OnReply then) {
  call("", "Browser.getWindowForTarget", {{"targetId", target_id}},
       [self = shared_from_this(), then = std::move(then)](DevToolsResult window) mutable {
         if (!window) {
           if (then) then(std::move(window));
           return;
         }
         self->call("", "Browser.setWindowBounds",
                    {{"windowId", member(*window, "windowId")},
                     {"bounds", {{"windowState", "minimized"}}}},
                    std::move(then));
       });
}

// The close is sent even when the window could not be minimized, as for a target already gone.
void Tab::close_pop_up(const std::string& target_id) {
  if (const auto pop_up = pop_ups_.find(target_id); pop_up != pop_ups_.end()) {
    pop_up->second = PopUp::Closing;
  }
  minimize(target_id, [self = shared_from_this(), target_id](const DevToolsResult&) {
    self->call("", "Target.closeTarget", {{"targetId", target_id}});
  });
}

void Tab::on_renderer_ended(std::string_view status, int code) {
  renderer_end_ = describe_renderer_end(status, code);
}

void Tab::on_target_gone(const std::string& session) {
  if (session == session_) {
    return lose(renderer_end_.empty() ? "The page's renderer crashed or was closed"
                                      : renderer_end_);
  }
  // A walk of many pages in one tab meets many frames, pop-ups and workers.
  if (auto target = targets_.extract(session)) {
    frames_.erase(target.mapped());
    const bool was_pop_up = pop_ups_.erase(target.mapped()) != 0;
    service_workers_.erase(target.mapped());
    if (usable_ && was_pop_up) traffic_->abort_pop_up(target.mapped());
  }
  if (usable_) traffic_->abort_session(session);
}

void Tab::lose(std::string_view reason) {
  const auto on_lost = std::move(on_lost_);
  retire();
  if (on_lost) on_lost(reason);
}

void Tab::add_frame(const std::string& frame_id) {
  if (frames_.insert(frame_id).second) browser_->retry_strays();
}

void Tab::answer_dialog(const ProtocolEvent& event) {
  const std::string type = string_member(event.params, "type");
  const std::string message = string_member(event.params, "message");
  const bool accept = type == "beforeunload";
  log::debug("{} {} dialog: {}", accept ? "Accepting" : "Dismissing", type, message);
  call(event.session, "Page.handleJavaScriptDialog", {{"accept", accept}});
}

void Tab::retire() {
  usable_ = false;
  on_lost_ = nullptr;
  restarts_after_crash_ = nullptr;
  subscribers_.clear();
  traffic_->stop();
}

std::string describe_renderer_end(std::string_view status, int code) {
  // Where Chromium can tell. On Linux it cannot: a renderer whose script filled its heap ends
  // "crashed", by the same trap as a failed check, and the log line that says why names no page.
  if (status == "oom") return "The page's renderer ran out of memory";
  return fmt::format("The page's renderer ended ({}, code {})", status, code);
}

}  // namespace quovix::engine
