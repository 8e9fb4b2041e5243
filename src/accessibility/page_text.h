#pragma once

#include <string>

#include "accessibility/ax_tree.h"

namespace quovix {

/// What a reader sees of a page: the names of its texts and controls, one to a line.
std::string page_text(const AxTree& tree);

}  // namespace quovix
