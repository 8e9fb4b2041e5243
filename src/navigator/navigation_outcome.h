#pragma once

#include <optional>
#include <string>
#include <vector>

#include "navigator/credential_mask.h"
#include "navigator/navigator_state.h"

namespace quovix {

/// The record of a navigation that has ended.
struct NavigationOutcome {
  /// The account of it that the formatter's model is given.
  std::string render_summary() const;

  std::string goal;
  std::vector<NavigatorDecision> steps;
  std::string outcome;
  std::optional<std::string> failure;  ///< For the user; absent when the goal was achieved.
  CredentialMask credentials;          ///< For whatever else shows the page to a model.
};

}  // namespace quovix
