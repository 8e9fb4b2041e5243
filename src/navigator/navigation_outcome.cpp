#include "navigator/navigation_outcome.h"

#include <algorithm>

#include "base/text.h"

namespace quovix {
namespace {

constexpr size_t kMaxListedSteps = 20;
constexpr size_t kLongestRationale = 1024;

std::string describe(const NavigationEnding& ending) {
  switch (ending.kind) {
    case NavigationEnding::GoalAchieved:
      return "goal achieved";
    case NavigationEnding::GoalImpossible:
      return "goal reported impossible: " + ending.reason;
    case NavigationEnding::MaxStepsExceeded:
      return "max steps exceeded";
    default:
      return "error: " + ending.reason;
  }
}

}  // namespace

std::string NavigationOutcome::render_summary() const {
  std::string summary = fmt::format("Navigation goal: {}\n{}\n", goal,
                                    steps.empty() ? "Steps: none" : "Steps taken:");
  for (size_t i = 0; i < std::min(steps.size(), kMaxListedSteps); ++i) {
    const std::string rationale = join(split_white_space(steps[i].rationale), " ");
    summary += fmt::format("{}. {} — {}\n", i + 1, describe(steps[i].action),
                           ellipsize(rationale, kLongestRationale, "…"));
  }
  if (steps.size() > kMaxListedSteps)
    summary += fmt::format("… and {} more step(s)\n", steps.size() - kMaxListedSteps);
  return summary + "Outcome: " + describe(ending);
}

}  // namespace quovix
