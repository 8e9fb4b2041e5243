/*
 * Lets a navigator act on the loaded page before the output is made, and turns the way it ended
 * into a render status. `navigate` lifts the hold on navigations, pauses, and passes the task of
 * `run_navigator` to `with_navigator_video`, which may film it. The navigator works on a thread of
 * its own and reaches the page through a proxy on the request's mailbox, while the coroutine waits
 * for its outcome. The load handler's driver is switched before that thread starts and switched
 * back once it has ended.
 */
#include "pipeline/navigation.h"

#include "base/json.h"
#include "base/log.h"
#include "navigator/navigator_session.h"
#include "pipeline/video_output.h"

namespace quovix {
namespace {

constexpr auto kPauseBeforeNavigation = 200ms;

// Three failures are told apart: a connection that cannot be read, none configured at all, and a
// navigator that cannot be created. The lookup is a result around a possibly empty value, hence
// the two checks and the double dereference.
Result<std::unique_ptr<Navigator>> navigator_for(const ActiveRequest& active,
                                                 const NavigatorConfig& config,
                                                 const std::stop_token& stop) {
  const auto connection =
      active.services.llm.connection_for(active.request, ConnectionRole::Navigator);
  if (!connection) return fail("Invalid navigator connection string: {}", connection.error());
  if (!*connection) return fail("No navigator configured");
  auto navigator = create_navigator(**connection, config, active.llm_context(stop));
  if (!navigator) return fail("Failed to create navigator: {}", navigator.error());
  return navigator;
}

void log_ending(const NavigationEnding& ending, const Uuid& id) {
  switch (ending.kind) {
    case NavigationEnding::GoalAchieved:
      return log::info("Navigator thread: goal achieved for {}", id);
    case NavigationEnding::GoalImpossible:
      return log::error("Navigator thread: goal impossible for {}: {}", id, ending.reason);
    case NavigationEnding::MaxStepsExceeded:
      return log::error("Navigator thread: max steps exceeded for {}", id);
    case NavigationEnding::Error:
      return log::error("Navigator thread: error for {}: {}", id, ending.reason);
    // A stop is logged as information, yet `run_navigator` still returns a failure for it.
    case NavigationEnding::Stopped:
      return log::info("Navigator thread for {} exiting due to shutdown", id);
  }
}

Task<RenderStatus> run_navigator(ActiveRequest& active) {
  const auto& id = active.request.request_id;
  const auto config = NavigatorConfig::from_request(active.request);
  log::info("Starting LLM navigation for {}: {}", id, json_quote(config.goal));
  auto& load = active.app->load_handler();
  load.set_driver(PageDriver::Navigator);
  auto outcome =
      co_await on_thread("navigator", [&](std::stop_token stop) -> Result<NavigationOutcome> {
        // An error leaves the lambda here, so the two log lines below are skipped and `outcome`
        // holds an error instead of a record.
        QUOVIX_TRY_ASSIGN(const auto navigator, navigator_for(active, config, stop));
        auto record = run_navigation(*navigator, config, NavigatorProxy(active.mailbox, stop),
                                     *active.monitor);
        log_ending(record.ending, id);
        log::info("Navigator thread exiting for {}", id);
        return record;
      });

  // What the navigator has left is captured as it stands, unless a film goes on to show it.
  load.set_driver(PageDriver::Request);
  load.hold_navigations(active.request.is_video_like() ? NavigationHold::Off
                                                       : NavigationHold::Document);

  // Without a record the error is put into an `Error` ending, which leaves one value to judge
  // below. The ending is copied before the outcome is moved into `active`; read afterwards, it
  // would come from a moved-from object.
  const auto ending =
      outcome ? outcome->ending : NavigationEnding{NavigationEnding::Error, outcome.error()};
  if (outcome) active.navigation_outcome = std::move(*outcome);
  // A filmed navigation's ending is told where its film is ended.
  const bool filmed = active.request.navigator_video.has_value();
  // Running out of steps fails the render just as an error does. The outcome has been stored by
  // then, so a failed navigation keeps its record too.
  if (ending.kind != NavigationEnding::GoalAchieved) {
    if (!filmed) log::error("Navigation failed for {}: {}", id, ending.reason);
    co_return RenderStatus(RenderStatus::NavigationFailed, ending.reason);
  }
  active.monitor->record_navigation_success();
  if (!filmed) log::info("Navigation completed successfully, proceeding to render for {}", id);
  co_return RenderStatus::Successful;
}

}  // namespace

Task<RenderStatus> navigate(ActiveRequest& active) {
  // Where the page goes in the pause is where the navigator starts.
  active.app->load_handler().hold_navigations(NavigationHold::Off);
  co_await sleep_for(kPauseBeforeNavigation);
  co_return co_await with_navigator_video(active, run_navigator(active));
}

}  // namespace quovix
