#include "accessibility/page_text.h"

#include "base/text.h"

namespace quovix {

std::string page_text(const AxTree& tree) {
  const AxForest forest = tree.shape();
  const auto id_of = [&](size_t position) { return tree.id(position); };
  const auto name_of = [&](const AXNode& node) { return trim(node.name.value_or("")); };

  std::string text;
  walk_in_document_order(forest, [&](size_t position, size_t depth) {
    const AXNode node = tree.node(position);
    if (node.ignored || !is_readable_role(node.role)) return depth;
    const auto name = name_of(node);
    const auto parent = tree.parent_id(position);
    const auto parent_position = parent ? forest.position_of(*parent, id_of) : std::nullopt;
    // A node that bears its parent's name adds nothing to it, like the text inside a link.
    const bool repeats_parent =
        parent && name_of(parent_position ? tree.node(*parent_position) : AXNode()) == name &&
        (node.has_internal_role || !((node.value && !trim(*node.value).empty()) || node.url ||
                                     is_interactive_role(node.role)));
    if (!repeats_parent) append_line(text, name);
    return depth;
  });
  return text;
}

}  // namespace quovix
