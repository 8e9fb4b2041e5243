/*
 * Runs an engine on a second thread, in a temporary directory, while the test's coroutines open
 * pages and send DevTools commands to them. SetUp starts it with default options; a test that
 * wants others calls start again, which first stops the engine that runs. Stopping twice, or with
 * no engine there, does nothing.
 */
#pragma once

#include <gtest/gtest.h>

#include <thread>

#include "base/condition.h"
#include "base/json.h"
#include "engine/engine.h"
#include "engine/fixture_server.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace quovix::engine {

inline constexpr auto kPatience = 120s;

/// An engine on a thread of its own, and a server for its pages.
class RunningEngine : public testing::Test {
 protected:
  void SetUp() override { start({}); }
  void TearDown() override { stop(); }

  void start(EngineOptions options) {
    stop();
    options.temp_dir = temp_.path();
    engine_.emplace(std::move(options));
    ASSERT_EQ(engine_->start(), Result<>());
    thread_ = std::jthread([this] { engine_->run(); });
  }

  void stop() {
    if (engine_) engine_->stop();
    // Assigning an empty jthread joins the old one, so run() has returned before the engine it
    // uses is destroyed.
    thread_ = {};
    engine_.reset();
  }

  Task<std::unique_ptr<Page>> open(PageHandlers handlers = {}, PageOptions options = {}) {
    co_return (co_await engine_->open_page(std::move(options), std::move(handlers))).value();
  }

  static Task<> load(Page& page, std::string url) {
    auto loaded = std::make_shared<Event>();
    // Subscribed before navigating, so that a quick load is not missed. The handler shares the
    // event, as it may outlive this coroutine.
    page.subscribe("Page.loadEventFired", [loaded](Json&) { loaded->set(); });
    page.send("Page.navigate", {{"url", url}});
    EXPECT_TRUE(co_await loaded->wait(deadline_after(kPatience))) << url;
  }

  static Task<DevToolsResult> evaluate(Page& page, std::string expression,
                                       Duration timeout = kPatience) {
    QUOVIX_CO_TRY_ASSIGN(
        auto result,
        co_await page.call("Runtime.evaluate", {{"expression", expression}, {"awaitPromise", true}},
                           timeout));
    co_return std::move(result["result"]["value"]);
  }

  TempPath temp_ = make_temp_dir();
  FixtureServer server_;
  std::optional<Engine> engine_;
  std::jthread thread_;
};

}  // namespace quovix::engine
