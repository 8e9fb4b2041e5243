#include "accessibility/llm_ax_tree.h"

#include <algorithm>
#include <array>
#include <bit>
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

/// Which of a packed node's parts follow its head.
enum PackedPart : uint8_t {
  kHasName = 1,
  kHasValue = 2,
  kHasUrl = 4,
  kHasBounds = 8,
  kHasBackendId = 16,
  kIsChecked = 32,
};

template <class T>
void append_bytes(std::string& bytes, const T& value) {
  const auto raw = std::bit_cast<std::array<char, sizeof(T)>>(value);
  bytes.append(raw.data(), raw.size());
}

void append_text(std::string& bytes, std::string_view text) {
  append_bytes(bytes, static_cast<uint64_t>(text.size()));
  bytes += text;
}

/// Reads back what `append_bytes` and `append_text` wrote, in turn.
class PackedReader {
 public:
  explicit PackedReader(std::string_view bytes) : bytes_(bytes) {}

  template <class T>
  T value() {
    std::array<char, sizeof(T)> raw{};
    bytes_.copy(raw.data(), raw.size(), at_);
    at_ += raw.size();
    return std::bit_cast<T>(raw);
  }

  std::string text() {
    const auto size = value<uint64_t>();
    std::string text(bytes_.substr(at_, size));
    at_ += size;
    return text;
  }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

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

void PackedLlmNodes::add(const LlmAxNode& node) {
  std::string record;
  uint8_t parts = 0;
  if (node.name) parts |= kHasName;
  if (node.value) parts |= kHasValue;
  if (node.url) parts |= kHasUrl;
  if (node.bounds) parts |= kHasBounds;
  if (node.backend_dom_node_id) parts |= kHasBackendId;
  if (node.checked) parts |= kIsChecked;
  append_bytes(record, parts);
  append_bytes(record, node.element);
  append_text(record, node.id);
  append_text(record, node.role);
  if (node.name) append_text(record, *node.name);
  if (node.value) append_text(record, *node.value);
  if (node.url) append_text(record, *node.url);
  if (node.bounds) append_bytes(record, *node.bounds);
  if (node.backend_dom_node_id) append_bytes(record, *node.backend_dom_node_id);
  records_.append(record);
  ++count_;
}

std::vector<LlmAxNode> PackedLlmNodes::unpack() && {
  const std::string records = records_.take();
  PackedReader reader(records);
  std::vector<LlmAxNode> nodes;
  nodes.reserve(count_);
  for (size_t i = 0; i < count_; ++i) {
    LlmAxNode& node = nodes.emplace_back();
    const auto parts = reader.value<uint8_t>();
    node.element = reader.value<ElementKind>();
    node.id = reader.text();
    node.role = reader.text();
    if ((parts & kHasName) != 0) node.name = reader.text();
    if ((parts & kHasValue) != 0) node.value = reader.text();
    if ((parts & kHasUrl) != 0) node.url = reader.text();
    if ((parts & kHasBounds) != 0) node.bounds = reader.value<CssBoundingBox>();
    if ((parts & kHasBackendId) != 0) node.backend_dom_node_id = reader.value<BackendNodeId>();
    node.checked = (parts & kIsChecked) != 0;
  }
  return nodes;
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
