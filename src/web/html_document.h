#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quovix {

/// Larger local inputs are loaded as they are, never copied or rewritten.
inline constexpr std::size_t kMaxInputBytes = 10 * 1024 * 1024;

struct HtmlNormalizeOptions {
  std::optional<std::string> charset;   ///< As declared outside the document.
  std::optional<std::string> base_url;  ///< Where relative references should resolve.
};

/// Gives a UTF-8 document without a doctype one, with the charset and base elements it lacks.
/// Absent when the input is to be used as it is.
std::optional<std::string> normalize_html(std::string_view html,
                                          const HtmlNormalizeOptions& options);

/// As `normalize_html`; also absent when the file cannot be read.
std::optional<std::string> normalize_html_file(const std::filesystem::path& path,
                                               const HtmlNormalizeOptions& options);

/// For a document that is copied to another directory: adds the base element even when there is
/// a doctype.
std::string normalize_for_relocation(std::string_view html, const HtmlNormalizeOptions& options);

/// Escapes text for a double-quoted HTML attribute.
std::string escape_attribute(std::string_view text);

}  // namespace quovix
