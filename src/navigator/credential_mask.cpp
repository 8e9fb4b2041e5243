#include "navigator/credential_mask.h"

#include <span>

#include "base/text.h"
#include "navigator/navigator_action.h"

namespace quovix {
namespace {

/// The text within a field repeats its value, and a table cell or a label around it takes the
/// value into its own name, as can the field itself.
void mask_field(std::span<SnapshotNode> nodes, size_t field, const std::string& placeholder) {
  const std::string shown(trim(*std::exchange(nodes[field].value, placeholder)));
  for (size_t i = field + 1; i < nodes.size() && nodes[i].depth > nodes[field].depth; ++i) {
    if (nodes[i].role == "StaticText") nodes[i].name = placeholder;
    if (nodes[i].value) nodes[i].value = placeholder;
  }
  for (size_t i = field, depth = nodes[field].depth + 1; depth > 0; --i) {
    if (nodes[i].depth >= depth) continue;
    depth = nodes[i].depth;
    if (nodes[i].name) nodes[i].name = replace_all(*nodes[i].name, shown, placeholder);
  }
}

}  // namespace

void CredentialMask::note_credential(BackendNodeId field, const CredentialKey& key,
                                     std::string secret) {
  by_field_[field] = describe(FormFieldValue(key));
  if (!secret.empty()) by_secret_[std::move(secret)] = by_field_[field];
}

void CredentialMask::note_literal(BackendNodeId field) { by_field_.erase(field); }

void CredentialMask::apply(AxSnapshot& snapshot) const {
  for (size_t i = 0; i < snapshot.nodes.size(); ++i)
    if (const std::string* placeholder = placeholder_for(snapshot.nodes[i]))
      mask_field(snapshot.nodes, i, *placeholder);
}

std::string CredentialMask::apply(std::string text) const {
  for (const auto& [secret, placeholder] : by_secret_)
    text = replace_all(text, secret, placeholder);
  return text;
}

/// By identity, since the page may have cut or reformatted the text; and by value, since it may
/// have made the field anew.
const std::string* CredentialMask::placeholder_for(const SnapshotNode& node) const {
  if (!node.value) return nullptr;
  const auto field = by_field_.find(node.backend_dom_node_id.value_or(-1));
  if (field != by_field_.end()) return &field->second;
  const auto secret = by_secret_.find(*node.value);
  return secret != by_secret_.end() ? &secret->second : nullptr;
}

}  // namespace quovix
