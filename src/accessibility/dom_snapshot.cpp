#include "accessibility/dom_snapshot.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <span>

#include "base/json.h"
#include "base/number.h"
#include "base/text.h"

namespace quovix {
namespace {

/// Chromium's string index for the empty text, as in a bare `download` attribute.
constexpr int64_t kEmptyString = -1;

int32_t to_pixels(const Json& number) {
  return saturate_cast<int32_t>(std::round(as_number(number).value_or(0)));
}

/// Null when `position` is out of range.
const Json& entry(const Json& list, size_t position) {
  static const Json kNull;
  return position < list.size() ? list.at(position) : kNull;
}

/// A missing or negative index becomes one that no list reaches.
size_t position_of(const Json& index) {
  return static_cast<size_t>(index.is_null() ? -1 : index.get<int64_t>());
}

std::optional<std::string> string_at(const Json& strings, const Json& index) {
  if (index == kEmptyString) return "";
  return as_string(entry(strings, position_of(index)));
}

Attributes read_attributes(const Json& indices, const Json& strings) {
  Attributes attributes;
  for (size_t i = 0; i + 1 < indices.size(); i += 2) {
    auto name = string_at(strings, indices.at(i));
    auto value = string_at(strings, indices.at(i + 1));
    if (name && value) attributes.emplace_back(std::move(*name), std::move(*value));
  }
  return attributes;
}

void read_layout(const Json& layout, std::span<DomNodeInfo> nodes) {
  const Json& owners = member(layout, "nodeIndex");
  for (size_t i = 0; i < owners.size(); ++i) {
    const size_t owner = position_of(owners.at(i));
    const Json& box = entry(member(layout, "bounds"), i);
    if (owner >= nodes.size() || box.size() < 4 || box.at(2) <= 0 || box.at(3) <= 0) continue;
    nodes[owner].bounds = {to_pixels(box[0]), to_pixels(box[1]), to_pixels(box[2]),
                           to_pixels(box[3])};
  }
}

/// Gives the nodes that it added.
std::span<DomNodeInfo> append_document(const Json& document, const Json& strings,
                                       std::vector<DomNodeInfo>& all) {
  const Json& tree = document.at("nodes");
  const Json& ids = member(tree, "backendNodeId");
  const size_t first = all.size();
  all.resize(first + ids.size());
  const auto nodes = std::span(all).subspan(first);

  for (size_t i = 0; i < nodes.size(); ++i) {
    nodes[i].backend_node_id = ids.at(i).get<BackendNodeId>();
    nodes[i].tag_name =
        to_lower(string_at(strings, entry(member(tree, "nodeName"), i)).value_or(""));
    nodes[i].attributes = read_attributes(entry(member(tree, "attributes"), i), strings);
    // A parent always comes first; insisting on that rules out cycles.
    if (const size_t parent = position_of(entry(member(tree, "parentIndex"), i)); parent < i)
      nodes[parent].children.push_back(first + i);
  }
  for (const Json& index : member(tree, {"isClickable", "index"}))
    if (position_of(index) < nodes.size()) nodes[position_of(index)].clickable = true;
  read_layout(member(document, "layout"), nodes);
  return nodes;
}

CssCoordinate scroll_offset_of(const Json& document) {
  return {to_pixels(member(document, "scrollOffsetX")),
          to_pixels(member(document, "scrollOffsetY"))};
}

/// Where a frame lies within the main document. Its border is disregarded.
struct FramePlace {
  CssCoordinate corner;
  CssBoundingBox visible;
};

using FramePlaces = std::map<size_t, FramePlace>;  ///< By the position of the frame's document.

std::optional<CssBoundingBox> intersection(const CssBoundingBox& a, const CssBoundingBox& b) {
  const int32_t x = std::max(a.x, b.x);
  const int32_t y = std::max(a.y, b.y);
  const int32_t width = std::min(a.x + a.width, b.x + b.width) - x;
  const int32_t height = std::min(a.y + a.height, b.y + b.height) - y;
  if (width <= 0 || height <= 0) return std::nullopt;
  return CssBoundingBox{x, y, width, height};
}

/// Sets the `page_bounds` of a document's nodes, and adds the frames among them to `places`.
/// `frame` is null for the main document.
void place_on_page(const Json& document, const FramePlace* frame, std::span<DomNodeInfo> nodes,
                   FramePlaces& places) {
  const CssCoordinate scroll = scroll_offset_of(document);
  const auto moved = [&](CssBoundingBox box) {
    if (frame == nullptr) return box;
    box.x += frame->corner.x - scroll.x;
    box.y += frame->corner.y - scroll.y;
    return box;
  };
  for (DomNodeInfo& node : nodes) {
    node.page_bounds = node.bounds;
    if (node.bounds && frame != nullptr)
      node.page_bounds = intersection(moved(*node.bounds), frame->visible);
  }

  const Json& owners = member(document, {"nodes", "contentDocumentIndex", "index"});
  const Json& contents = member(document, {"nodes", "contentDocumentIndex", "value"});
  for (size_t i = 0; i < owners.size(); ++i) {
    const size_t owner = position_of(owners.at(i));
    if (owner >= nodes.size() || !nodes[owner].page_bounds) continue;
    const CssBoundingBox box = moved(*nodes[owner].bounds);
    places.emplace(position_of(entry(contents, i)),
                   FramePlace{{box.x, box.y}, *nodes[owner].page_bounds});
  }
}

}  // namespace

std::optional<std::string> find_attribute(const Attributes& attributes, std::string_view name) {
  const auto found = std::ranges::find(attributes, name, &Attributes::value_type::first);
  return found == attributes.end() ? std::nullopt : std::optional(found->second);
}

Json DomSnapshot::capture_parameters() {
  return {{"computedStyles", Json::array()},
          {"includeBlendedBackgroundColors", false},
          {"includeDOMRects", true},
          {"includePaintOrder", false},
          {"includeTextColorOpacities", false}};
}

Result<DomSnapshot> DomSnapshot::parse(const Json& result) try {
  DomSnapshot snapshot;
  const Json& documents = result.at("documents");
  FramePlaces places;
  for (size_t i = 0; i < documents.size(); ++i) {
    const Json& document = documents.at(i);
    const auto nodes = append_document(document, result.at("strings"), snapshot.nodes_);
    if (i == 0) {
      place_on_page(document, nullptr, nodes, places);
    } else if (places.contains(i)) {
      place_on_page(document, &places.at(i), nodes, places);
    }
  }
  for (size_t i = 0; i < snapshot.nodes_.size(); ++i)
    snapshot.positions_[snapshot.nodes_[i].backend_node_id] = i;
  snapshot.scroll_offset_ = scroll_offset_of(entry(documents, 0));
  return snapshot;
} catch (const Json::exception& error) {
  return fail("Failed to parse DOM snapshot response: {}", error.what());
}

const DomNodeInfo* DomSnapshot::find(std::optional<BackendNodeId> id) const {
  const auto found = id ? positions_.find(*id) : positions_.end();
  return found == positions_.end() ? nullptr : &nodes_[found->second];
}

std::vector<size_t> DomSnapshot::descendants(const DomNodeInfo& node) const {
  std::vector<size_t> found = node.children;
  std::vector<size_t> pending = node.children;
  while (!pending.empty()) {
    const auto& children = nodes_[pending.back()].children;
    pending.pop_back();
    found.insert(found.end(), children.begin(), children.end());
    pending.insert(pending.end(), children.begin(), children.end());
  }
  return found;
}

}  // namespace quovix
