#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json_stream.h"
#include "base/result.h"

namespace quovix {

/// What a reader sees of a page: the names of its texts and controls, one to a line. Of each node
/// of the accessibility tree it keeps only what that text depends on, in a few bytes, so that the
/// tree of a large page costs about as much as its text.
class PageTextTree {
 public:
  /// What a node gives the text. Its strings need last only for the call.
  struct NodeFacts {
    std::string_view node_id;
    std::optional<std::string_view> parent_id;
    std::span<const std::string> child_ids;
    bool ignored = false;
    std::string_view role;
    bool has_internal_role = false;
    std::string_view name;   ///< Trimmed; empty when there is none.
    bool has_value = false;  ///< One that is not blank.
    bool has_url = false;
  };

  void add(const NodeFacts& node);
  std::string text() const;

 private:
  enum class Kind : uint8_t { Other, Text, Interactive };
  struct Node {
    uint64_t id;
    uint64_t parent;
    uint32_t name_at;
    uint32_t name_size;
    uint32_t children_at;  ///< In `child_ids_`.
    uint32_t child_count;
    Kind kind;
    bool has_parent : 1;
    bool ignored : 1;
    bool has_internal_role : 1;
    bool has_value : 1;
    bool has_url : 1;
  };

  uint64_t key_of(std::string_view node_id);
  std::string_view name_of(const Node& node) const {
    return {names_.data() + node.name_at, node.name_size};
  }

  std::vector<Node> nodes_;
  std::string names_;
  std::vector<uint64_t> child_ids_;
  /// Ids that are not numbers, as Chromium's always are, get numbers of their own.
  std::unordered_map<std::string, uint64_t> other_ids_;
};

/// Reads the result of `Accessibility.getFullAXTree` into a `PageTextTree` as it arrives.
class PageTextReader final : public JsonEvents {
 public:
  /// The page's text, or why the result could not be read.
  Result<std::string> text() const;

  void begin_object() override;
  void key(std::string_view name) override;
  void end_object() override;
  void begin_array() override;
  void end_array() override;
  void scalar(const JsonScalar& value) override;

 private:
  void end_node();

  PageTextTree tree_;
  size_t depth_ = 0;
  std::string field_;     ///< Of the node.
  std::string part_;      ///< Of the field's value, or of a property.
  std::string property_;  ///< The name of the property being read.
  bool in_nodes_ = false;
  bool saw_nodes_ = false;

  std::optional<std::string> node_id_;
  std::optional<std::string> parent_id_;
  std::vector<std::string> child_ids_;
  bool ignored_ = false;
  std::string role_;
  bool has_internal_role_ = false;
  std::string name_;
  bool has_value_ = false;
  bool has_url_ = false;
  bool property_is_url_ = false;
  bool property_has_text_ = false;
  std::optional<std::string> error_;
};

}  // namespace quovix
