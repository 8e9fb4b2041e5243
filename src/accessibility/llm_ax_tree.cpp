#include "accessibility/llm_ax_tree.h"

#include <utility>

#include "base/text.h"

namespace quovix {
namespace {

constexpr std::string_view kTextInputRoles[] = {"textbox",   "combobox",  "textarea",
                                                "textField", "searchbox", "spinbutton"};

std::string prompt_heading(size_t count) {
  return fmt::format("Page Content ({} elements):\n\n", count);
}

void append_prompt_line(std::string& text, const LlmAxNode& node) {
  text += fmt::format("[{}:{}]", node.id, node.role);
  if (node.name) text += fmt::format(" \"{}\"", *node.name);
  if (node.value) text += fmt::format(" value=\"{}\"", *node.value);
  // A box at the far end of the coordinates has its centre beyond them.
  if (const auto& box = node.bounds)
    text += fmt::format(" @({},{})", int64_t{box->x} + box->width / 2,
                        int64_t{box->y} + box->height / 2);
  text += '\n';
}

ElementKind kind_of(const SnapshotNode& node) {
  if (node.html_tag == "select") return ElementKind::Select;
  if (node.html_tag == "input" && find_attribute(node.attrs, "type") == "file")
    return ElementKind::FileInput;
  return ElementKind::Other;
}

}  // namespace

bool LlmAxNode::is_interactive() const { return is_interactive_role(role); }

bool LlmAxNode::is_text_input() const { return !is_dropdown() && is_one_of(role, kTextInputRoles); }

bool LlmAxNode::is_file_input() const { return element == ElementKind::FileInput; }

bool LlmAxNode::is_dropdown() const {
  return element == ElementKind::Select && (role == "listbox" || role == "combobox");
}

LlmAxNode to_llm_node(const SnapshotNode& node) {
  return {
      .id = node.ref,
      .role = node.role,
      .name = node.name ? std::optional<std::string>(trim(*node.name)) : std::nullopt,
      .value = node.value,
      .url = node.url,
      .bounds = node.page_bounds,
      .backend_dom_node_id = node.backend_dom_node_id,
      .checked = node.state.checked == "true",
      .element = kind_of(node),
  };
}

std::vector<LlmAxNode> to_llm_nodes(const AxSnapshot& snapshot) {
  std::vector<LlmAxNode> nodes;
  nodes.reserve(snapshot.nodes.size());
  for (const SnapshotNode& node : snapshot.nodes) nodes.push_back(to_llm_node(node));
  return nodes;
}

bool is_content_node(const LlmAxNode& node) {
  return (node.name || node.value) && !is_non_http_link(node);
}

std::vector<LlmAxNode> content_nodes(std::vector<LlmAxNode> nodes) {
  std::erase_if(nodes, [](const LlmAxNode& node) { return !is_content_node(node); });
  return nodes;
}

std::string to_prompt_text(std::span<const LlmAxNode> nodes) {
  std::string text = prompt_heading(nodes.size());
  for (const LlmAxNode& node : nodes) append_prompt_line(text, node);
  return text;
}

void PromptNodes::add(LlmAxNode node) {
  if (!is_content_node(node)) return;
  ++count_;
  // The screenshot's labels use the boxes; the prompt's lines carry no points.
  const auto bounds = std::exchange(node.bounds, std::nullopt);
  append_prompt_line(lines_, node);
  if (keep_places_ && bounds) placed_.push_back({.id = std::move(node.id), .bounds = bounds});
}

std::string PromptNodes::text() const { return prompt_heading(count_) + lines_; }

}  // namespace quovix
