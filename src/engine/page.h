#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/file.h"
#include "base/frame.h"
#include "base/json_fwd.h"
#include "base/json_stream.h"
#include "base/task.h"
#include "engine/devtools_error.h"
#include "engine/network.h"
#include "engine/options.h"
#include "engine/reply.h"
#include "engine/screencast.h"

namespace quovix::engine {

class Tab;

/// Handlers run on the engine thread and must not block. One may still be running while the
/// `Page` is being destroyed, so each owns whatever it uses.
struct PageHandlers {
  /// Without an observer every request is allowed.
  std::shared_ptr<NetworkObserver> network;
  /// At most once: the renderer crashed, or Chromium is gone. Every call fails from then on.
  std::function<void(std::string_view reason)> on_lost;
  /// Asked when the renderer has crashed. If it agrees, the page is not lost: the calls under way
  /// fail, and it goes on with a blank document in a new renderer.
  std::function<bool()> restarts_after_crash;
};

/// Gets an event's parameters, and may move from them when it is the event's only handler.
using EventHandler = std::function<void(Json& params)>;

/// One page in a browser context of its own, closed on destruction. The Page, Network and Runtime
/// domains are enabled; dialogs are dismissed, console messages logged and pop-ups closed.
/// Calls reach Chromium in the order in which they are made, and can be cancelled while awaited.
class Page {
 public:
  explicit Page(std::shared_ptr<Tab> tab);
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;
  ~Page();

  const std::string& main_frame_id() const;

  /// Calls a method of the page's session, where the Browser domain answers too.
  /// `params` is an object, or null for none.
  Task<DevToolsResult> call(std::string method, Json params, Duration timeout);

  /// Calls a method whose result is too large to hold whole; `on_result` hears it as it is read,
  /// on the engine thread, and may be read once this gives an empty object.
  Task<DevToolsResult> call_streamed(std::string method, Json params,
                                     std::shared_ptr<JsonEvents> on_result, Duration timeout);

  /// Calls a method of the page's session without waiting. `on_reply` runs on the engine thread.
  void send(std::string method, Json params, OnReply on_reply = {});

  /// Turns the network domain of the page's session off and on again. Chromium's network service
  /// keeps something of every request that the domain has reported, until the domain is turned
  /// off, so a page that goes from document to document for hours calls this between them.
  Task<DevToolsResult> renew_network_domain(Duration timeout);

  /// Hears an event of the page's session, from before any later call until the page is closed.
  void subscribe(std::string event, EventHandler handler);

  /// Hands a protocol stream to `sink`, piece by piece and on the pool.
  Task<Result<void, DevToolsError>> read_stream(std::string handle, ByteSink sink,
                                                Duration timeout);

  const Viewport& viewport() const { return viewport_; }

  /// Sets the window and screen size, the scale and the mobile layout.
  Task<Result<void, DevToolsError>> set_viewport(Viewport viewport, Duration timeout);

  /// A freshly painted frame of exactly the viewport's device size.
  Task<Result<Frame, DevToolsError>> capture_frame(Duration timeout);

  /// Has Chromium send a frame of the viewport's device size whenever the picture changes.
  Task<Result<std::shared_ptr<Screencast>, DevToolsError>> start_screencast(Duration timeout);
  void stop_screencast();

 private:
  /// A screencast has as many pixels as the window. For sharp frames the window is made as large
  /// as the device's screen, and the page is magnified to fill it.
  bool is_magnified() const { return has_cast_ && viewport_.scale != 1; }

  std::shared_ptr<Tab> tab_;
  Viewport viewport_;
  bool has_cast_ = false;
};

}  // namespace quovix::engine
