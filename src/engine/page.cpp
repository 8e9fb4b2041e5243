/*
 * Posts a page's work to the executor of its `Tab`, and turns the replies into awaited results
 * through `await_reply`. Since one queue takes it all, calls, subscriptions and the final close
 * start in the order they were made. Streams, viewport changes, screenshots and screencasts are
 * built on `call` and `send`. They share `viewport_` and `has_cast_`, which together decide
 * whether the page is magnified, and so how sizes and mouse positions are sent.
 */
#include "engine/page.h"

#include <boost/asio/post.hpp>

#include "base/encoding.h"
#include "base/json.h"
#include "engine/tab.h"

namespace quovix::engine {
namespace {

constexpr size_t kStreamPieceBytes = size_t{1} << 20;

// Chromium refuses a screenshot while one renderer is taking over from another.
constexpr int kScreenshotAttempts = 10;
constexpr auto kScreenshotRetryDelay = 100ms;

std::unexpected<DevToolsError> failure(std::string message) {
  return std::unexpected(DevToolsError::method_failed(std::move(message)));
}

}  // namespace

Page::Page(std::shared_ptr<Tab> tab) : tab_(std::move(tab)) {}

Page::~Page() {
  // Copied out first because the post moves `tab_` away. The close queues behind calls already
  // posted, and its closure keeps the tab alive until then.
  const auto executor = tab_->executor();
  asio::post(executor, [tab = std::move(tab_)] { tab->close(); });
}

const std::string& Page::main_frame_id() const { return tab_->main_frame_id(); }

Task<DevToolsResult> Page::call(std::string method, Json params, Duration timeout) {
  co_return co_await await_reply(timeout, [&](OnReply on_reply) {
    send(std::move(method), std::move(params), std::move(on_reply));
  });
}

Task<DevToolsResult> Page::call_streamed(std::string method, Json params,
                                         std::shared_ptr<JsonEvents> on_result, Duration timeout) {
  co_return co_await await_reply(timeout, [&](OnReply on_reply) {
    asio::post(tab_->executor(), [tab = tab_, method = std::move(method),
                                  params = std::move(params), on_result = std::move(on_result),
                                  on_reply = std::move(on_reply)] mutable {
      tab->call_streamed(method, std::move(params), std::move(on_result), std::move(on_reply));
    });
  });
}

void Page::send(std::string method, Json params, OnReply on_reply) {
  // Callers give CSS pixels, but a magnified page fills a larger window: x = 100 at scale 2 is
  // sent as 200. A missing coordinate counts as 0.
  if (is_magnified() && method == "Input.dispatchMouseEvent") {
    for (const char* axis : {"x", "y"}) {
      params[axis] = as_number(member(params, axis)).value_or(0) * viewport_.scale;
    }
  }
  asio::post(tab_->executor(), [tab = tab_, method = std::move(method), params = std::move(params),
                                on_reply = std::move(on_reply)] mutable {
    tab->call(tab->session(), method, std::move(params), std::move(on_reply));
  });
}

Task<DevToolsResult> Page::renew_network_domain(Duration timeout) {
  co_return co_await await_reply(timeout, [&](OnReply on_reply) {
    asio::post(tab_->executor(), [tab = tab_, on_reply = std::move(on_reply)] mutable {
      tab->renew_network_domain(std::move(on_reply));
    });
  });
}

void Page::subscribe(std::string event, EventHandler handler) {
  asio::post(tab_->executor(),
             [tab = tab_, event = std::move(event), handler = std::move(handler)] mutable {
               tab->subscribe(std::move(event), std::move(handler));
             });
}

Task<Result<void, DevToolsError>> Page::read_stream(std::string handle, ByteSink sink,
                                                    Duration timeout) {
  for (bool more = true; more;) {
    QUOVIX_CO_TRY_ASSIGN(
        const auto piece,
        co_await call("IO.read", {{"handle", handle}, {"size", kStreamPieceBytes}}, timeout));
    // The next piece is requested only after the sink has taken this one, so pieces arrive in
    // order and one is held at a time.
    const auto taken = co_await on_pool([&] -> Result<> {
      auto data = string_member(piece, "data");
      if (member(piece, "base64Encoded") == true) {
        QUOVIX_TRY_ASSIGN(data, base64_decode(data));
      }
      return sink(data);
    });
    if (!taken) co_return failure(taken.error());
    // Anything but an explicit false ends the loop.
    more = member(piece, "eof") == false;
  }
  send("IO.close", {{"handle", handle}});
  co_return Result<void, DevToolsError>();
}

Task<Result<void, DevToolsError>> Page::set_viewport(Viewport viewport, Duration timeout) {
  // Stored before the calls, since `is_magnified` below must judge by the new scale.
  viewport_ = viewport;
  Json metrics = {{"width", viewport.width},
                  {"height", viewport.height},
                  {"deviceScaleFactor", viewport.scale},
                  {"mobile", viewport.mobile},
                  {"screenWidth", viewport.width},
                  {"screenHeight", viewport.height}};
  // At scale 2, 800 by 600 stays the CSS layout, while the visible size, set separately below,
  // becomes 1600 by 1200.
  if (is_magnified()) {
    metrics["scale"] = viewport.scale;
    metrics["dontSetVisibleSize"] = true;
  }
  QUOVIX_CO_TRY(co_await call("Emulation.setDeviceMetricsOverride", std::move(metrics), timeout));
  if (is_magnified()) {
    QUOVIX_CO_TRY(co_await call(
        "Emulation.setVisibleSize",
        {{"width", viewport.device_width()}, {"height", viewport.device_height()}}, timeout));
  }
  co_return Result<void, DevToolsError>();
}

Task<Result<Frame, DevToolsError>> Page::capture_frame(Duration timeout) {
  const auto [width, height] = std::pair(viewport_.device_width(), viewport_.device_height());
  DevToolsResult shot;
  // Only a method failure is retried; a timeout or closed channel returns at once. Ten attempts
  // leave nine pauses, 900 ms in all, and each attempt has the full timeout.
  for (int attempt = 1;; ++attempt) {
    shot = co_await call("Page.captureScreenshot", {{"optimizeForSpeed", true}}, timeout);
    if (shot) break;
    if (shot.error().kind != DevToolsError::Kind::MethodFailed || attempt == kScreenshotAttempts) {
      co_return std::unexpected(shot.error());
    }
    co_await sleep_for(kScreenshotRetryDelay);
  }
  auto frame = co_await on_pool(
      [&] { return EncodedFrame{string_member(*shot, "data"), width, height}.decode(); });
  if (!frame) co_return failure(frame.error());
  co_return std::move(*frame);
}

Task<Result<std::shared_ptr<Screencast>, DevToolsError>> Page::start_screencast(Duration timeout) {
  auto cast = std::make_shared<Screencast>();
  // Subscribed before the cast starts, so that its first frame is not missed. The subscription
  // lasts as long as the page, so it holds the cast weakly: once the caller drops it, frames are
  // ignored.
  subscribe("Page.screencastFrame", [weak = std::weak_ptr(cast), size = viewport_](Json& frame) {
    if (const auto open = weak.lock()) {
      open->receive({string_member(frame, "data"), size.device_width(), size.device_height()});
    }
  });
  // Set before the checks that depend on it, and not cleared by `stop_screencast`, so later calls
  // still treat the page as magnified.
  has_cast_ = true;
  if (is_magnified()) {
    QUOVIX_CO_TRY(co_await set_viewport(viewport_, timeout));
    // Until the page is painted at its new size, a cast would show the old picture stretched.
    co_await call("Page.captureScreenshot", {{"format", "jpeg"}, {"quality", 0}}, timeout);
  }
  // Only a cast that starts afresh sends a frame of a page that stands still.
  stop_screencast();
  QUOVIX_CO_TRY(co_await call("Page.startScreencast", {{"format", "png"}}, timeout));
  co_return cast;
}

void Page::stop_screencast() { send("Page.stopScreencast", {}); }

}  // namespace quovix::engine
