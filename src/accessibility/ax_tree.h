#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "accessibility/ax_node.h"
#include "base/json_stream.h"
#include "base/result.h"

namespace quovix {

/// The accessibility tree of a document, as every output needs it. Of each node it keeps only
/// what those depend on, in a few bytes beside its texts, so that the tree of a large page costs
/// about as much as the page's text. Ids become numbers: those of Chromium's that are numbers not
/// below zero keep their value, and any other gets one above them all.
class AxTree {
 public:
  AxTree() = default;

  size_t size() const { return nodes_.size(); }

  /// The facts of the node at `position`. Its texts last as long as the tree.
  AXNode node(size_t position) const;

  /// The shape of the tree; it lasts as long as the tree.
  AxForest shape() const;

  /// The id of the node's parent, as the node gives it.
  std::optional<uint64_t> parent_id(size_t position) const {
    const Node& node = nodes_[position];
    return node.has_parent ? std::optional(node.parent) : std::nullopt;
  }
  uint64_t id(size_t position) const { return nodes_[position].id; }

  /// Hangs the tree of an iframe's document under the node at `iframe`. Its ids are given new
  /// numbers, because each document numbers its own nodes. A tree too large to join is dropped.
  void graft(size_t iframe, const AxTree& frame);

 private:
  friend class AxTreeReader;

  /// A text within `texts_`.
  struct Text {
    uint32_t at = 0;
    uint32_t size = 0;
  };
  /// `std::optional<bool>` in two bits.
  enum class Flag : uint8_t { Absent, False, True };

  /// What few nodes have.
  struct Details {
    Text value, url, checked;
    int64_t level = 0;
    bool has_value : 1 = false;
    bool has_url : 1 = false;
    bool has_checked : 1 = false;
    bool has_level : 1 = false;
    Flag expanded : 2 = Flag::Absent;
    Flag selected : 2 = Flag::Absent;
    Flag disabled : 2 = Flag::Absent;
    Flag required : 2 = Flag::Absent;
  };
  static constexpr uint32_t kNoDetails = UINT32_MAX;

  struct Node {
    uint64_t id = 0;
    uint64_t parent = 0;
    BackendNodeId backend_dom_node_id = 0;
    Text name;
    uint32_t children_at = 0;  ///< In `child_ids_`.
    uint32_t child_count = 0;
    uint32_t details = kNoDetails;  ///< In `details_`.
    uint16_t role = 0;              ///< In `roles_`.
    bool has_parent : 1 = false;
    bool has_backend_dom_node_id : 1 = false;
    bool ignored : 1 = false;
    bool has_internal_role : 1 = false;
    bool has_name : 1 = false;
  };

  std::string_view text(Text text) const { return {texts_.data() + text.at, text.size}; }
  Text keep(std::string_view text);
  uint64_t key_of(std::string_view id);
  /// Fails when there are more roles than a node can tell apart.
  std::optional<uint16_t> role_number(std::string_view role);

  std::deque<Node> nodes_;  ///< Not a vector, which would need twice its size to grow.
  std::vector<Details> details_;
  std::string texts_;
  std::vector<std::string> roles_;
  std::map<std::string, uint16_t, std::less<>> role_numbers_;
  std::vector<uint64_t> child_ids_;
  /// Ids that are not whole numbers, as Chromium's always are, get numbers of their own.
  std::unordered_map<std::string, uint64_t> other_ids_;
  uint64_t next_other_id_ = kFirstOtherId;

  /// Keys: a number that is not negative keeps its value; one that is, -1 down to `-kMaxNegative`,
  /// counts up from `kFirstNegativeId`; any other id counts up from `kFirstOtherId`, which could
  /// reach the negatives' only after more nodes than memory holds.
  static constexpr uint64_t kFirstOtherId = uint64_t{1} << 63;
  static constexpr uint64_t kFirstNegativeId = uint64_t{3} << 62;
  static constexpr uint64_t kMaxNegative = uint64_t{1} << 62;
};

/// Reads the result of `Accessibility.getFullAXTree` into an `AxTree` as it arrives.
class AxTreeReader final : public JsonEvents {
 public:
  /// The tree, or why the result could not be read.
  Result<AxTree> take() &&;

  void begin_object() override;
  void key(std::string_view name) override;
  void end_object() override;
  void begin_array() override;
  void end_array() override;
  void scalar(const JsonScalar& value) override;

 private:
  /// How many objects and arrays are open at each part of the result.
  enum Depth : size_t {
    kResult = 1,         ///< In the result, which holds "nodes".
    kNodes = 2,          ///< In the list of nodes.
    kNode = 3,           ///< In a node, whose members are its fields.
    kField = 4,          ///< In a field's value, such as `{"type": …, "value": …}` or "childIds".
    kProperty = 5,       ///< In one of the "properties": `{"name": …, "value": …}`.
    kPropertyValue = 6,  ///< In a property's typed value.
  };

  /// The value of a typed value's "value", kept until its property is known.
  struct Content {
    enum class Kind : uint8_t { Absent, Null, Boolean, Integer, String, Other } kind = Kind::Absent;
    bool boolean = false;
    int64_t integer = 0;
    std::string string;
  };

  bool in_nodes() const { return place_.depth() >= kNodes && is_nodes_; }
  /// The key under which the value at `depth` lies, when it lies in an object.
  std::string_view key_at(Depth depth) const { return place_.key_at(depth); }
  bool in_array(Depth depth) const { return place_.in_array(depth); }
  void begin(bool is_array);
  void end_property();
  void end_node();
  void refuse(std::string_view why);

  AxTree tree_;
  JsonPlace<kPropertyValue> place_;
  bool is_nodes_ = false;
  bool saw_nodes_ = false;

  AxTree::Node node_;
  AxTree::Details details_;
  std::optional<std::string> node_id_;
  std::optional<std::string> parent_id_;
  size_t children_at_ = 0;  ///< Where the node's children begin in the tree's list.
  std::string role_;
  std::optional<std::string> name_;
  std::optional<std::string> value_;
  std::optional<std::string> url_;
  std::optional<std::string> checked_;
  std::optional<std::string> property_name_;
  Content property_value_;
  std::optional<std::string> error_;
};

}  // namespace quovix
