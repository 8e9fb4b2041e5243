#include "navigator/credential_mask.h"

#include <algorithm>
#include <span>
#include <vector>

#include "base/text.h"
#include "navigator/navigator_action.h"

namespace quovix {
namespace {

/// A control's label can enclose another field, whose value then is part of the control's name.
constexpr std::string_view kLabelledTags[] = {"input", "textarea", "select", "button"};

std::string as_markdown(std::string_view text) {
  constexpr std::string_view kEscaped = "\\*_`[]";
  std::string markdown;
  for (const char c : text) markdown.append(kEscaped.contains(c) ? "\\" : "").push_back(c);
  return markdown;
}

/// The text within a field repeats its value.
void mask_value(std::span<SnapshotNode> nodes, size_t field, const std::string& placeholder) {
  nodes[field].value = placeholder;
  for (size_t i = field + 1; i < nodes.size() && nodes[i].depth > nodes[field].depth; ++i) {
    if (nodes[i].role == "StaticText") nodes[i].name = placeholder;
    if (nodes[i].value) nodes[i].value = placeholder;
  }
}

/// A table cell or a label around a field takes its value into its own name, as can the field.
void mark_with_ancestors(std::span<const SnapshotNode> nodes, size_t field,
                         std::vector<bool>& marks) {
  for (size_t i = field, depth = nodes[field].depth + 1; depth > 0; --i) {
    if (nodes[i].depth >= depth) continue;
    depth = nodes[i].depth;
    marks[i] = true;
  }
}

}  // namespace

void CredentialMask::note_credential(BackendNodeId field, const CredentialKey& key,
                                     std::string secret) {
  by_field_[field] = describe(FormFieldValue(key));
  by_secret_.add(std::move(secret), by_field_[field]);
}

void CredentialMask::note_literal(BackendNodeId field) { by_field_.erase(field); }

void CredentialMask::apply(AxSnapshot& snapshot) const {
  const SecretMask in_names = name_replacements(snapshot);
  std::vector<SnapshotNode>& nodes = snapshot.nodes;
  std::vector<bool> holds_field(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (const std::string* placeholder = placeholder_for(nodes[i])) {
      mask_value(nodes, i, *placeholder);
      mark_with_ancestors(nodes, i, holds_field);
    }
  }
  for (size_t i = 0; i < nodes.size(); ++i) {
    const bool is_labelled = is_one_of(nodes[i].html_tag.value_or(""), kLabelledTags);
    if (nodes[i].name && (holds_field[i] || is_labelled))
      nodes[i].name = in_names.apply(*nodes[i].name);
  }
}

void CredentialMask::apply(AxSnapshot& snapshot, std::vector<DetectedForm>& forms) const {
  const SecretMask in_names = name_replacements(snapshot);
  const auto mask_label = [&](auto& control) {
    if (control.label) control.label = in_names.apply(*control.label);
  };
  for (DetectedForm& form : forms) {
    std::ranges::for_each(form.fields, mask_label);
    std::ranges::for_each(form.buttons, mask_label);
    if (form.submit_button) mask_label(*form.submit_button);
  }
  apply(snapshot);
}

std::string CredentialMask::apply(std::string markdown) const {
  SecretMask spellings = by_secret_;
  for (const auto& [secret, placeholder] : by_secret_.entries())
    if (!spellings.find(as_markdown(secret))) spellings.add(as_markdown(secret), placeholder);
  return spellings.apply(markdown);
}

SecretMask CredentialMask::name_replacements(const AxSnapshot& snapshot) const {
  SecretMask replacements;
  for (const SnapshotNode& node : snapshot.nodes) {
    if (const std::string* placeholder = placeholder_for(node)) {
      replacements.add(std::string(trim(*node.value)), *placeholder);
      replacements.add(join(split_white_space(*node.value), " "), *placeholder);
    }
  }
  return replacements;
}

/// By identity, since the page may have cut or reformatted the text; and by value, since it may
/// have made the field anew.
const std::string* CredentialMask::placeholder_for(const SnapshotNode& node) const {
  if (!node.value) return nullptr;
  const auto field = by_field_.find(node.backend_dom_node_id.value_or(-1));
  if (field != by_field_.end()) return &field->second;
  return by_secret_.find(*node.value);
}

}  // namespace quovix
