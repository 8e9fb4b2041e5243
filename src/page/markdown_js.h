#pragma once

#include <string>

namespace quovix {

struct MarkdownOptions;

/// An expression whose value is the page as Markdown. It brings its own converter.
std::string markdown_conversion_script(const MarkdownOptions& options);

}  // namespace quovix
