#include "accessibility/llm_ax_tree.h"

#include <unordered_map>

#include "base/text.h"

namespace quovix {
namespace {

constexpr std::string_view kTextInputRoles[] = {"textbox",   "combobox",  "textarea",
                                                "textField", "searchbox", "spinbutton"};

constexpr std::string_view kTextRoles[] = {
    "heading",      "paragraph",  "StaticText", "blockquote", "caption", "cell",     "code",
    "columnheader", "definition", "emphasis",   "label",      "legend",  "listitem", "log",
    "marquee",      "math",       "note",       "rowheader",  "status",  "strong",   "subscript",
    "superscript",  "time",       "timer",      "alert",      "tooltip", "title",    "comment"};

void append_readable(std::string& text, std::string_view role, std::string_view name) {
  if (name.empty() || !(is_one_of(role, kTextRoles) || is_interactive_role(role))) return;
  if (!text.empty()) text += '\n';
  text += name;
}

std::string_view trimmed_name(const AXNode& node) {
  return node.name ? trim(*node.name) : std::string_view();
}

/// Whether a node that bears its parent's name adds nothing to it, like the text inside a link.
bool is_mere_repetition(const AXNode& node) {
  return node.has_internal_role ||
         !(unless_blank(node.value) || node.url || is_interactive_role(node.role));
}

}  // namespace

bool LlmAxNode::is_interactive() const { return is_interactive_role(role); }

bool LlmAxNode::is_text_input() const { return !is_dropdown() && is_one_of(role, kTextInputRoles); }

bool LlmAxNode::is_file_input() const { return html_tag == "input" && input_type == "file"; }

bool LlmAxNode::is_dropdown() const {
  return html_tag == "select" && (role == "listbox" || role == "combobox");
}

std::vector<LlmAxNode> to_llm_nodes(const AxSnapshot& snapshot) {
  std::vector<LlmAxNode> nodes;
  nodes.reserve(snapshot.nodes.size());
  for (const SnapshotNode& node : snapshot.nodes) {
    nodes.push_back({
        .id = node.ref,
        .role = node.role,
        .name = node.name ? std::optional<std::string>(trim(*node.name)) : std::nullopt,
        .value = node.value,
        .url = node.url,
        .bounds = node.page_bounds,
        .backend_dom_node_id = node.backend_dom_node_id,
        .checked = node.state.checked == "true",
        .html_tag = node.html_tag,
        .input_type = find_attribute(node.attrs, "type"),
    });
  }
  return nodes;
}

std::vector<LlmAxNode> content_nodes(std::vector<LlmAxNode> nodes) {
  std::erase_if(nodes, [](const LlmAxNode& node) {
    return !(node.name || node.value) || is_non_http_link(node);
  });
  return nodes;
}

std::string to_prompt_text(std::span<const LlmAxNode> nodes) {
  std::string text = fmt::format("Page Content ({} elements):\n\n", nodes.size());
  for (const LlmAxNode& node : nodes) {
    text += fmt::format("[{}:{}]", node.id, node.role);
    if (node.name) text += fmt::format(" \"{}\"", *node.name);
    if (node.value) text += fmt::format(" value=\"{}\"", *node.value);
    if (const auto& box = node.bounds)
      text += fmt::format(" @({},{})", box->x + box->width / 2, box->y + box->height / 2);
    text += '\n';
  }
  return text;
}

std::string to_plain_text(std::span<const LlmAxNode> nodes) {
  std::string text;
  for (const LlmAxNode& node : nodes) append_readable(text, node.role, node.name.value_or(""));
  return text;
}

std::string to_plain_text(std::span<const AXNode> tree) {
  std::unordered_map<std::string_view, std::string_view> names;
  for (const AXNode& node : tree) names[node.node_id] = trimmed_name(node);

  std::string text;
  walk_in_document_order(shape_of(tree), [&](size_t position, size_t depth) {
    const AXNode& node = tree[position];
    const bool has_parents_name = node.parent_id && names[*node.parent_id] == trimmed_name(node);
    if (!node.ignored && !(has_parents_name && is_mere_repetition(node)))
      append_readable(text, node.role, trimmed_name(node));
    return depth;
  });
  return text;
}

}  // namespace quovix
