#pragma once

#include <string>
#include <string_view>

namespace quovix {

struct MarkdownOptions;

/// An expression whose value is the page as Markdown. It brings its own converter.
std::string markdown_conversion_script(const MarkdownOptions& options);

/// What the script throws when its selector matches nothing.
inline constexpr std::string_view kNoMatchingElements = "No elements found matching selector";

}  // namespace quovix
