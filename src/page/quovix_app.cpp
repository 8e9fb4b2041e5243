/*
 * Sets up the page of a request and runs the work tied to its documents. `create` wires traffic to
 * the mailbox and the load handler, opens the page, then applies cookies, emulation and observers
 * before anything is loaded. Navigation is only sent; its outcome comes back through the load
 * handler. Two members, `awaits_first_document_` and `prepared_document_`, decide together which
 * documents get the user's script.
 */
#include "page/quovix_app.h"

#include "base/json.h"
#include "base/log.h"
#include "engine/net_errors.h"
#include "media/still_image.h"
#include "page/emulation.h"
#include "page/javascript_event_monitor.h"
#include "page/resource_request_handler.h"

namespace quovix {
namespace {

constexpr uint64_t kMaxFramePixels = 134'217'728;
constexpr auto kSetupTimeout = 10s;

// Plain notices go to the mailbox and are handled later. `admits_navigation` must go straight to
// the load handler, since the caller needs its answer at once. The callbacks own their copies of
// the mailbox and the shared handler, so they do not depend on the `QuovixApp`.
TrafficCallbacks traffic_callbacks(const Mailbox& mailbox,
                                   const std::shared_ptr<LoadHandler>& load) {
  return {
      .on_request_start = [mailbox] { mailbox.send(RecordNetworkLoadStart{}); },
      .on_request_end = [mailbox] { mailbox.send(RecordNetworkLoadEnd{}); },
      .on_navigation_blocked =
          [load](const std::string& url, const BlockReason& reason) {
            load->on_navigation_blocked(url, reason);
          },
      .on_main_document_status = [load](uint16_t status) { load->on_main_response(status); },
      .on_document_failed = [load](const std::string& url, bool main_frame,
                                   int code) { load->on_load_error(url, code, main_frame); },
      .set_status = [mailbox](std::string text) { mailbox.send(SetStatus{std::move(text)}); },
      .admits_navigation =
          [load](uint64_t id, uint64_t previous_hop, std::string_view url) {
            return load->admits_navigation(id, previous_hop, url);
          },
      .on_navigation_ended =
          [load](uint64_t id, bool brings_document) {
            load->on_navigation_ended(id, brings_document);
          },
  };
}

// Only a failure to size the page has a status of its own; other steps count as a failure to start
// the browser.
EnvironmentError not_opened(const engine::OpenPageError& error) {
  if (error.step == engine::OpenPageError::Sizing) {
    log::error("Dev tools error: {}", error.message);
    return EnvironmentError::InitialDeviceMetricsFailed;
  }
  log::error("Could not open a page: {}", error.message);
  return EnvironmentError::BrowserInitializationFailed;
}

}  // namespace

Task<Result<std::unique_ptr<QuovixApp>, EnvironmentError>> QuovixApp::create(
    const RenderRequest& request, PageEnvironment environment) {
  engine::Viewport viewport{request.browser_width, request.browser_height,
                            request.device_scale_factor, request.emulate_mobile};
  // Widened to 64 bits before multiplying, as the product of two large sides could wrap around in
  // 32 bits and pass. The limit itself is allowed: 16384 by 8192 device pixels is exactly
  // 134,217,728, while 16384 by 8193 is refused.
  if (uint64_t{viewport.device_width()} * viewport.device_height() > kMaxFramePixels)
    co_return std::unexpected(EnvironmentError::RenderBufferTooLarge);

  const auto& mailbox = environment.mailbox;
  // The load handler and the network handler come before the page, because the page is opened with
  // callbacks into them. The load handler learns of its page afterwards, through `attach`.
  auto load = std::make_shared<LoadHandler>(mailbox, request.output_type == OutputType::Download,
                                            environment.allow_unsafe_ssl);
  auto network = std::make_shared<ResourceRequestHandler>(request, environment.monitor,
                                                          traffic_callbacks(mailbox, load));
  engine::PageOptions options{.viewport = viewport,
                              .download_dir = network->download_dir(),
                              .copies_bodies = environment.monitor->settings().capture_bodies,
                              .own_chromium = environment.own_chromium};
  if (request.emulate_geolocation) options.permissions.emplace_back("geolocation");
  engine::PageHandlers handlers{
      .network = network,
      .on_lost = [load](std::string_view reason) { load->on_page_lost(reason); },
      .restarts_after_crash = [load] { return load->restarts_after_crash(); }};

  auto page = co_await environment.engine.open_page(options, std::move(handlers));
  if (!page) co_return std::unexpected(not_opened(page.error()));
  load->attach(**page);
  // The constructor is private, so `std::make_unique` cannot reach it. From here on, an early
  // return destroys `app` and thereby closes the page.
  std::unique_ptr<QuovixApp> app(
      new QuovixApp(std::move(*page), request, load, std::move(environment.adblock)));

  // These steps precede any navigation, so the first real document already meets the cookies, the
  // emulation and the observers.
  QUOVIX_CO_TRY(co_await set_cookies(*app, request));
  QUOVIX_CO_TRY(co_await set_initial_browser_emulation(*app, request));
  if (auto installed = co_await install_event_observers(*app, request, mailbox, kSetupTimeout);
      !installed) {
    log::error("Dev tools error: {}", installed.error());
    co_return std::unexpected(EnvironmentError::DevToolsRegistrationFailed);
  }
  co_return app;
}

QuovixApp::QuovixApp(std::unique_ptr<engine::Page> page, const RenderRequest& request,
                     std::shared_ptr<LoadHandler> load_handler,
                     std::shared_ptr<const AdblockEngine> adblock)
    : CdpOperations(std::move(page)),
      request_(request),
      load_handler_(std::move(load_handler)),
      adblock_(std::move(adblock)) {}

void QuovixApp::navigate_to_url(const std::string& url) {
  // The reply is the only word of a load that fails without a request, as a malformed URL's does.
  auto on_reply = [load = load_handler_, url](engine::DevToolsResult reply) {
    // Two kinds of failure meet here: a reply that carries an `errorText`, and a call that got no
    // reply. An empty text means that the navigation was accepted.
    auto error = reply ? string_member(*reply, "errorText") : to_string(reply.error());
    if (!error.empty()) load->on_load_error(url, engine::net_error_code(error), true);
  };
  page().send("Page.navigate", {{"url", url}}, on_reply);
}

// `prepared_document_` is kept on purpose: a document that has had the script does not get it
// again merely because a navigation was expected.
void QuovixApp::reset_for_navigation() {
  awaits_first_document_ = true;
  // A fresh timer drops the open requests, the time stamps and the loaded mark together, so the
  // page cannot pass for idle until `record_loaded` is called again.
  load_timer_ = {};
  log::debug("Reset navigation state for new page load");
}

void QuovixApp::install_post_load_scripts(const std::string& url) {
  if (!adblock_) return;
  if (auto script = adblock_->cosmetic_injection_script(url))
    execute_javascript(std::move(*script));
}

void QuovixApp::perform_work_at_dom_ready(uint64_t document, int64_t context) {
  // The flag is cleared on first use. Document 1 gets the script, document 2 which it leads to
  // does not, and after `reset_for_navigation` document 3 does.
  if (std::exchange(awaits_first_document_, false)) perform_post_load_work(document, context);
}

void QuovixApp::perform_post_load_work(uint64_t document, std::optional<int64_t> context) {
  // Stores the number and compares the old one in a single step, so work at DOM ready and work
  // before a capture cannot both run on one document. Numbers must start from 1, as 0 stands for
  // no document yet.
  if (std::exchange(prepared_document_, document) == document) return;
  if (request_.javascript_to_inject) execute_javascript(*request_.javascript_to_inject, context);
}

std::optional<int> QuovixApp::http_error() const {
  int status = load_handler_->http_status();
  // Status 0 passes along with 200 to 299. So 204 gives nothing, and 404 is returned if the
  // request is to fail for it.
  bool success = status == 0 || (status >= 200 && status <= 299);
  // Once something other than the request drives the page, a bad status no longer counts against
  // the request.
  if (success || !request_.fail_on_http_error || load_handler_->driver() != PageDriver::Request)
    return std::nullopt;
  return status;
}

PageTask<Frame> QuovixApp::capture_frame() { return page().capture_frame(kFrameTimeout); }

PageTask<std::string> QuovixApp::capture_screenshot_as_png(Duration timeout) {
  // `timeout` bounds only this wait for a frame, not the encoding below.
  QUOVIX_CO_TRY_ASSIGN(auto frame, co_await page().capture_frame(timeout));
  // The frame is in device pixels but the target size is the browser's own, so a 2560 pixel wide
  // frame of a 1280 pixel viewport at scale 2 is written 1280 wide.
  StillSettings settings{OutputType::PNG, {request_.browser_width, request_.browser_height}};
  // Encoding is heavy work and would hold up the event loop. Capturing by reference is sound
  // because this coroutine keeps `frame` and `settings` until the job has ended.
  auto png = co_await on_pool([&] { return encode_still(frame, settings); });
  if (!png) co_return method_failed("screenshot re-encode: {}", png.error());
  co_return std::move(*png);
}

}  // namespace quovix
