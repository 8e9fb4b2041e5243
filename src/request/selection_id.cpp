/*
 * Reads the short names that a model writes and prints them in the form shown to it. Parsing
 * strips the decoration, normalises what may vary and accepts only a fixed prefix followed by
 * digits.
 */
#include "request/selection_id.h"

#include "base/text.h"

namespace quovix {
namespace {

/// `text` without surrounding brackets and without an explanation after ":".
std::string_view bare_id(std::string_view text) {
  // Brackets go first, then the explanation: `[@e7: Sign in]` becomes `@e7: Sign in` and then
  // `@e7`.
  text = trim(text);
  if (text.starts_with('[') && text.ends_with(']')) text = text.substr(1, text.size() - 2);
  return text.substr(0, text.find(':'));
}

bool is_numbered(std::string_view id, std::string_view prefix) {
  // The size test demands at least one digit, so a bare `e` is refused, as is `e7x`.
  return id.size() > prefix.size() && id.starts_with(prefix) &&
         id.find_first_not_of("0123456789", prefix.size()) == std::string_view::npos;
}

}  // namespace

std::optional<AxElementId> AxElementId::parse(std::string_view text) {
  std::string_view id = bare_id(text);
  // Case is not folded here, unlike for forms, so `E7` is refused.
  if (id.starts_with('@')) id.remove_prefix(1);
  if (!is_numbered(id, "e")) return std::nullopt;
  return AxElementId{std::string(id)};
}

std::optional<FormId> FormId::parse(std::string_view text) {
  std::string id = to_upper(bare_id(text));
  if (!is_numbered(id, "FORM")) return std::nullopt;
  return FormId{std::move(id)};
}

// Lower-casing once, here, is what lets the defaulted comparison ignore case.
CredentialKey::CredentialKey(std::string_view name) : text(to_lower(name)) {}

FileKey::FileKey(std::string_view name) : text(to_lower(name)) {}

std::string to_string(const AxElementId& id) { return "@" + id.text; }

std::string to_string(const FormId& id) { return "[" + id.text + "]"; }

}  // namespace quovix
