#pragma once

#include <functional>
#include <string>
#include <vector>

#include "accessibility/ax_snapshot.h"
#include "accessibility/form_extraction.h"
#include "accessibility/llm_ax_tree.h"

namespace quovix {

/// What the navigator sees of the page in one step.
struct LlmPageContent {
  std::vector<LlmAxNode> nodes;
  std::string text;  ///< The snapshot as text.
  CssCoordinate scroll_offset{};
  std::vector<DetectedForm> forms;
};

/// Changes what a page's snapshot and forms show before its content is made from them. It is
/// given the whole snapshot, so only a mask that has something to hide should be given at all.
using ContentMask = std::function<void(AxSnapshot&, std::vector<DetectedForm>&)>;

}  // namespace quovix
