#include "accessibility/page_text.h"

#include <algorithm>
#include <charconv>

#include "accessibility/ax_node.h"
#include "base/text.h"

namespace quovix {
namespace {

constexpr uint64_t kFirstOtherId = uint64_t{1} << 63;

/// The text of a string, or nothing for another value.
std::optional<std::string_view> text_of(const JsonScalar& value) {
  if (const auto* text = std::get_if<std::string_view>(&value)) return *text;
  return std::nullopt;
}

}  // namespace

uint64_t PageTextTree::key_of(std::string_view node_id) {
  uint64_t number = 0;
  const auto* end = node_id.data() + node_id.size();
  const auto [stop, error] = std::from_chars(node_id.data(), end, number);
  const bool is_plain = !node_id.empty() && (node_id[0] != '0' || node_id.size() == 1);
  if (error == std::errc() && stop == end && is_plain && number < kFirstOtherId) return number;
  return other_ids_.try_emplace(std::string(node_id), kFirstOtherId + other_ids_.size())
      .first->second;
}

void PageTextTree::add(const NodeFacts& node) {
  const auto kind = is_interactive_role(node.role) ? Kind::Interactive
                    : is_readable_role(node.role)  ? Kind::Text
                                                   : Kind::Other;
  nodes_.push_back({
      .id = key_of(node.node_id),
      .parent = node.parent_id ? key_of(*node.parent_id) : 0,
      .name_at = static_cast<uint32_t>(names_.size()),
      .name_size = static_cast<uint32_t>(node.name.size()),
      .children_at = static_cast<uint32_t>(child_ids_.size()),
      .child_count = static_cast<uint32_t>(node.child_ids.size()),
      .kind = kind,
      .has_parent = node.parent_id.has_value(),
      .ignored = node.ignored,
      .has_internal_role = node.has_internal_role,
      .has_value = node.has_value,
      .has_url = node.has_url,
  });
  names_ += node.name;
  for (const std::string& id : node.child_ids) child_ids_.push_back(key_of(id));
}

std::string PageTextTree::text() const {
  const auto id_of = [&](size_t position) { return nodes_[position].id; };
  const AxForest forest(nodes_.size(), id_of, [&](size_t position) {
    return std::span(child_ids_)
        .subspan(nodes_[position].children_at, nodes_[position].child_count);
  });
  const auto name_of_id = [&](uint64_t id) {
    const auto position = forest.position_of(id, id_of);
    return position ? name_of(nodes_[*position]) : std::string_view();
  };

  std::string text;
  walk_in_document_order(forest, [&](size_t position, size_t depth) {
    const Node& node = nodes_[position];
    const auto name = name_of(node);
    // A node that bears its parent's name adds nothing to it, like the text inside a link.
    const bool repeats_parent = node.has_parent && name_of_id(node.parent) == name &&
                                (node.has_internal_role || !(node.has_value || node.has_url ||
                                                             node.kind == Kind::Interactive));
    if (!node.ignored && !repeats_parent && node.kind != Kind::Other) append_line(text, name);
    return depth;
  });
  return text;
}

Result<std::string> PageTextReader::text() const {
  if (error_) return fail("Failed to parse AX tree response: {}", *error_);
  if (!saw_nodes_) return fail("Failed to parse AX tree response: it has no nodes");
  return tree_.text();
}

void PageTextReader::begin_object() {
  if (depth_ == 2 && in_nodes_) {
    node_id_.reset();
    parent_id_.reset();
    child_ids_.clear();
    ignored_ = has_internal_role_ = has_value_ = has_url_ = false;
    role_.clear();
    name_.clear();
  }
  if (depth_ == 4 && field_ == "properties") property_is_url_ = property_has_text_ = false;
  ++depth_;
}

void PageTextReader::begin_array() {
  if (depth_ == 1 && in_nodes_) saw_nodes_ = true;
  ++depth_;
}

void PageTextReader::key(std::string_view name) {
  if (depth_ == 1) in_nodes_ = name == "nodes";
  if (depth_ == 3) field_ = name;
  if (depth_ == 4 || depth_ == 5) part_ = name;
  if (depth_ == 6) property_ = name;
}

void PageTextReader::end_object() {
  --depth_;
  if (depth_ == 4 && field_ == "properties" && property_is_url_ && property_has_text_)
    has_url_ = true;
  if (depth_ == 2 && in_nodes_) end_node();
}

void PageTextReader::end_array() { --depth_; }

void PageTextReader::scalar(const JsonScalar& value) {
  if (!in_nodes_) return;
  const auto text = text_of(value);
  if (depth_ == 4 && field_ == "childIds" && text) child_ids_.emplace_back(*text);
  if (depth_ == 3) {
    if (field_ == "nodeId" && text) node_id_ = *text;
    if (field_ == "parentId" && text) parent_id_ = *text;
    if (field_ == "ignored") ignored_ = value == JsonScalar(true);
  } else if (depth_ == 4) {
    if (field_ == "role" && part_ == "type") has_internal_role_ = text == "internalRole";
    if (field_ == "role" && part_ == "value") role_ = text.value_or("");
    if (field_ == "name" && part_ == "value" && text) name_ = trim(*text);
    if (field_ == "value" && part_ == "value" && text) has_value_ = !trim(*text).empty();
  } else if (field_ == "properties" && depth_ == 5 && part_ == "name") {
    property_is_url_ = text == "url";
  } else if (field_ == "properties" && depth_ == 6 && part_ == "value" && property_ == "value") {
    property_has_text_ = text && !trim(*text).empty();
  }
}

void PageTextReader::end_node() {
  if (!node_id_) {
    if (!error_) error_ = "a node has no nodeId";
    return;
  }
  tree_.add({
      .node_id = *node_id_,
      .parent_id = parent_id_,
      .child_ids = child_ids_,
      .ignored = ignored_,
      .role = role_,
      .has_internal_role = has_internal_role_,
      .name = name_,
      .has_value = has_value_,
      .has_url = has_url_,
  });
}

}  // namespace quovix
