#include "accessibility/ax_node.h"

#include <algorithm>
#include <utility>

#include "base/json.h"
#include "base/text.h"

namespace quovix {
namespace {

constexpr std::string_view kInteractiveRoles[] = {
    "link",      "button", "textbox",  "textField",        "checkbox",      "combobox", "radio",
    "listbox",   "menu",   "menuitem", "menuitemcheckbox", "menuitemradio", "tab",      "slider",
    "searchbox", "switch", "option",   "spinbutton",       "treeitem"};

constexpr std::string_view kTextRoles[] = {
    "heading",      "paragraph",  "StaticText", "blockquote", "caption", "cell",     "code",
    "columnheader", "definition", "emphasis",   "label",      "legend",  "listitem", "log",
    "marquee",      "math",       "note",       "rowheader",  "status",  "strong",   "subscript",
    "superscript",  "time",       "timer",      "alert",      "tooltip", "title",    "comment"};

constexpr std::pair<std::string_view, std::optional<bool> NodeState::*> kFlags[] = {
    {"expanded", &NodeState::expanded},
    {"selected", &NodeState::selected},
    {"disabled", &NodeState::disabled},
    {"required", &NodeState::required},
};

/// The content of the typed value `{"type": …, "value": …}` under `key`; null when there is none.
const Json& content_of(const Json& holder, std::string_view key) {
  return member(holder, {key, "value"});
}

void read_property(const Json& property, AXNode& node) {
  const auto name = property.at("name").get<std::string>();
  const Json& value = content_of(property, "value");
  if (name == "url") {
    if (const auto url = unless_blank(as_string(value))) node.url = trim(*url);
  } else if (name == "level" && value.is_number_integer()) {
    node.state.level = value.get<int64_t>();
  } else if (name == "checked" && !value.is_null()) {
    node.state.checked = as_string(value).value_or(value == true ? "true" : "false");
  } else if (value.is_boolean()) {
    for (const auto& [flag, field] : kFlags)
      if (name == flag) node.state.*field = value.get<bool>();
  }
}

AXNode read_node(const Json& source) {
  AXNode node;
  node.node_id = source.at("nodeId").get<std::string>();
  node.parent_id = as_string(member(source, "parentId"));
  for (const Json& id : member(source, "childIds")) node.child_ids.push_back(id.get<std::string>());
  if (const Json& id = member(source, "backendDOMNodeId"); !id.is_null())
    node.backend_dom_node_id = id.get<BackendNodeId>();
  node.ignored = member(source, "ignored") == true;
  node.role = as_string(content_of(source, "role")).value_or("");
  node.has_internal_role = member(source, {"role", "type"}) == "internalRole";
  node.name = as_string(content_of(source, "name"));
  node.value = as_string(content_of(source, "value"));
  for (const Json& property : member(source, "properties")) read_property(property, node);
  return node;
}

}  // namespace

Result<std::vector<AXNode>> parse_ax_tree(const Json& result) try {
  std::vector<AXNode> nodes;
  for (const Json& node : result.at("nodes")) nodes.push_back(read_node(node));
  return nodes;
} catch (const Json::exception& error) {
  return fail("Failed to parse AX tree response: {}", error.what());
}

void graft_frame(std::vector<AXNode>& tree, size_t iframe, size_t frame_number,
                 std::vector<AXNode> frame) {
  const std::string prefix = fmt::format("f{}_", frame_number);
  for (AXNode& node : frame) {
    node.node_id.insert(0, prefix);
    for (std::string& child : node.child_ids) child.insert(0, prefix);
    if (node.parent_id) {
      node.parent_id->insert(0, prefix);
    } else {
      node.parent_id = tree[iframe].node_id;
      tree[iframe].child_ids.push_back(node.node_id);
    }
    tree.push_back(std::move(node));
  }
}

AxForest shape_of(std::span<const AXNode> tree) {
  return AxForest(
      tree.size(), [&](size_t position) { return std::string_view(tree[position].node_id); },
      [&](size_t position) -> const auto& { return tree[position].child_ids; });
}

bool is_interactive_role(std::string_view role) { return is_one_of(role, kInteractiveRoles); }

bool is_readable_role(std::string_view role) {
  return is_one_of(role, kTextRoles) || is_interactive_role(role);
}

void append_line(std::string& text, std::string_view line) {
  if (line.empty()) return;
  if (!text.empty()) text += '\n';
  text += line;
}

std::optional<std::string> unless_blank(const std::optional<std::string>& text) {
  return text && !trim(*text).empty() ? text : std::nullopt;
}

}  // namespace quovix
