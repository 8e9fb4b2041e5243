/*
 * Sorts accessibility roles into controls and texts by two fixed lists, and holds two small
 * helpers for the texts of nodes. A control counts as readable too, so the lists need not repeat
 * each other.
 */
#include "accessibility/ax_node.h"

#include "base/text.h"

namespace quovix {
namespace {

constexpr std::string_view kInteractiveRoles[] = {
    "link",      "button", "textbox",  "textField",        "checkbox",      "combobox", "radio",
    "listbox",   "menu",   "menuitem", "menuitemcheckbox", "menuitemradio", "tab",      "slider",
    "searchbox", "switch", "option",   "spinbutton",       "treeitem"};

constexpr std::string_view kTextRoles[] = {
    "heading",      "paragraph",  "StaticText", "blockquote", "caption", "cell",     "code",
    "columnheader", "definition", "emphasis",   "label",      "legend",  "listitem", "log",
    "marquee",      "math",       "note",       "rowheader",  "status",  "strong",   "subscript",
    "superscript",  "time",       "timer",      "alert",      "tooltip", "title",    "comment"};

}  // namespace

bool is_interactive_role(std::string_view role) { return is_one_of(role, kInteractiveRoles); }

bool is_readable_role(std::string_view role) {
  return is_one_of(role, kTextRoles) || is_interactive_role(role);
}

// The newline goes before the added line, and only when there is text already, so no separator is
// left at either end.
void append_line(std::string& text, std::string_view line) {
  if (line.empty()) return;
  if (!text.empty()) text += '\n';
  text += line;
}

// Only the test trims: " a " comes back with its spaces, while "  " gives nothing.
std::optional<std::string> unless_blank(std::optional<std::string_view> text) {
  if (!text || trim(*text).empty()) return std::nullopt;
  return std::string(*text);
}

}  // namespace quovix
