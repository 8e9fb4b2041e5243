#pragma once

#include <functional>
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
struct RecordDOMReady {};
struct RecordLoadEvent {};
/// The main frame's document has had its load event, and a navigation away from it has begun.
struct RecordDeparture {};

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
                                 RecordDeparture, RecordNavigationGivenUp, RecordRenderReady,
                                 Shutdown, SetStatus, NavigationBlocked, NavigatorCommand>;

/// One for each request. Its actions are handled one at a time and in order, on the event-loop
/// thread. Posting never waits; what is posted after the request has ended is dropped.
using Mailbox = Channel<FrameAction>;

}  // namespace quovix
