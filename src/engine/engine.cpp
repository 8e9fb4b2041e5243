#include "engine/engine.h"

#include <boost/asio/executor_work_guard.hpp>

#include <vector>

#include "base/channel.h"
#include "engine/browser.h"
#include "engine/tab.h"

namespace quovix::engine {
namespace {

constexpr auto kSizingTimeout = 120s;

using OpenedPage = Result<std::unique_ptr<Page>>;

Task<Result<void, DevToolsError>> give_size(Page& page, const Viewport& viewport) {
  // The emulated metrics leave `outerWidth` and `outerHeight` to the window.
  QUOVIX_CO_TRY_ASSIGN(const auto window,
                       co_await page.call("Browser.getWindowForTarget", {}, kSizingTimeout));
  QUOVIX_CO_TRY(
      co_await page.call("Browser.setWindowBounds",
                         {{"windowId", member(window, "windowId")},
                          {"bounds", {{"width", viewport.width}, {"height", viewport.height}}}},
                         kSizingTimeout));
  co_return co_await page.set_viewport(viewport, kSizingTimeout);
}

}  // namespace

/// Everything here runs on the engine thread.
class Engine::State {
 public:
  explicit State(EngineOptions options) : options_(std::move(options)) {}

  ~State() {
    for (const auto& weak : browsers_) {
      if (const auto browser = weak.lock()) browser->shut_down();
    }
  }

  asio::io_context& io() { return *io_; }

  // A failure is left for `start`, which tries again and reports it.
  void launch() { std::ignore = shared_browser(); }

  Task<> start(std::optional<ContextProxy> context_proxy, std::optional<Result<>>& outcome) {
    context_proxy_ = std::move(context_proxy);
    const auto browser = shared_browser();
    outcome = browser ? co_await (*browser)->check_answers() : std::unexpected(browser.error());
    if (*outcome) prepare_spare();
  }

  Task<> open(PageOptions options, PageHandlers handlers, OneshotSender<OpenedPage> reply) {
    auto tab = co_await blank_tab(options);
    if (!tab) {
      reply.send(std::unexpected(tab.error()));
      co_return;
    }
    (*tab)->configure(options, std::move(handlers));
    // When nobody waits any more, dropping the page closes it.
    reply.send(std::make_unique<Page>(std::move(*tab)));
    prepare_spare();
  }

 private:
  Result<std::shared_ptr<Browser>> new_browser() {
    std::erase_if(browsers_, [](const auto& browser) { return browser.expired(); });
    QUOVIX_TRY_ASSIGN(auto browser, Browser::launch(io_, options_));
    browsers_.push_back(browser);
    return browser;
  }

  Result<std::shared_ptr<Browser>> shared_browser() {
    if (!shared_ || !shared_->is_running()) {
      QUOVIX_TRY_ASSIGN(shared_, new_browser());
    }
    return shared_;
  }

  Result<std::shared_ptr<Browser>> own_browser() {
    const bool unused = shared_ && shared_->is_running() && !shared_->has_had_tabs();
    QUOVIX_TRY_ASSIGN(auto browser, unused ? std::exchange(shared_, nullptr) : new_browser());
    browser->end_with_tab();
    return browser;
  }

  Task<Result<std::shared_ptr<Tab>>> blank_tab(const PageOptions& options) {
    if (spare_ && !spare_->is_usable()) std::exchange(spare_, nullptr)->close();
    if (spare_ && !options.own_chromium) {
      co_return std::exchange(spare_, nullptr);
    }
    QUOVIX_CO_TRY_ASSIGN(const auto browser,
                         options.own_chromium ? own_browser() : shared_browser());
    co_return co_await browser->open_tab(context_proxy_);
  }

  void prepare_spare() {
    if (!options_.keep_spare_page || spare_ || !shared_) return;
    if (!std::exchange(making_spare_, true)) spawn(io_->get_executor(), make_spare(shared_));
  }

  Task<> make_spare(std::shared_ptr<Browser> browser) {
    spare_ = (co_await browser->open_tab(context_proxy_)).value_or(nullptr);
    making_spare_ = false;
  }

  // Shared, because a request's gate may be answered after the engine has gone.
  const std::shared_ptr<asio::io_context> io_ = std::make_shared<asio::io_context>(1);
  const EngineOptions options_;
  std::optional<ContextProxy> context_proxy_;
  std::vector<std::weak_ptr<Browser>> browsers_;
  std::shared_ptr<Browser> shared_;
  std::shared_ptr<Tab> spare_;
  bool making_spare_ = false;
};

Engine::Engine(EngineOptions options) : state_(std::make_unique<State>(std::move(options))) {}

Engine::~Engine() = default;

void Engine::launch() { state_->launch(); }

Result<> Engine::start(std::optional<ContextProxy> context_proxy) {
  std::optional<Result<>> outcome;
  spawn(state_->io().get_executor(), state_->start(std::move(context_proxy), outcome));
  while (!outcome && state_->io().run_one() > 0) {
  }
  // An `io_context` stops by itself when it runs out of work.
  state_->io().restart();
  return outcome.value_or(fail("The engine was stopped"));
}

void Engine::run() {
  const auto keep_running = asio::make_work_guard(state_->io());
  state_->io().run();
}

void Engine::stop() {
  // Posted, so that pages that were destroyed earlier are closed first.
  asio::post(state_->io(), [&io = state_->io()] { io.stop(); });
}

Task<Result<std::unique_ptr<Page>, OpenPageError>> Engine::open_page(PageOptions options,
                                                                     PageHandlers handlers) {
  const Viewport viewport = options.viewport;
  Oneshot<OpenedPage> reply;
  spawn(state_->io().get_executor(),
        state_->open(std::move(options), std::move(handlers), reply.sender()));
  auto page = (co_await reply.receive()).value_or(fail("The engine was stopped"));
  if (!page) co_return std::unexpected(OpenPageError{OpenPageError::Opening, page.error()});
  if (const auto sized = co_await give_size(**page, viewport); !sized)
    co_return std::unexpected(OpenPageError{OpenPageError::Sizing, to_string(sized.error())});
  co_return std::move(*page);
}

}  // namespace quovix::engine
