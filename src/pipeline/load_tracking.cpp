#include "pipeline/load_tracking.h"

#include "base/log.h"

namespace quovix {
namespace {

constexpr auto kPollInterval = 33ms;
constexpr auto kSettleDelay = 100ms;
constexpr auto kEventGrace = 1s;

/// The observers in the page say nothing where scripts are forbidden or a script has stopped the
/// load. The browser's own word then stands in for them, late enough not to overtake them.
Task<> stand_in_for_observers(Mailbox mailbox, uint64_t document) {
  co_await sleep_for(kEventGrace);
  mailbox.send(RecordLoadedByBrowser{document});
}

class ActionHandler {
 public:
  ActionHandler(ActiveRequest& active, Executor executor)
      : active_(active), app_(*active.app), executor_(std::move(executor)) {}

  Task<RenderStatus> run() {
    while (!failure_) {
      auto action = (co_await active_.mailbox.receive()).value();
      if (auto* command = std::get_if<NavigatorCommand>(&action)) co_await command->run(&app_);
      std::visit([this](const auto& message) { handle(message); }, action);
    }
    co_return *failure_;
  }

 private:
  void handle(const NavigatorCommand&) {}
  void handle(RecordNetworkLoadStart) { app_.load_timer().record_load_started(); }
  void handle(RecordNetworkLoadEnd) {
    app_.load_timer().record_load_ended();
    // It may have been a navigation that has ended without replacing the document.
    active_.ready_document_changed.notify_all();
  }
  void handle(const Shutdown& shutdown) { failure_ = shutdown.status; }
  void handle(const SetStatus& status) { active_.services.set_status(status.text); }

  void handle(RecordRenderReady) {
    mark_document_ready();
    active_.render_ready.set();
  }

  void handle(const RecordLoadStarted& load) {
    ++document_;
    seen_dom_ready_ = seen_load_event_ = false;
    stand_in_ = {};
    app_.load_timer().record_new_document();
    app_.install_post_load_scripts(load.url);
  }

  void handle(RecordLoadComplete) {
    app_.load_timer().record_loaded();
    stand_in_ = Job(executor_, stand_in_for_observers(active_.mailbox, document_));
    if (active_.request.output_type == OutputType::Download) active_.render_ready.set();
  }

  // Each is told of a document once, by the page or by the browser for it.
  void handle(RecordDOMReady ready) {
    if (std::exchange(seen_dom_ready_, true)) return;
    log::debug("DOMContentLoaded fired for {}", active_.request.request_id);
    active_.monitor->record_dom_content_loaded();
    // Without its context, the script could run in the next document. One that is captured
    // without it gets it then.
    if (ready.context) app_.perform_work_at_dom_ready(document_, *ready.context);
    if (!active_.dom_ready.is_set()) failure_ = check_http_status(active_);
    if (failure_) return;
    if (!waits_for_load_event()) mark_document_ready();
    active_.dom_ready.set();
  }

  void handle(RecordLoadEvent) {
    if (std::exchange(seen_load_event_, true)) return;
    log::debug("window.load fired for {}", active_.request.request_id);
    stand_in_ = {};
    active_.monitor->record_load_complete();
    if (waits_for_load_event()) handle(RecordRenderReady{});
  }

  void handle(RecordLoadedByBrowser loaded) {
    // A word that comes after the next document has begun is of no document that is still here.
    if (loaded.document != document_) return;
    handle(RecordDOMReady{});
    if (!failure_) handle(RecordLoadEvent{});
  }

  void handle(const NavigationBlocked& blocked) {
    log::warn("Navigation blocked app_id={} url={} reason={}", active_.request.request_id,
              blocked.url, blocked.reason);
    active_.report_blocked(blocked.url, blocked.reason.status_summary());
    handle(RecordNavigationGivenUp{});
  }

  void handle(RecordNavigationGivenUp) { active_.ready_document_changed.notify_all(); }

  bool waits_for_load_event() const {
    return active_.request.load_wait_boundary.kind == LoadWaitBoundary::Load;
  }

  void mark_document_ready() {
    active_.ready_document = document_;
    active_.ready_document_changed.notify_all();
  }

  ActiveRequest& active_;
  QuovixApp& app_;
  Executor executor_;
  uint64_t document_ = 0;  ///< Counted as the mailbox tells of them.
  bool seen_dom_ready_ = false;
  bool seen_load_event_ = false;
  Job stand_in_;
  std::optional<RenderStatus> failure_;
};

Task<> wait_for_network_idle(const LoadTimer& timer, LoadWaitBoundary::Kind kind) {
  co_await sleep_for(kSettleDelay);
  do {
    co_await sleep_for(kPollInterval);
  } while (kind == LoadWaitBoundary::NetworkIdle0 ? !timer.is_network_idle0()
                                                  : !timer.is_network_idle2());
}

/// For the boundaries that count from DOMContentLoaded. The others are the page's to report. A
/// delay is waited for once, after the condition of the first document that meets it.
Task<> wait_out_boundary(ActiveRequest& active, bool with_delay) {
  using enum LoadWaitBoundary::Kind;
  const auto& boundary = active.request.load_wait_boundary;
  co_await active.dom_ready.wait();
  if (boundary.kind == NetworkIdle0 || boundary.kind == NetworkIdle2) {
    co_await wait_for_network_idle(active.app->load_timer(), boundary.kind);
  } else if (boundary.kind != Immediate && boundary.kind != Constant) {
    co_await sleep_until(kNever);
  }
  if (with_delay) co_await sleep_for(duration_from_seconds(boundary.delay));
}

Task<> wait_for_ready_document(ActiveRequest& active) {
  auto& load = active.app->load_handler();
  auto is_present_document_ready = [&] {
    return active.ready_document == load.documents() && !load.has_navigation_under_way();
  };
  for (bool first = true;; first = false) {
    co_await race(active.render_ready.happened(), wait_out_boundary(active, first));
    if (active.request.output_type == OutputType::Download) co_return;
    // The page may be on its way elsewhere, and a capture would then get the first bytes of the
    // next document. Chromium holds a script back until such a navigation is decided.
    std::ignore = co_await active.app->is_document_ready(kForever);
    // Held from here, the document stays until the capture is over.
    if (load.hold_document(active.ready_document)) {
      // An element or an event can come before DOMContentLoaded, or where that never comes.
      active.app->perform_post_load_work(active.ready_document);
      co_return;
    }
    co_await active.ready_document_changed.wait(is_present_document_ready);
  }
}

}  // namespace

Task<RenderStatus> handle_frame_actions(ActiveRequest& active) {
  ActionHandler handler(active, co_await asio::this_coro::executor);
  co_return co_await handler.run();
}

Task<> wait_for_load_boundary(ActiveRequest& active) {
  co_await wait_for_ready_document(active);
  // A film shows what the page goes on to do, its navigations as well.
  if (active.request.is_video_like())
    active.app->load_handler().hold_navigations(NavigationHold::Off);
}

std::optional<RenderStatus> check_http_status(const ActiveRequest& active) {
  auto status = active.app->http_error();
  if (!status) return std::nullopt;
  log::error("HTTP error {} received, aborting render", *status);
  return LoadError{LoadError::HttpError, *status};
}

}  // namespace quovix
