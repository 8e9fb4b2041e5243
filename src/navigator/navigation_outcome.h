#pragma once

#include <string>
#include <vector>

#include "navigator/credential_mask.h"
#include "navigator/navigator_state.h"

namespace quovix {

struct NavigationEnding {
  enum Kind { GoalAchieved, GoalImpossible, MaxStepsExceeded, Error, Stopped };

  Kind kind = GoalAchieved;
  std::string reason{};  ///< For the user, unless the goal was achieved.
};

/// The record of a navigation that has ended.
struct NavigationOutcome {
  /// The account of it that the formatter's model is given.
  std::string render_summary() const;

  std::string goal;
  std::vector<NavigatorDecision> steps;
  NavigationEnding ending;
  CredentialMask credentials;  ///< For whatever else shows the page to a model.
};

}  // namespace quovix
