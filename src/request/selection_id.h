#pragma once

#include <optional>
#include <string>
#include <string_view>

// The short names by which prompts and replies refer to elements, forms, secrets and files.

namespace quovix {

/// An element of one accessibility snapshot: "e7", shown as "@e7".
struct AxElementId {
  std::string text;

  /// Reads a model's spelling, such as "e7", "@e7" or "[@e7: Sign in]".
  static std::optional<AxElementId> parse(std::string_view text);

  bool operator==(const AxElementId&) const = default;
};

/// A form of the page: "FORM0", shown as "[FORM0]".
struct FormId {
  std::string text;

  /// Reads a model's spelling, such as "form0" or "[FORM0: login]".
  static std::optional<FormId> parse(std::string_view text);

  bool operator==(const FormId&) const = default;
};

/// The name under which a request supplies a secret. Names are compared without regard to case.
struct CredentialKey {
  explicit CredentialKey(std::string_view name);

  std::string text;

  auto operator<=>(const CredentialKey&) const = default;
};

/// The name under which a request supplies a file. Names are compared without regard to case.
struct FileKey {
  explicit FileKey(std::string_view name);

  std::string text;

  auto operator<=>(const FileKey&) const = default;
};

std::string to_string(const AxElementId& id);
std::string to_string(const FormId& id);

}  // namespace quovix
