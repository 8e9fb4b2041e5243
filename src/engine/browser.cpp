/*
 * Runs one Chromium over a DevTools connection and routes what it reports to tabs. `launch` starts
 * the process, wires the callbacks and queues the set-up commands. `open_tab` registers a tab by
 * its context, and attach events then add sessions under the same owner. Events with a session go
 * by it and most others by frame; a paused request whose frame has no owner waits among the strays
 * until `retry_strays` or its deadline. A broken connection and a long silence both end in
 * `shut_down`, which takes effect once.
 */
#include "engine/browser.h"

#include <unistd.h>

#include "base/log.h"
#include "base/number.h"
#include "base/text.h"
#include "engine/reply.h"
#include "engine/tab.h"
#include "engine/traffic.h"

namespace quovix::engine {
namespace {

// Generous, because pages that are opened together wait for each other.
constexpr auto kSetUpTimeout = 120s;

// A frame's first request can overtake the event that announces the frame.
constexpr auto kStrayPatience = 10s;

// Silence is counted in beats and not by the clock, which runs on while this program is suspended.
constexpr int kMostSilentBeats = 10;
// The count starts at -30, so a Chromium that has sent nothing since launch gets 30 + 10 = 40
// beats. With a longest silence of 20 s a beat is 2 s, which makes 80 s.
constexpr int kBeatsToStart = 30;

}  // namespace

Result<std::shared_ptr<Browser>> Browser::launch(std::shared_ptr<asio::io_context> io,
                                                 const EngineOptions& options) {
  Socket socket(*io);
  QUOVIX_TRY_ASSIGN(auto process, ChromiumProcess::spawn(*io, options, socket));

  auto browser = std::make_shared<Browser>(*io, options);
  browser->io_ = io;
  browser->process_ = std::move(process);
  browser->connection_ = std::make_shared<Connection>(std::move(socket));
  // Weak, because the browser owns the connection and the connection keeps these callbacks: strong
  // pointers would form a cycle.
  const std::weak_ptr weak = browser;
  browser->connection_->listen(
      [weak](const ProtocolEvent& event) {
        if (auto self = weak.lock()) self->on_event(event);
      },
      [weak] {
        if (auto self = weak.lock()) self->shut_down();
      });

  // Only on the browser's session does interception cover pop-ups and every kind of worker.
  browser->connection_->call("", "Fetch.enable", {{"handleAuthRequests", true}});
  // New targets start paused and stay so until `on_attached` releases them. Flattened sessions
  // share this one connection, and their messages carry the session id that `on_event` routes by.
  browser->connection_->call(
      "", "Target.setAutoAttach",
      {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}});
  // Only the browser's session hears of a page that shows a document before it makes a request.
  browser->connection_->call("", "Target.setDiscoverTargets",
                             {{"discover", true}, {"filter", Json::array({{{"type", "page"}}})}});
  browser->learn_process_id();
  browser->watch_for_silence(-kBeatsToStart);
  return browser;
}

Browser::Browser(asio::io_context& io, const EngineOptions& options)
    : executor_(io.get_executor()), options_(options), heartbeat_(io) {}

const fs::path& Browser::temp_dir() const { return process_->temp_dir(); }

// The second field of statm counts resident pages: "5000 1200 ..." with pages of 4096 bytes gives
// 4,915,200. Until `learn_process_id` has its answer the id is 0, which names no process, and the
// result is 0.
uint64_t Browser::resident_bytes() const {
  const auto sizes = read_file(fmt::format("/proc/{}/statm", process_id_)).value_or("");
  const auto pages = split(sizes, " ");
  if (pages.size() < 2) return 0;
  return parse_integer<uint64_t>(pages[1]).value_or(0) * static_cast<uint64_t>(::getpagesize());
}

Task<Result<>> Browser::check_answers() {
  auto version = co_await ask("", "Browser.getVersion", {});
  if (!version) co_return std::unexpected(explain(version.error()));
  log::debug("Browser process is ready: {}", string_member(*version, "product"));
  co_return Result<>();
}

Task<Result<std::shared_ptr<Tab>>> Browser::open_tab(const std::optional<ContextProxy>& proxy) {
  has_had_tabs_ = true;
  Json settings = Json::object();
  if (proxy) settings = {{"proxyServer", proxy->server}, {"proxyBypassList", proxy->bypass_list}};
  auto context = co_await ask("", "Target.createBrowserContext", std::move(settings));
  if (!context) co_return std::unexpected(explain(context.error()));

  auto tab = std::make_shared<Tab>(shared_from_this(), executor_,
                                   string_member(*context, "browserContextId"));
  // Registered before its target exists, because `on_attached` finds the owner by context. If
  // `shut_down` ran during the wait, it has already emptied the map, and a tab added now would not
  // be told of the loss.
  if (running_) tabs_by_context_[tab->context_id()] = tab;
  auto ready = co_await ask("", "Target.createTarget",
                            {{"url", "about:blank"}, {"browserContextId", tab->context_id()}});
  // The target attached before that answer. A navigation that is sent before its renderer has
  // taken up the Network domain makes requests whose end is never reported.
  if (ready) ready = co_await ask(tab->session(), "Page.getFrameTree", {});
  if (!ready) {
    // Worded before the close, because `close_tab` can shut Chromium down, and `explain` would
    // then report an exit in place of this error.
    auto error = explain(ready.error());
    tab->close();
    co_return std::unexpected(std::move(error));
  }
  co_return tab;
}

// The caller must hold the tab: its context id is still read after both maps have let go of it.
void Browser::close_tab(const Tab& tab) {
  if (ends_with_tab_) return shut_down();
  tabs_by_context_.erase(tab.context_id());
  // Gathered first, because `on_detached` removes entries from the map that this loop walks.
  std::vector<std::string> sessions;
  for (const auto& [session, owner] : tabs_by_session_) {
    if (owner.get() == &tab) sessions.push_back(session);
  }
  for (const auto& session : sessions) on_detached(session);
  connection_->call("", "Target.disposeBrowserContext", {{"browserContextId", tab.context_id()}});
  process_->reap_orphans();
}

void Browser::shut_down() {
  if (!std::exchange(running_, false)) return;
  const auto self = shared_from_this();
  // Killing also drains the log, so `explain` has Chromium's final words when the closing
  // connection fails the waiting calls below.
  process_->kill();
  heartbeat_.cancel();
  strays_.clear();
  tabs_by_session_.clear();
  // Emptied before the loop, so that a tab that calls back into `close_tab` cannot disturb the
  // iteration.
  for (const auto& [context, tab] : std::exchange(tabs_by_context_, {})) {
    tab->lose("Chromium exited unexpectedly");
  }
  connection_->close();
}

Task<DevToolsResult> Browser::ask(std::string session, std::string method, Json params) {
  co_return co_await await_reply(kSetUpTimeout, [&](OnReply on_reply) {
    connection_->call(session, method, std::move(params), std::move(on_reply));
  });
}

std::string Browser::explain(const DevToolsError& error) {
  if (running_) return to_string(error);
  const auto words = process_->last_words();
  return words.empty() ? "Chromium exited without a message" : "Chromium exited: " + words;
}

// The process that we started may be only a wrapper script.
void Browser::learn_process_id() {
  connection_->call("", "SystemInfo.getProcessInfo", {},
                    [weak = weak_from_this()](DevToolsResult result) {
                      const auto self = weak.lock();
                      if (!self || !self->running_) return;
                      const auto answer = result.value_or(Json());
                      for (const auto& process : elements(member(answer, "processInfo"))) {
                        if (string_member(process, "type") == "browser")
                          self->process_id_ = process.value("id", 0);
                      }
                    });
}

void Browser::watch_for_silence(int silent_beats) {
  if (silent_beats == kMostSilentBeats) {
    log::error("Chromium has stopped answering and is being ended");
    return shut_down();
  }
  // Asked once, after the first quiet beat, since an idle Chromium may have nothing to send. With
  // a longest silence of 30 s, counted from the last beat that heard something, the question goes
  // out at 3 s and the end comes at 30 s.
  if (silent_beats == 1) connection_->call("", "Browser.getVersion", {});
  heartbeat_.expires_after(options_.longest_silence / kMostSilentBeats);
  heartbeat_.async_wait([weak = weak_from_this(), silent_beats](boost::system::error_code) {
    const auto self = weak.lock();
    if (!self || !self->running_) return;
    self->watch_for_silence(self->connection_->has_heard() ? 0 : silent_beats + 1);
  });
}

void Browser::on_event(const ProtocolEvent& event) {
  if (event.method == "Target.attachedToTarget") return on_attached(event.params);
  if (event.method == "Target.detachedFromTarget")
    return on_detached(string_member(event.params, "sessionId"));
  if (event.method == "Target.targetInfoChanged") return on_target_changed(event.params);
  if (event.method == "Target.targetCrashed") return on_target_crashed(event.params);

  if (!event.session.empty()) {
    const auto owner = tabs_by_session_.find(event.session);
    // The copied pointer keeps the tab alive even if its handler has it removed from the map.
    if (owner != tabs_by_session_.end()) std::shared_ptr(owner->second)->on_event(event);
  } else if (event.method == "Browser.downloadProgress") {
    for (const auto& [context, tab] : tabs_by_context_) tab->traffic().on_event(event);
  } else if (const auto tab = tab_of_frame(event.params)) {
    tab->traffic().on_event(event);
  } else if (event.method == "Fetch.requestPaused") {
    // Unanswered, the request would stay paused, so it is kept. Other events without an owner are
    // dropped.
    hold_stray(std::move(event.params));
  }
}

void Browser::on_attached(const Json& params) {
  const std::string session = string_member(params, "sessionId");
  const auto& target = member(params, "targetInfo");
  const auto owner = tabs_by_context_.find(string_member(target, "browserContextId"));
  if (owner != tabs_by_context_.end()) {
    tabs_by_session_[session] = owner->second;
    owner->second->adopt(session, string_member(target, "targetId"), string_member(target, "type"));
  }
  // Sent even when no tab owns the context, since the target would otherwise stay paused. The tab
  // adopts it first, so that any command sent from there goes out ahead of this one.
  connection_->call(session, "Runtime.runIfWaitingForDebugger", {});
}

void Browser::on_target_changed(const Json& params) {
  const auto& target = member(params, "targetInfo");
  const auto owner = tabs_by_context_.find(string_member(target, "browserContextId"));
  if (owner != tabs_by_context_.end()) std::shared_ptr(owner->second)->on_target_changed(target);
}

void Browser::on_target_crashed(const Json& params) {
  const std::string target_id = string_member(params, "targetId");
  for (const auto& [context, tab] : tabs_by_context_) {
    // A page's target id is also the id of its main frame, so the crash of a worker matches no
    // tab.
    if (tab->main_frame_id() == target_id) {
      tab->on_renderer_ended(
          string_member(params, "status"),
          saturate_cast<int>(as_number(member(params, "errorCode")).value_or(0)));
    }
  }
}

void Browser::on_detached(const std::string& session) {
  if (auto owner = tabs_by_session_.extract(session)) owner.mapped()->on_target_gone(session);
  connection_->abandon(session);
}

void Browser::hold_stray(Json params) {
  auto stray =
      std::make_shared<Stray>(std::move(params), asio::steady_timer(executor_, kStrayPatience));
  // A stray lives only in this object's list, so it vouches for `this`.
  stray->deadline.async_wait([this, weak = std::weak_ptr(stray)](boost::system::error_code) {
    // The lock fails once the stray was handed to a tab or cleared, which also covers a timer
    // cancelled by its own destruction.
    const auto expired = weak.lock();
    if (!expired) return;
    log::debug("Refusing a request that belongs to no page");
    connection_->call("", "Fetch.failRequest",
                      {{"requestId", expired->params["requestId"]}, {"errorReason", "Aborted"}});
    strays_.remove(expired);
  });
  strays_.push_back(std::move(stray));
}

void Browser::retry_strays() {
  // The list is emptied first, so that unclaimed strays can be put back without being visited
  // again. Their timers keep running: one held at 0 s and put back at 4 s is still refused at 10
  // s.
  for (auto& stray : std::exchange(strays_, {})) {
    if (const auto tab = tab_of_frame(stray->params)) {
      tab->traffic().on_event({"", "Fetch.requestPaused", stray->params});
    } else {
      strays_.push_back(std::move(stray));
    }
  }
}

std::shared_ptr<Tab> Browser::tab_of_frame(const Json& params) const {
  // An event without a frame has no owner. A `frameId` that is not a string throws, which
  // `Connection::dispatch` catches for events.
  const auto frame = params.find("frameId");
  if (frame == params.end()) return nullptr;
  for (const auto& [context, tab] : tabs_by_context_) {
    if (tab->owns_frame(frame->get_ref<const std::string&>())) return tab;
  }
  return nullptr;
}

}  // namespace quovix::engine
