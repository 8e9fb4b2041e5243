#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "accessibility/ax_node.h"
#include "base/json_fwd.h"
#include "base/result.h"
#include "request/geometry.h"

namespace quovix {

using Attributes = std::vector<std::pair<std::string, std::string>>;

/// The value of the first attribute called `name`.
std::optional<std::string> find_attribute(const Attributes& attributes, std::string_view name);

struct DomNodeInfo {
  BackendNodeId backend_node_id = 0;
  std::string tag_name;  ///< Lower case.
  Attributes attributes;
  bool clickable = false;
  std::optional<CssBoundingBox> bounds;  ///< Within its document; absent when it takes no room.
  std::vector<size_t> children;          ///< Positions in `DomSnapshot::nodes`.
  /// Within the main document, as far as the frames around it let it show.
  std::optional<CssBoundingBox> page_bounds;

  std::optional<std::string> attribute(std::string_view name) const {
    return find_attribute(attributes, name);
  }
};

/// The DOM and layout of a page and of the frames that share its process.
class DomSnapshot {
 public:
  /// The parameters of `DOMSnapshot.captureSnapshot`.
  static Json capture_parameters();

  /// Reads that call's result. An index that leads nowhere is skipped.
  static Result<DomSnapshot> parse(const Json& result);

  /// Document by document, each in document order.
  const std::vector<DomNodeInfo>& nodes() const { return nodes_; }

  const DomNodeInfo* find(std::optional<BackendNodeId> id) const;

  /// The positions of everything below `node`: the children of a node stand together, and those
  /// of its last child come before those of its first.
  std::vector<size_t> descendants(const DomNodeInfo& node) const;

  /// Of the main document.
  CssCoordinate scroll_offset() const { return scroll_offset_; }

 private:
  std::vector<DomNodeInfo> nodes_;
  std::unordered_map<BackendNodeId, size_t> positions_;
  CssCoordinate scroll_offset_{};
};

}  // namespace quovix
