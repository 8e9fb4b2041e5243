#pragma once

#include <memory>
#include <optional>
#include <string>

#include "accessibility/page_content.h"
#include "engine/engine.h"
#include "messages/frame_action.h"
#include "page/cdp_operations.h"
#include "page/load_handler.h"
#include "page/load_timer.h"
#include "page/profile_collector.h"
#include "page/trace_collector.h"
#include "policy/adblock_engine.h"
#include "recording/url_monitor.h"
#include "request/render_request.h"

namespace quovix {

/// What a page is made from, besides its request.
struct PageEnvironment {
  engine::Engine& engine;
  Mailbox mailbox;
  std::shared_ptr<UrlMonitor> monitor;
  std::shared_ptr<const AdblockEngine> adblock;  ///< May be null.
  bool allow_unsafe_ssl = false;
  bool own_chromium = false;
};

/// The page of one request, closed on destruction. For the event-loop thread.
class QuovixApp : public CdpOperations {
 public:
  /// A blank page with the request's cookies and emulation, whose traffic passes the monitor and
  /// whose events go to the mailbox. `request` must outlive it.
  static Task<Result<std::unique_ptr<QuovixApp>, EnvironmentError>> create(
      const RenderRequest& request, PageEnvironment environment);

  const RenderRequest& request() const { return request_; }
  LoadHandler& load_handler() { return *load_handler_; }
  LoadTimer& load_timer() { return load_timer_; }
  TraceCollector& trace() { return trace_; }
  ProfileCollector& profiles() { return profiles_; }

  /// Starts the load and does not wait: what becomes of it arrives in the mailbox.
  void navigate_to_url(const std::string& url);
  /// Forgets the network activity of the documents before; the next document whose DOM is ready
  /// gets the user's script, as the first did.
  void reset_for_navigation();

  /// Hides what the ad-block lists hide. For each new document.
  void install_post_load_scripts(const std::string& url);
  /// Runs the user's script on the main frame's document numbered `document` (counted from 1) when
  /// its DOM is ready, in the context `context` of the page's scripts there, if it is the first
  /// since the start or `reset_for_navigation`. A script that moves the page is not followed again
  /// on every page that it reaches.
  void perform_work_at_dom_ready(uint64_t document, int64_t context);
  /// Runs the user's script on the document numbered `document`, which is to be captured, unless
  /// it has run there. It must be the present document, with no navigation under way.
  void perform_post_load_work(uint64_t document, std::optional<int64_t> context = std::nullopt);
  /// The main document's status, when the request is to fail for it.
  std::optional<int> http_error() const;

  /// How long a frame is waited for where the caller has no time-out of its own.
  static constexpr Duration kFrameTimeout = 30s;

  /// Only the viewport, freshly painted and in device pixels.
  PageTask<Frame> capture_frame();
  /// The same as a PNG in CSS pixels, waited for up to `timeout`: a document may never paint, as
  /// one that was stopped before it was parsed does not.
  PageTask<std::string> capture_screenshot_as_png(Duration timeout);

  /// The operations below need this once.
  PageTask<> ensure_accessibility_enabled(Duration timeout);
  /// Of the main document alone, read as it arrives, so that a large page's reply is never held
  /// whole.
  PageTask<AxTree> get_full_ax_tree(Duration timeout);
  /// What a reader sees of the main document.
  PageTask<std::string> get_page_text(Duration timeout);
  /// What a snapshot is made from, with the contents of those iframes of the main document that
  /// share its process. A snapshot is made from it as it is walked, since a large one is too
  /// large to hold.
  PageTask<SnapshotSource> get_snapshot_source(Duration timeout);
  /// The navigator's view, without the links and forms that it may not follow. `mask`, if any,
  /// changes the snapshot and forms first.
  PageTask<LlmPageContent> get_page_content(ContentMask mask, Duration timeout);

 private:
  QuovixApp(std::unique_ptr<engine::Page> page, const RenderRequest& request,
            std::shared_ptr<LoadHandler> load_handler,
            std::shared_ptr<const AdblockEngine> adblock);

  const RenderRequest& request_;
  const std::shared_ptr<LoadHandler> load_handler_;
  const std::shared_ptr<const AdblockEngine> adblock_;
  LoadTimer load_timer_;
  TraceCollector trace_;
  ProfileCollector profiles_;
  uint64_t prepared_document_ = 0;
  bool awaits_first_document_ = true;
  bool accessibility_enabled_ = false;
};

}  // namespace quovix
