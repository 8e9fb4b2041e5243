#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "accessibility/ax_node.h"
#include "base/json_fwd.h"
#include "base/json_stream.h"
#include "base/result.h"
#include "request/geometry.h"

namespace quovix {

using Attributes = std::vector<std::pair<std::string, std::string>>;

/// The value of the first attribute called `name`.
std::optional<std::string> find_attribute(const Attributes& attributes, std::string_view name);

class DomSnapshot;

/// One node of a `DomSnapshot`. Its texts last as long as the snapshot.
struct DomNodeInfo {
  size_t position = 0;  ///< In the snapshot.
  BackendNodeId backend_node_id = 0;
  std::string_view tag_name;  ///< Lower case.
  bool clickable = false;
  std::optional<CssBoundingBox> bounds;  ///< Within its document; absent when it takes no room.
  /// Within the main document, as far as the frames around it let it show.
  std::optional<CssBoundingBox> page_bounds;
  const DomSnapshot* snapshot = nullptr;

  /// The value of its first attribute called `name`.
  std::optional<std::string> attribute(std::string_view name) const;
};

/// The DOM and layout of a page and of the frames that share its process. Its nodes are held in a
/// few bytes each beside one table of texts, so that a large page's costs about as much as its
/// text.
class DomSnapshot {
 public:
  /// The parameters of `DOMSnapshot.captureSnapshot`.
  static Json capture_parameters();

  /// Document by document, each in document order.
  size_t size() const { return nodes_.size(); }
  DomNodeInfo node(size_t position) const;

  std::optional<DomNodeInfo> find(std::optional<BackendNodeId> id) const;

  /// The positions of everything below `node`: the children of a node stand together, and those
  /// of its last child come before those of its first.
  std::vector<size_t> descendants(const DomNodeInfo& node) const;

  /// Of the main document.
  CssCoordinate scroll_offset() const { return scroll_offset_; }

 private:
  friend class DomSnapshotReader;
  friend struct DomNodeInfo;

  /// In 32 bytes, since a large page has hundreds of thousands.
  struct Node {
    BackendNodeId backend_node_id = 0;
    CssBoundingBox bounds{};
    uint32_t attributes_at = 0;  ///< Its attributes run up to the next node's.
    uint32_t tag : 30 = 0;       ///< In `tags_`.
    bool clickable : 1 = false;
    bool has_bounds : 1 = false;
  };
  static_assert(sizeof(Node) == 32);
  static constexpr size_t kMaxTags = size_t{1} << 30;
  /// A text within `texts_`.
  struct Text {
    uint32_t at = 0;
    uint32_t size = 0;
  };

  std::string_view text(Text text) const { return {texts_.data() + text.at, text.size}; }
  std::optional<CssBoundingBox> page_bounds(size_t position) const;
  std::span<const uint32_t> children(size_t position) const {
    return std::span(children_).subspan(child_starts_[position],
                                        child_starts_[position + 1] - child_starts_[position]);
  }

  std::vector<Node> nodes_;
  /// A node of the main document shows where its box is, so only those of frames have a page box
  /// of their own: these, by position, for each that shows.
  size_t main_size_ = 0;
  std::vector<std::pair<uint32_t, CssBoundingBox>> framed_page_bounds_;
  std::vector<std::pair<Text, Text>> attributes_;  ///< Names and values, node by node.
  std::vector<Text> tags_;
  std::string texts_;
  // Positions take four bytes, since a reply is far shorter than four billion nodes.
  std::vector<uint32_t> child_starts_;  ///< Of each node's children in `children_`, and the end.
  std::vector<uint32_t> children_;
  std::vector<uint32_t> by_id_;  ///< Positions, in the order of their ids, and then their own.
  CssCoordinate scroll_offset_{};
};

/// Reads the result of `DOMSnapshot.captureSnapshot` into a `DomSnapshot` as it arrives. A node
/// is made as its id comes, and takes its box as the box comes after the node and its place in the
/// layout. Until the table of texts has come, which is last, it keeps the other indices of each
/// document.
class DomSnapshotReader final : public JsonEvents {
 public:
  /// The snapshot, or why the result could not be read. An index that leads nowhere is skipped.
  Result<DomSnapshot> take() &&;

  void begin_object() override;
  void key(std::string_view name) override;
  void end_object() override;
  void begin_array() override;
  void end_array() override;
  void scalar(const JsonScalar& value) override;

 private:
  /// How many objects and arrays are open at each part of the result.
  enum Depth : size_t {
    kResult = 1,     ///< In the result, which holds "documents" and "strings".
    kDocuments = 2,  ///< In the list of documents, or that of strings.
    kDocument = 3,   ///< In a document, which holds "nodes", "layout" and its scroll offset.
    kTable = 4,      ///< In "nodes" or "layout", whose members are columns.
    kColumn = 5,     ///< In a column: a list, or the object of a sparse one.
    kCell = 6,       ///< In a list within a column, such as a node's attributes or a box.
  };

  /// An index as given; one that is missing or no number reaches nothing. Four bytes hold any
  /// that reaches something, since no list of a reply has billions of entries.
  using Index = int32_t;
  static constexpr Index kNowhere = INT32_MIN;

  struct Document {
    size_t first = 0;  ///< The position of its first node.
    size_t count = 0;  ///< Of its nodes.
    std::vector<Index> names;
    std::vector<Index> parents;
    std::vector<Index> attributes;  ///< Of every node in turn.
    std::vector<uint32_t> attribute_starts;
    std::vector<Index> clickable;
    std::vector<Index> frame_owners;
    std::vector<Index> frame_documents;
    std::vector<Index> laid_out;
    size_t boxes_seen = 0;
    /// The first box that came before its node or its place in the layout. It and every box after
    /// it are kept until the end, so that they are given in their order.
    std::optional<size_t> held_from;
    /// Those from `held_from` on; absent for one that is not 4 numbers, or that takes no room.
    std::vector<std::optional<CssBoundingBox>> boxes;
    std::array<double, 2> scroll{};
  };

  std::string_view key_at(Depth depth) const { return place_.key_at(depth); }
  bool in_array(Depth depth) const { return place_.in_array(depth); }
  /// The document being read, if the value at the current depth lies in one.
  Document* document();
  /// Whether the value at the current depth lies in the list `name` of the document's `table`.
  bool in_column(std::string_view table, std::string_view name);
  /// The list of indices that a value at the current depth belongs to, if it is one that is read.
  std::vector<Index>* column();
  void begin(bool is_array);
  /// Notes which strings the documents read so far name. Only those are kept.
  void mark_wanted_strings();
  void start_attributes();
  void add_box(std::optional<CssBoundingBox> box);
  void refuse(std::string_view why);

  JsonPlace<kCell> place_;
  std::vector<Document> documents_;
  std::vector<DomSnapshot::Node> nodes_;
  bool saw_documents_ = false;
  bool saw_strings_ = false;
  std::string texts_;
  std::vector<std::optional<DomSnapshot::Text>> strings_;  ///< Absent for one that is no string.
  /// Which strings a tag or an attribute names, once the documents have come: the rest, such as
  /// the texts of text nodes, are never read, and are not kept.
  std::optional<std::vector<bool>> wanted_;
  std::vector<double> box_;
  bool box_is_numbers_ = true;
  std::optional<std::string> error_;
};

}  // namespace quovix
