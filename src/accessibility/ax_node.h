#pragma once

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

/// What the outputs need to know of one node of the accessibility tree. Its texts are those of
/// the tree that it comes from.
struct AXNode {
  std::optional<BackendNodeId> backend_dom_node_id;
  bool ignored = false;
  std::string_view role;  ///< Empty when there is none.
  bool has_internal_role = false;
  std::optional<std::string_view> name;  ///< May be blank, like `value`.
  std::optional<std::string_view> value;
  std::optional<std::string_view> url;  ///< Trimmed, and never blank.
  NodeState state;
};

/// A node's place in Chromium's list. A list is held in far fewer bytes than this counts.
using AxPosition = uint32_t;

/// The shape of an accessibility tree, by position in Chromium's list, which is not in document
/// order. A node belongs to the first parent that lists it, so what the roots reach is a forest
/// even when the lists repeat a node or loop. Of a node listed twice, the later one holds.
class AxForest {
 public:
  /// `id_of(position)` gives a node's id, and `child_ids_of(position)` the ids that it lists.
  AxForest(size_t count, auto id_of, auto child_ids_of);

  const std::vector<AxPosition>& roots() const { return roots_; }  ///< Unlisted, in list order.
  /// The node that holds `id`, with the `id_of` that the forest was made with.
  std::optional<size_t> position_of(const auto& id, auto id_of) const {
    const auto after = std::ranges::upper_bound(by_id_, id, {}, id_of);
    if (after == by_id_.begin() || id_of(*(after - 1)) != id) return std::nullopt;
    return *(after - 1);
  }
  std::span<const AxPosition> children(size_t position) const {
    return std::span(children_).subspan(child_starts_[position],
                                        child_starts_[position + 1] - child_starts_[position]);
  }

 private:
  std::vector<AxPosition> by_id_;  ///< Positions by id, and of one id by position.
  std::vector<AxPosition> roots_;
  std::vector<AxPosition> child_starts_;  ///< Of each node's children in `children_`, and the end.
  std::vector<AxPosition> children_;
};

// Flat, since a large page has hundreds of thousands of nodes.
AxForest::AxForest(size_t count, auto id_of, auto child_ids_of)
    : by_id_(count), child_starts_(count + 1) {
  std::iota(by_id_.begin(), by_id_.end(), AxPosition{0});
  std::ranges::sort(by_id_, {},
                    [&](AxPosition position) { return std::pair(id_of(position), position); });
  std::vector<bool> is_listed(count);
  for (size_t position = 0; position < count; ++position) {
    child_starts_[position] = static_cast<AxPosition>(children_.size());
    for (const auto& id : child_ids_of(position)) {
      const auto child = position_of(id, id_of);
      if (!child || is_listed[*child]) continue;
      is_listed[*child] = true;
      children_.push_back(static_cast<AxPosition>(*child));
    }
  }
  child_starts_[count] = static_cast<AxPosition>(children_.size());
  for (size_t position = 0; position < count; ++position)
    if (!is_listed[position]) roots_.push_back(static_cast<AxPosition>(position));
}

/// Visits the forest in document order: each node, then its children's subtrees in order.
/// `visit(position, depth)` gives the depth of the node's children. The walk keeps its own stack,
/// because a page can nest deeper than the call stack, and holds one entry for each level that is
/// open, because a page's nodes can as well all stand side by side.
template <class Visit>
void walk_in_document_order(const AxForest& forest, Visit visit) {
  struct Level {
    std::span<const AxPosition> rest;  ///< The siblings yet to be visited.
    size_t depth;
  };
  std::vector<Level> levels{{forest.roots(), 0}};
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.rest.empty()) {
      levels.pop_back();
      continue;
    }
    const size_t position = level.rest.front();
    level.rest = level.rest.subspan(1);
    const size_t child_depth = visit(position, level.depth);
    if (const auto children = forest.children(position); !children.empty())
      levels.push_back({children, child_depth});
  }
}

bool is_interactive_role(std::string_view role);

/// Whether the name of a node of `role` is part of what a reader sees: a text or a control.
bool is_readable_role(std::string_view role);

/// Adds a non-empty `line` to the lines of `text`.
void append_line(std::string& text, std::string_view line);

/// Whether `node` is a link whose name, value or target has a scheme other than http and https.
bool is_non_http_link(const auto& node) {
  const auto is_foreign = [](const auto& text) { return text && has_non_http_scheme(*text); };
  return node.role == "link" &&
         (is_foreign(node.name) || is_foreign(node.value) || is_foreign(node.url));
}

/// `text`, unless it is only white space.
std::optional<std::string> unless_blank(std::optional<std::string_view> text);

}  // namespace quovix
