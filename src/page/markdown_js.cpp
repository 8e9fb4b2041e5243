/*
 * Builds one self-contained expression: the converter's source, the plugin's if wanted, and a call
 * that carries the options as JSON.
 */
#include "page/markdown_js.h"

#include "base/json.h"
#include "page/cdp_operations.h"
#include "page/scripts/to_markdown.js.h"
#include "page/scripts/turndown.js.h"
#include "page/scripts/turndown_plugin_gfm.js.h"

namespace quovix {

std::string markdown_conversion_script(const MarkdownOptions& options) {
  Json settings{{"includeTitle", options.include_title},
                {"gfm", options.gfm},
                {"selector", json_or_null(options.selector)}};
  // Doubled braces come out of `fmt` as single ones. The arrow function gives the embedded sources
  // a scope of their own and a place to `return` from.
  return fmt::format("(() => {{\n{}\n{}\nreturn {};\n}})()", embedded::turndown_js,
                     options.gfm ? embedded::turndown_plugin_gfm_js : "",
                     call_script(embedded::to_markdown_js, Json::array({settings})));
}

}  // namespace quovix
