#pragma once

#include <vector>

#include "accessibility/ax_snapshot.h"
#include "accessibility/form_extraction.h"

namespace quovix {

/// What the navigator sees of the page in one step.
struct LlmPageContent {
  AxSnapshot snapshot;
  std::vector<DetectedForm> forms;
};

}  // namespace quovix
