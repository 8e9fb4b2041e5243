#pragma once

#include <map>
#include <string>

#include "accessibility/page_content.h"
#include "base/secret_mask.h"
#include "request/selection_id.h"

namespace quovix {

/// Keeps the credentials that were typed into a page from coming back to a model with that page.
/// A field filled from one shows "credential:" and its name instead. What the page itself makes of
/// the text, such as a greeting, is not covered.
class CredentialMask {
 public:
  void note_credential(BackendNodeId field, const CredentialKey& key, std::string secret);

  /// The field was given a text that is no secret.
  void note_literal(BackendNodeId field);

  /// Whether no credential was noted, so that `apply` would change nothing.
  bool is_empty() const { return by_field_.empty() && by_secret_.entries().empty(); }

  void apply(AxSnapshot& snapshot) const;
  /// The forms' labels too.
  void apply(AxSnapshot& snapshot, std::vector<DetectedForm>& forms) const;

  /// For the page's Markdown, in which an editable element shows what was typed into it.
  std::string apply(std::string markdown) const;

 private:
  /// For the texts of the filled fields, as they appear within a name.
  SecretMask name_replacements(const AxSnapshot& snapshot) const;
  const std::string* placeholder_for(const SnapshotNode& node) const;

  std::map<BackendNodeId, std::string> by_field_;
  SecretMask by_secret_;
};

}  // namespace quovix
