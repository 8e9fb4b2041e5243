#pragma once

#include <memory>

#include "base/result.h"
#include "base/task.h"
#include "engine/options.h"
#include "engine/page.h"

namespace quovix::engine {

struct OpenPageError {
  enum Step { Opening, Sizing };

  Step step;
  std::string message;
};

/// Chromium, driven over its DevTools pipe. The thread that calls `run` is the engine thread: it
/// does all I/O and calls every handler. When Chromium dies or hangs its pages are lost, and the
/// next page starts another. The engine outlives its pages, and no process or profile outlives the
/// engine.
class Engine {
 public:
  explicit Engine(EngineOptions options);
  ~Engine();

  /// Starts Chromium without waiting for it, so that it boots while the run gets ready. Called at
  /// most once, before `start`, which reports how that went.
  void launch();

  /// Waits for Chromium to answer, starting it when `launch` did not, so that a broken
  /// installation shows at once. Pages send their WebSockets through `context_proxy` when there
  /// is one. Called before `run`. The error says what to install, or what Chromium said.
  Result<> start(std::optional<ContextProxy> context_proxy = std::nullopt);

  /// Does the engine's work until `stop`.
  void run();

  /// From any thread, also before `run`.
  void stop();

  /// A blank page that shares no cookie, cache or storage with any other. From any thread.
  Task<Result<std::unique_ptr<Page>, OpenPageError>> open_page(PageOptions options,
                                                               PageHandlers handlers);

 private:
  class State;
  std::unique_ptr<State> state_;
};

}  // namespace quovix::engine
