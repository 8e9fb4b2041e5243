#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "accessibility/ax_node.h"
#include "accessibility/ax_snapshot.h"
#include "request/geometry.h"

namespace quovix {

/// A node of the flat list that prompts show and the navigator acts on.
struct LlmAxNode {
  std::string id;  ///< The snapshot's reference, such as "e7".
  std::string role;
  std::optional<std::string> name;  ///< Trimmed.
  std::optional<std::string> value;
  std::optional<std::string> url;
  std::optional<CssBoundingBox> bounds;
  std::optional<BackendNodeId> backend_dom_node_id;
  bool checked = false;
  std::optional<std::string> html_tag;
  std::optional<std::string> input_type;

  bool is_interactive() const;
  bool is_text_input() const;
  bool is_file_input() const;

  /// A `<select>`, not a widget that only looks like one.
  bool is_dropdown() const;
  bool is_multiselectable() const { return role == "listbox"; }
};

std::vector<LlmAxNode> to_llm_nodes(const AxSnapshot& snapshot);

/// The nodes that have a name or a value, without links that lead off the web.
std::vector<LlmAxNode> content_nodes(std::vector<LlmAxNode> nodes);

/// "Page Content (N elements):" and one line for each node.
std::string to_prompt_text(std::span<const LlmAxNode> nodes);

}  // namespace quovix
