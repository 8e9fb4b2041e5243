#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "accessibility/ax_node.h"
#include "accessibility/ax_snapshot.h"
#include "base/gzip.h"
#include "request/geometry.h"

namespace quovix {

/// What of a node's element the navigator needs to know, in a byte, since a large page's list has
/// hundreds of thousands of nodes.
enum class ElementKind : uint8_t { Other, Select, FileInput };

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
  ElementKind element = ElementKind::Other;

  bool is_interactive() const;
  bool is_text_input() const;
  bool is_file_input() const;

  /// A `<select>`, not a widget that only looks like one.
  bool is_dropdown() const;
  bool is_multiselectable() const { return role == "listbox"; }

  bool operator==(const LlmAxNode&) const = default;
};

LlmAxNode to_llm_node(const SnapshotNode& node);
std::vector<LlmAxNode> to_llm_nodes(const AxSnapshot& snapshot);

/// Whether a prompt shows `node`: it has a name or a value, and is no link that leads off the web.
bool is_content_node(const LlmAxNode& node);

/// The nodes that a prompt shows.
std::vector<LlmAxNode> content_nodes(std::vector<LlmAxNode> nodes);

/// "Page Content (N elements):" and one line for each node.
std::string to_prompt_text(std::span<const LlmAxNode> nodes);

/// Model nodes packed as records and held deflated, a few bytes each, for as long as the trees
/// they come from are held too; they are then unpacked into the list that the navigator acts
/// on, which takes over 200 bytes a node.
class PackedLlmNodes {
 public:
  void add(const LlmAxNode& node);
  size_t size() const { return count_; }
  /// Every node added, in turn. Nothing may be added after.
  std::vector<LlmAxNode> unpack() &&;

 private:
  DeflatedText records_;
  size_t count_ = 0;
};

/// What a formatter's prompt shows of a page, gathered a node at a time as its snapshot is made,
/// so that the list of a large page's nodes is never held: the content nodes as `to_prompt_text`
/// writes them without their boxes, and, for the labels of a screenshot, where they are.
class PromptNodes {
 public:
  PromptNodes() = default;
  /// `keep_places`: whether to keep the reference and the box of each content node that has one.
  explicit PromptNodes(bool keep_places) : keep_places_(keep_places) {}

  /// The nodes in the order of the snapshot. Those that are not content are passed over.
  void add(LlmAxNode node);

  std::string text() const;

  /// The content nodes that have a box, with only their reference and their box.
  std::span<const LlmAxNode> placed() const { return placed_; }

 private:
  bool keep_places_ = false;
  size_t count_ = 0;
  std::string lines_;
  std::vector<LlmAxNode> placed_;
};

}  // namespace quovix
