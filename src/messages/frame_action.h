#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "base/channel.h"
#include "base/task.h"
#include "recording/block_reason.h"
#include "request/render_status.h"

namespace quovix {

class QuovixApp;

struct RecordNetworkLoadStart {};
struct RecordNetworkLoadEnd {};

/// The main frame has a new document.
struct RecordLoadStarted {
  std::string url;
};

/// The main frame's document has stopped loading, once for each document.
struct RecordLoadComplete {};
struct RecordDOMReady {
  /// Of the page's own scripts in the document that told of it, when it was the page that did.
  std::optional<int64_t> context;
};
struct RecordLoadEvent {};
/// The browser's word that the main frame's document numbered `document` (counted from 1) has
/// loaded stands in for the page's own, which may never come: the document has had its load event
/// and is leaving, or the page's observers have been silent since it stopped loading.
struct RecordLoadedByBrowser {
  uint64_t document = 0;
};

/// A navigation of the main frame that had begun has ended before it was sent: it was refused or
/// given up, and the present document stays.
struct RecordNavigationGivenUp {};

/// The event or the element that the request waits for is there.
struct RecordRenderReady {};

/// Ends the request.
struct Shutdown {
  RenderStatus status;
};

struct SetStatus {
  std::string text;
};

struct NavigationBlocked {
  std::string url;
  BlockReason reason;
};

/// Work on the page for a navigator or a crawl. It sends its own reply.
struct NavigatorCommand {
  std::move_only_function<Task<>(QuovixApp*)> run;
};

/// What the engine and the worker threads have to tell a request.
using FrameAction = std::variant<RecordNetworkLoadStart, RecordNetworkLoadEnd, RecordLoadStarted,
                                 RecordLoadComplete, RecordDOMReady, RecordLoadEvent,
                                 RecordLoadedByBrowser, RecordNavigationGivenUp, RecordRenderReady,
                                 Shutdown, SetStatus, NavigationBlocked, NavigatorCommand>;

/// One for each request. Its actions are handled one at a time and in order, on the event-loop
/// thread. Posting never waits; what is posted after the request has ended is dropped.
using Mailbox = Channel<FrameAction>;

}  // namespace quovix
