#include "accessibility/form_extraction.h"

#include <unordered_map>
#include <utility>

#include "base/text.h"
#include "web/url_allowlist.h"
#include "web/url_helpers.h"

namespace quovix {
namespace {

using enum FormFieldType;
using AxIndex = std::unordered_map<BackendNodeId, size_t>;  ///< Positions in the tree.

constexpr std::pair<std::string_view, FormFieldType> kFieldRoles[] = {
    {"textbox", TextInput},     {"textarea", TextInput}, {"textField", TextInput},
    {"searchbox", TextInput},   {"checkbox", Checkbox},  {"radio", Radio},
    {"listbox", Select},        {"combobox", Select},    {"switch", Switch},
    {"spinbutton", SpinButton},
};

std::optional<FormFieldType> field_type_of(const AXNode& node, const DomNodeInfo& element) {
  for (const auto& [role, type] : kFieldRoles)
    if (node.role == role) return type;
  // A file input has the role of a button.
  if (element.tag_name == "input" && element.attribute("type") == "file") return FileInput;
  return std::nullopt;
}

bool is_submit_control(const DomNodeInfo& element) {
  const std::string type = to_lower(element.attribute("type").value_or(""));
  if (element.tag_name == "button") return type != "button" && type != "reset";
  return element.tag_name == "input" && (type == "submit" || type == "image");
}

void add_controls(DetectedForm& form, const DomNodeInfo& root, const DomSnapshot& dom,
                  const AxTree& tree, const AxIndex& index) {
  size_t submit_position = dom.size();
  for (const size_t position : dom.descendants(root)) {
    const DomNodeInfo element = dom.node(position);
    const auto found = index.find(element.backend_node_id);
    if (found == index.end()) continue;
    const AXNode node = tree.node(found->second);
    const std::optional<std::string> label(node.name);
    if (const auto type = field_type_of(node, element)) {
      form.fields.push_back({element.backend_node_id, *type, label});
    } else if (node.role == "button") {
      form.buttons.push_back({element.backend_node_id, label});
      if (!is_submit_control(element) || position > submit_position) continue;
      submit_position = position;
      form.submit_button = form.buttons.back();
    }
  }
  if (!form.submit_button && !form.buttons.empty()) form.submit_button = form.buttons.front();
}

AxIndex index_by_dom_node(const AxTree& tree) {
  AxIndex index;
  for (size_t position = 0; position < tree.size(); ++position)
    if (const auto id = tree.node(position).backend_dom_node_id) index[*id] = position;
  return index;
}

}  // namespace

std::string_view to_string(FormFieldType type) {
  constexpr std::string_view kNames[] = {"text input", "checkbox", "radio", "select",
                                         "switch",     "number",   "file"};
  return kNames[std::to_underlying(type)];
}

std::string to_string(const DetectedForm& form) {
  std::string line = fmt::format("[{}:form]", form.form_id.text);
  if (form.identifier) line += fmt::format(" '{}'", *form.identifier);
  if (form.action_url) line += fmt::format(" ({})", *form.action_url);
  std::vector<std::string_view> labels;
  for (const FormField& field : form.fields)
    if (field.label && !field.label->empty()) labels.emplace_back(*field.label);
  if (!labels.empty()) line += fmt::format(", fields({})", fmt::join(labels, ", "));
  return line;
}

std::vector<DetectedForm> extract_forms(const AxTree& tree, const DomSnapshot& dom) {
  // Made at the first form: on a large page without one, an index of every node would only add
  // to the peak of reading it.
  std::optional<AxIndex> index;
  std::vector<DetectedForm> forms;
  for (size_t position = 0; position < dom.size(); ++position) {
    const DomNodeInfo element = dom.node(position);
    if (element.tag_name != "form") continue;
    if (!index) index = index_by_dom_node(tree);
    DetectedForm form;
    form.form_id.text = fmt::format("FORM{}", forms.size());
    for (const std::string_view name : {"name", "aria-label", "id"})
      if (!form.identifier) form.identifier = element.attribute(name);
    form.action_url = element.attribute("action");
    add_controls(form, element, dom, tree, *index);
    forms.push_back(std::move(form));
  }
  return forms;
}

void filter_forms_to_allowlist(std::vector<DetectedForm>& forms, std::string_view base_url,
                               const UrlAllowList& allowlist) {
  std::erase_if(forms, [&](const DetectedForm& form) {
    const auto target = form.action_url ? resolve_url(base_url, *form.action_url) : std::nullopt;
    const auto canonical = target ? canonical_match_url(*target) : std::nullopt;
    return canonical && !allowlist.matches(*canonical);
  });
}

}  // namespace quovix
