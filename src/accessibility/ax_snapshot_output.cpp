// The two written forms of a snapshot: indented text and JSON.

#include <utility>

#include "accessibility/ax_snapshot.h"
#include "base/json.h"
#include "base/text.h"

namespace quovix {
namespace {

constexpr std::pair<std::string_view, std::string_view> kNameReplacements[] = {
    {"\n", "\\n"},  {"\r", ""},     {"\u200B", ""}, {"\u200C", ""},
    {"\u200D", ""}, {"\u2060", ""}, {"\uFEFF", ""},
};

std::string escape_quotes(std::string_view text) {
  return replace_all(replace_all(text, "\\", "\\\\"), "\"", "\\\"");
}

std::string escape_name(std::string_view name) {
  std::string escaped = escape_quotes(trim(name));
  for (const auto& [from, to] : kNameReplacements) escaped = replace_all(escaped, from, to);
  return escaped;
}

std::vector<std::string> state_words(const NodeState& state) {
  std::vector<std::string> words;
  if (state.level) words.push_back(fmt::format("level={}", *state.level));
  if (state.checked) words.push_back(fmt::format("checked={}", *state.checked));
  if (state.expanded) words.push_back(fmt::format("expanded={}", *state.expanded));
  if (state.selected == true) words.emplace_back("selected");
  if (state.disabled == true) words.emplace_back("disabled");
  if (state.required == true) words.emplace_back("required");
  return words;
}

std::string text_line(const SnapshotNode& node) {
  std::string line = fmt::format("{:{}}@{} [{}]", "", 2 * node.depth, node.ref, node.role);
  if (node.name) line += fmt::format(" \"{}\"", escape_name(*node.name));
  for (const auto& [name, value] : node.attrs)
    line += fmt::format(" {}=\"{}\"", name, escape_quotes(value));
  if (const auto words = state_words(node.state); !words.empty())
    line += fmt::format(" [{}]", fmt::join(words, ", "));
  if (node.cursor)
    line += fmt::format(" {} [{}]", node.cursor->kind, fmt::join(node.cursor->hints, ", "));
  if (node.value && node.value != node.name) line += ": " + *node.value;
  return line + '\n';
}

template <typename T>
void set_if_present(Json& object, std::string_view key, const std::optional<T>& value) {
  if (value) object[key] = *value;
}

Json json_without_children(const SnapshotNode& node) {
  Json state;
  set_if_present(state, "level", node.state.level);
  set_if_present(state, "checked", node.state.checked);
  set_if_present(state, "expanded", node.state.expanded);
  set_if_present(state, "selected", node.state.selected);
  set_if_present(state, "disabled", node.state.disabled);
  set_if_present(state, "required", node.state.required);

  Json object{{"ref", node.ref}, {"role", node.role}};
  set_if_present(object, "name", node.name);
  set_if_present(object, "value", node.value);
  set_if_present(object, "url", node.url);
  if (!state.is_null()) object["state"] = std::move(state);
  for (const auto& [name, value] : node.attrs)
    object["attrs"].push_back(Json::array({name, value}));
  if (node.cursor) object["cursor"] = {{"kind", node.cursor->kind}, {"hints", node.cursor->hints}};
  set_if_present(object, "backendDOMNodeId", node.backend_dom_node_id);
  if (const auto& box = node.bounds)
    object["bounds"] = {
        {"x", box->x}, {"y", box->y}, {"width", box->width}, {"height", box->height}};
  return object;
}

/// Writes nested JSON without nesting calls. An object is written with an empty list as its last
/// member; the text from that list's "]" on is held back until its items have been written.
class NestedWriter {
 public:
  void open(Json object, std::string_view list_key) {
    object[list_key] = Json::array();
    const std::string text = indented(object);
    const size_t list_end = text.rfind(']');
    append(std::string_view(text).substr(0, list_end));
    endings_.push_back(line_start(endings_.size()) + "  " + text.substr(list_end));
  }

  void add(const Json& object) { append(indented(object)); }

  void close_down_to(size_t open_lists) {
    for (; endings_.size() > open_lists; endings_.pop_back()) text_ += endings_.back();
  }

  std::string finish() && {
    close_down_to(0);
    return std::move(text_);
  }

 private:
  static std::string line_start(size_t level) { return '\n' + std::string(4 * level, ' '); }

  std::string indented(const Json& object) const {
    return replace_all(dump_json_pretty(object), "\n", line_start(endings_.size()));
  }

  void append(std::string_view item) {
    if (text_.ends_with('}')) text_ += ',';
    if (!text_.empty()) text_ += line_start(endings_.size());
    text_ += item;
  }

  std::string text_;
  std::vector<std::string> endings_;
};

}  // namespace

std::string AxSnapshot::to_text() const {
  std::string text;
  if (page_title) text += fmt::format("Page: {}\n", *page_title);
  if (url) text += fmt::format("URL: {}\n", *url);
  if (!text.empty()) text += '\n';
  for (const SnapshotNode& node : nodes) text += text_line(node);
  return text;
}

std::string AxSnapshot::to_json() const {
  Json page;
  set_if_present(page, "page_title", page_title);
  set_if_present(page, "url", url);
  page["roots"] = Json::array();
  if (nodes.empty()) return dump_json_pretty(page);

  NestedWriter writer;
  writer.open(std::move(page), "roots");
  for (size_t i = 0; i < nodes.size(); ++i) {
    writer.close_down_to(nodes[i].depth + 1);
    if (i + 1 < nodes.size() && nodes[i + 1].depth > nodes[i].depth) {
      writer.open(json_without_children(nodes[i]), "children");
    } else {
      writer.add(json_without_children(nodes[i]));
    }
  }
  return std::move(writer).finish();
}

}  // namespace quovix
