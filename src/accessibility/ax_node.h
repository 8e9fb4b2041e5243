#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"
#include "base/result.h"
#include "web/url_helpers.h"

namespace quovix {

/// Chromium's id of a DOM node. It joins the accessibility tree to the DOM snapshot, and page
/// operations act on it.
using BackendNodeId = int64_t;

struct NodeState {
  std::optional<int64_t> level;
  std::optional<std::string> checked;  ///< "true", "false" or "mixed".
  std::optional<bool> expanded;
  std::optional<bool> selected;
  std::optional<bool> disabled;
  std::optional<bool> required;
};

/// One node of the accessibility tree, as Chromium reports it.
struct AXNode {
  std::string node_id;
  std::optional<std::string> parent_id;
  std::vector<std::string> child_ids;
  std::optional<BackendNodeId> backend_dom_node_id;
  bool ignored = false;
  std::string role;  ///< Empty when there is none.
  bool has_internal_role = false;
  std::optional<std::string> name;  ///< May be blank, like `value`.
  std::optional<std::string> value;
  std::optional<std::string> url;  ///< Trimmed, and never blank.
  NodeState state;
};

/// Reads the result of `Accessibility.getFullAXTree`.
Result<std::vector<AXNode>> parse_ax_tree(const Json& result);

/// Hangs the tree of an iframe's document under `tree[iframe]`. Its ids get a prefix made from
/// `frame_number`, because each document numbers its own nodes.
void graft_frame(std::vector<AXNode>& tree, size_t iframe, size_t frame_number,
                 std::vector<AXNode> frame);

/// The shape of an accessibility tree, by position in Chromium's list, which is not in document
/// order. A node belongs to the first parent that lists it, so what the roots reach is a forest
/// even when the lists repeat a node or loop.
struct AxForest {
  std::vector<size_t> roots;  ///< The nodes that no parent lists, in list order.
  std::vector<std::vector<size_t>> children;
};

AxForest shape_of(std::span<const AXNode> tree);

/// Visits the forest in document order: each node, then its children's subtrees in order.
/// `visit(position, depth)` gives the depth of the node's children. The walk keeps its own stack,
/// because a page can nest deeper than the call stack.
template <class Visit>
void walk_in_document_order(const AxForest& forest, Visit visit) {
  struct Pending {
    size_t position;
    size_t depth;
  };
  std::vector<Pending> pending;
  for (auto root = forest.roots.rbegin(); root != forest.roots.rend(); ++root)
    pending.push_back({*root, 0});
  while (!pending.empty()) {
    const auto [position, depth] = pending.back();
    pending.pop_back();
    const size_t child_depth = visit(position, depth);
    const auto& children = forest.children[position];
    for (auto child = children.rbegin(); child != children.rend(); ++child)
      pending.push_back({*child, child_depth});
  }
}

bool is_interactive_role(std::string_view role);

/// Whether `node` is a link whose name, value or target has a scheme other than http and https.
bool is_non_http_link(const auto& node) {
  const auto is_foreign = [](const auto& text) { return text && has_non_http_scheme(*text); };
  return node.role == "link" &&
         (is_foreign(node.name) || is_foreign(node.value) || is_foreign(node.url));
}

/// `text`, unless it is only white space.
std::optional<std::string> unless_blank(const std::optional<std::string>& text);

}  // namespace quovix
