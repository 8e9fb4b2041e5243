/*
 * Reads a DOM snapshot, which arrives as JSON events, into flat lists that answer for a node's
 * tag, attributes, descendants and box. The reader appends nodes and each document's columns of
 * indices as they come, and puts a box straight on its node when the order of the reply allows.
 * `take` then resolves the indices to texts, places the frames on the page and builds the lists of
 * children and the index by id, freeing the columns on its way. Nodes of all documents share one
 * list, so node i of a document lies at `first + i`.
 */
#include "accessibility/dom_snapshot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <span>

#include "base/json.h"
#include "base/number.h"
#include "base/text.h"

namespace quovix {
namespace {

/// Gives back what `list` holds; assigning `{}` would only empty it and keep its room.
template <class T>
void let_go(std::vector<T>& list) {
  std::vector<T>().swap(list);
}

/// Chromium's string index for the empty text, as in a bare `download` attribute.
constexpr int64_t kEmptyString = -1;

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int32_t to_pixels(double number) { return saturate_cast<int32_t>(std::round(number)); }

/// A number as an index, which it truncates like a cast; nothing for another value.
std::optional<int64_t> index_of(const JsonScalar& value) {
  if (const auto* integer = std::get_if<int64_t>(&value)) return *integer;
  if (const auto* flag = std::get_if<bool>(&value)) return *flag ? 1 : 0;
  const auto* real = std::get_if<double>(&value);
  constexpr double kLimit = 9.2e18;
  // Casting a double beyond the range of `int64_t` is undefined, and the limit lies just below
  // 2^63. The comparison is negated so that NaN, which compares false, is refused as well. A real
  // of -1.7 gives -1.
  if (real == nullptr || !(std::abs(*real) < kLimit)) return std::nullopt;
  return static_cast<int64_t>(*real);
}

/// An index in four bytes; one beyond them reaches nothing, as it would in any list of a reply.
int32_t narrowed(std::optional<int64_t> index, int32_t nowhere) {
  // `nowhere` is also the lower bound. If it were -2, an index of -1 would stay as it is, so that
  // the empty text can still be told, while -7 would become -2.
  if (!index || *index <= nowhere || *index > std::numeric_limits<int32_t>::max()) return nowhere;
  return static_cast<int32_t>(*index);
}

std::optional<double> number_of(const JsonScalar& value) {
  if (const auto* integer = std::get_if<int64_t>(&value)) return static_cast<double>(*integer);
  if (const auto* real = std::get_if<double>(&value)) return *real;
  return std::nullopt;
}

/// Where a frame lies within the main document. Its border is disregarded.
struct FramePlace {
  // The corner is that of the iframe's whole box and may lie outside `visible`, which is the part
  // left after the frames around it cut it off. Content is placed from the corner and clipped to
  // the visible part.
  CssCoordinate corner;
  CssBoundingBox visible;
};

using FramePlaces = std::map<size_t, FramePlace>;  ///< By the position of the frame's document.

/// `start + offset`, within the range of a coordinate.
int32_t shifted(int32_t start, int64_t offset) {
  // The sum is taken in 64 bits because two far coordinates would overflow 32, and it is small
  // enough for a double to hold exactly.
  return saturate_cast<int32_t>(static_cast<double>(int64_t{start} + offset));
}

std::optional<CssBoundingBox> intersection(const CssBoundingBox& a, const CssBoundingBox& b) {
  // A page's boxes may reach the end of the coordinates, where their sums would overflow.
  const auto end = [](int32_t start, int32_t size) { return int64_t{start} + size; };
  const int32_t x = std::max(a.x, b.x);
  const int32_t y = std::max(a.y, b.y);
  const int64_t width = std::min(end(a.x, a.width), end(b.x, b.width)) - x;
  const int64_t height = std::min(end(a.y, a.height), end(b.y, b.height)) - y;
  // Boxes that only touch share nothing: one from 0 to 10 and one from 10 to 15 give a width of 0.
  // Spans of 0 to 100 and 80 to 130 give 80 with a width of 20.
  if (width <= 0 || height <= 0) return std::nullopt;
  // Neither is larger than the other box's own.
  return CssBoundingBox{x, y, static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

/// A position that `index` gives within a list of `size`.
std::optional<size_t> within(int64_t index, size_t size) {
  if (index < 0 || static_cast<uint64_t>(index) >= size) return std::nullopt;
  return static_cast<size_t>(index);
}

}  // namespace

std::optional<std::string> find_attribute(const Attributes& attributes, std::string_view name) {
  // Names are compared as they stand, letter case included, and the first of equal ones wins.
  const auto found = std::ranges::find(attributes, name, &Attributes::value_type::first);
  return found == attributes.end() ? std::nullopt : std::optional(found->second);
}

std::optional<std::string> DomNodeInfo::attribute(std::string_view name) const {
  // A node stores only where its attributes begin; they end where the next node's begin. That
  // holds because `take` fills the list in the order of the nodes and gives a start to those
  // without attributes too: with starts 0, 2 and 2, the second node has none.
  const auto& nodes = snapshot->nodes_;
  const size_t end = position + 1 < nodes.size() ? nodes[position + 1].attributes_at
                                                 : snapshot->attributes_.size();
  const auto attributes =
      std::span(snapshot->attributes_)
          .subspan(nodes[position].attributes_at, end - nodes[position].attributes_at);
  for (const auto& [key, value] : attributes)
    if (snapshot->text(key) == name) return std::string(snapshot->text(value));
  return std::nullopt;
}

Json DomSnapshot::capture_parameters() {
  // Styles, colours and paint order are not asked for because the reader takes nothing from them.
  return {{"computedStyles", Json::array()},
          {"includeBlendedBackgroundColors", false},
          {"includeDOMRects", true},
          {"includePaintOrder", false},
          {"includeTextColorOpacities", false}};
}

DomNodeInfo DomSnapshot::node(size_t position) const {
  const Node& node = nodes_[position];
  DomNodeInfo info{.position = position,
                   .backend_node_id = node.backend_node_id,
                   .tag_name = text(tags_[node.tag]),
                   .clickable = node.clickable,
                   .snapshot = this};
  // `bounds` is the box as the node's own document gives it, `page_bounds` the box on the main
  // page. A node in a frame that is not shown can have the first without the second.
  if (node.has_bounds) info.bounds = node.bounds;
  info.page_bounds = page_bounds(position);
  return info;
}

std::optional<CssBoundingBox> DomSnapshot::page_bounds(size_t position) const {
  // The main document's nodes come first and their boxes already are in the page's coordinates, so
  // they are not stored a second time.
  if (position < main_size_) {
    const Node& node = nodes_[position];
    return node.has_bounds ? std::optional(node.bounds) : std::nullopt;
  }
  // The binary search needs the entries in order of position, which `take` ensures by adding them
  // document by document and node by node.
  const auto found = std::ranges::lower_bound(framed_page_bounds_, position, {},
                                              [](const auto& entry) { return entry.first; });
  if (found == framed_page_bounds_.end() || found->first != position) return std::nullopt;
  return found->second;
}

std::optional<DomNodeInfo> DomSnapshot::find(std::optional<BackendNodeId> id) const {
  if (!id) return std::nullopt;
  const auto id_at = [&](uint32_t position) { return nodes_[position].backend_node_id; };
  // Of several nodes with one id this picks the one at the highest position: among the ids 5, 7, 7
  // and 9, a search for 7 stops at the 9 and steps back to the second 7. The test for the
  // beginning guards that step when each id is larger than the one sought.
  const auto after = std::ranges::upper_bound(by_id_, *id, {}, id_at);
  if (after == by_id_.begin() || id_at(*(after - 1)) != *id) return std::nullopt;
  return node(*(after - 1));
}

std::vector<size_t> DomSnapshot::descendants(const DomNodeInfo& node) const {
  const auto own = children(node.position);
  std::vector<size_t> found(own.begin(), own.end());
  // The order is not that of the document: if A holds B and C, B holds D and C holds E, the result
  // is B, C, E, D. The node itself is not included. The walk ends because `take` accepts only
  // parents that come before their children.
  std::vector<size_t> pending = found;
  while (!pending.empty()) {
    const auto below = children(pending.back());
    pending.pop_back();
    found.insert(found.end(), below.begin(), below.end());
    pending.insert(pending.end(), below.begin(), below.end());
  }
  return found;
}

Result<DomSnapshot> DomSnapshotReader::take() && {
  if (error_) return fail("Failed to parse DOM snapshot response: {}", *error_);
  if (!saw_documents_ || !saw_strings_)
    return fail("Failed to parse DOM snapshot response: it has no documents or no strings");
  using Text = DomSnapshot::Text;
  DomSnapshot snapshot;
  snapshot.texts_ = std::move(texts_);
  // Three cases: -1 is the empty text, an index outside the list gives nothing, and so does an
  // entry that was not a string.
  const auto string_at = [&](int64_t index) -> std::optional<Text> {
    if (index == kEmptyString) return Text{};
    const auto position = within(index, strings_.size());
    return position ? strings_[*position] : std::nullopt;
  };
  std::map<std::string, uint32_t, std::less<>> tag_numbers;
  const auto tag_of = [&](std::optional<Text> name) {
    const std::string tag = to_lower(name ? snapshot.text(*name) : "");
    // The number handed out must equal the tag's place in `tags_`, so both grow together. Each
    // distinct lower-case name is stored once, after the other texts, and a node whose name can't
    // be resolved shares the tag of the empty text.
    const auto [found, added] = tag_numbers.try_emplace(tag, snapshot.tags_.size());
    if (added) {
      snapshot.tags_.push_back(
          {static_cast<uint32_t>(snapshot.texts_.size()), static_cast<uint32_t>(tag.size())});
      snapshot.texts_ += tag;
    }
    return found->second;
  };

  // Positions are held in 32 bits from here on, among the parents, the children and the index by
  // id.
  if (nodes_.size() >= std::numeric_limits<uint32_t>::max())
    return fail("Failed to parse DOM snapshot response: it is too large");
  size_t attribute_indices = 0;
  for (const Document& document : documents_) attribute_indices += document.attributes.size();
  snapshot.nodes_ = std::move(nodes_);
  // The indices alternate between name and value, so there are at most half as many attributes.
  snapshot.attributes_.reserve(attribute_indices / 2);
  std::vector<uint32_t> parents;  ///< Of each node; itself for none.
  parents.reserve(snapshot.nodes_.size());
  FramePlaces places;
  for (size_t number = 0; number < documents_.size(); ++number) {
    Document& document = documents_[number];
    const size_t first = document.first;
    const size_t count = document.count;
    const auto entry = [](const std::vector<Index>& list, size_t position) {
      return position < list.size() ? list[position] : kNowhere;
    };
    for (size_t i = 0; i < count; ++i) {
      DomSnapshot::Node& node = snapshot.nodes_[first + i];
      node.tag = tag_of(string_at(entry(document.names, i)));
      if (snapshot.tags_.size() > DomSnapshot::kMaxTags)
        return fail("Failed to parse DOM snapshot response: it has too many kinds of element");
      // Set for nodes without attributes as well, since the node before reads it as the end of its
      // own.
      node.attributes_at = static_cast<uint32_t>(snapshot.attributes_.size());
      if (i < document.attribute_starts.size()) {
        const size_t begin = document.attribute_starts[i];
        const size_t end = i + 1 < document.attribute_starts.size()
                               ? document.attribute_starts[i + 1]
                               : document.attributes.size();
        // With starts 0, 4 and 4 and six indices, the first node has two pairs, the second none
        // and the third one. An index left without a partner is passed over, and a pair is dropped
        // when either half can't be resolved.
        for (size_t at = begin; at + 1 < end; at += 2) {
          const auto name = string_at(document.attributes[at]);
          const auto value = string_at(document.attributes[at + 1]);
          if (name && value) snapshot.attributes_.emplace_back(*name, *value);
        }
      }
      // A parent always comes first; insisting on that rules out cycles.
      const auto parent = within(entry(document.parents, i), i);
      // Kept as a position among all nodes: in a document that begins at 100, parent 2 becomes
      // 102. A node without a usable parent points to itself, which the counting of children below
      // reads as a root.
      parents.push_back(static_cast<uint32_t>(parent ? first + *parent : first + i));
    }
    const auto nodes = std::span(snapshot.nodes_).subspan(first, count);
    for (const Index index : document.clickable)
      if (const auto position = within(index, count)) nodes[*position].clickable = true;
    // Boxes before `held_from` are already on their nodes. If it is 4, `boxes[0]` belongs to
    // `laid_out[4]`, `boxes[1]` to `laid_out[5]` and so on. If no box was held, the list is empty
    // and the loop sets nothing.
    const size_t held_from = document.held_from.value_or(document.boxes_seen);
    for (size_t i = held_from; i < document.laid_out.size(); ++i) {
      const auto owner = within(document.laid_out[i], count);
      const size_t held = i - held_from;
      const auto& box = held < document.boxes.size() ? document.boxes[held] : std::nullopt;
      if (!owner || !box) continue;
      nodes[*owner].has_bounds = true;
      nodes[*owner].bounds = *box;
    }
    // What is left of the document to read is small; the rest makes room for what follows.
    let_go(document.names);
    let_go(document.parents);
    let_go(document.attributes);
    let_go(document.attribute_starts);
    let_go(document.clickable);
    let_go(document.laid_out);
    let_go(document.boxes);

    // Sets where the document's nodes show on the page, and adds its frames to `places`.
    if (number == 0) snapshot.main_size_ = count;
    const auto found = places.find(number);
    // A document that no visible iframe has claimed by now gets no boxes on the page, and neither
    // do the frames inside it. Places are entered as the documents are walked, so the one holding
    // the iframe must come before the iframe's own.
    if (number > 0 && found == places.end()) continue;
    const FramePlace* frame = number == 0 ? nullptr : &found->second;
    const CssCoordinate scroll{to_pixels(document.scroll[0]), to_pixels(document.scroll[1])};
    const auto moved = [&](CssBoundingBox box) {
      if (frame == nullptr) return box;
      // With the frame's corner at 100 and its content scrolled by 30, a box at 50 lands at 120.
      box.x = shifted(box.x, int64_t{frame->corner.x} - scroll.x);
      box.y = shifted(box.y, int64_t{frame->corner.y} - scroll.y);
      return box;
    };
    if (frame != nullptr) {
      // This must be finished before the frames below are looked at, because `page_bounds` finds
      // the owners of nested frames among these entries.
      for (size_t i = 0; i < count; ++i) {
        if (!nodes[i].has_bounds) continue;
        if (const auto shown = intersection(moved(nodes[i].bounds), frame->visible))
          snapshot.framed_page_bounds_.emplace_back(static_cast<uint32_t>(first + i), *shown);
      }
    }
    for (size_t i = 0; i < document.frame_owners.size(); ++i) {
      const auto owner = within(document.frame_owners[i], count);
      if (!owner) continue;
      // An iframe with no visible part is not entered, which hides its whole document.
      const auto visible = snapshot.page_bounds(first + *owner);
      if (!visible) continue;
      const CssBoundingBox box = moved(nodes[*owner].bounds);
      const Index content = entry(document.frame_documents, i);
      // A negative index goes under a key that no document's number reaches. `emplace` keeps the
      // first entry, so if two iframes name one document, the earlier one places it.
      places.emplace(
          content < 0 ? std::numeric_limits<size_t>::max() : static_cast<size_t>(content),
          FramePlace{{box.x, box.y}, *visible});
    }
  }
  if (!documents_.empty()) {
    const auto& scroll = documents_.front().scroll;
    snapshot.scroll_offset_ = {to_pixels(scroll[0]), to_pixels(scroll[1])};
  }

  // What the documents named is read; the children and the index take its place.
  let_go(strings_);
  wanted_.reset();

  // Children in the order of the nodes, held flat.
  const size_t size = snapshot.nodes_.size();
  // A counting sort: each count goes one slot too far, so that the running sum turns counts into
  // starts. If 0 is the root, 1 and 2 lie under 0 and 3 under 1, the starts become 0, 2, 3, 3, 3
  // and the children 1, 2, 3; those of node i run from start i to start i + 1.
  snapshot.child_starts_.assign(size + 1, 0);
  for (size_t i = 0; i < size; ++i)
    if (parents[i] != i) ++snapshot.child_starts_[parents[i] + 1];
  for (size_t i = 0; i < size; ++i) snapshot.child_starts_[i + 1] += snapshot.child_starts_[i];
  snapshot.children_.resize(snapshot.child_starts_[size]);
  // The next free slot of each node, in a copy because the starts themselves must stay. Going
  // through the nodes in order keeps siblings in order.
  std::vector<uint32_t> filled(snapshot.child_starts_.begin(), snapshot.child_starts_.end() - 1);
  for (size_t i = 0; i < size; ++i)
    if (parents[i] != i) snapshot.children_[filled[parents[i]]++] = static_cast<uint32_t>(i);
  let_go(parents);
  let_go(filled);

  snapshot.by_id_.resize(size);
  std::iota(snapshot.by_id_.begin(), snapshot.by_id_.end(), 0U);
  // The position breaks ties, so equal ids have a fixed order, on which the choice in `find`
  // depends.
  std::ranges::sort(snapshot.by_id_, {}, [&](uint32_t position) {
    return std::pair(snapshot.nodes_[position].backend_node_id, position);
  });
  return snapshot;
}

void DomSnapshotReader::begin_object() { begin(false); }

void DomSnapshotReader::begin_array() { begin(true); }

DomSnapshotReader::Document* DomSnapshotReader::document() {
  if (place_.depth() < kDocument || key_at(kResult) != "documents" || documents_.empty())
    return nullptr;
  // An entry of the list that is itself a list adds no `Document`, so without the second test its
  // contents would be credited to the document before it.
  if (!in_array(kDocuments) || in_array(kDocument)) return nullptr;
  return &documents_.back();
}

// Also true for anything deeper within the column, so callers check the depth themselves.
bool DomSnapshotReader::in_column(std::string_view table, std::string_view name) {
  return place_.depth() >= kColumn && document() && key_at(kDocument) == table &&
         key_at(kTable) == name && in_array(kColumn);
}

// Finds the list to which an index at the current place belongs, or null when nothing is to be
// kept from there.
std::vector<DomSnapshotReader::Index>* DomSnapshotReader::column() {
  if (place_.depth() == kColumn) {
    Document* document = this->document();
    if (in_column("nodes", "nodeName")) return &document->names;
    if (in_column("nodes", "parentIndex")) return &document->parents;
    if (in_column("nodes", "attributes")) return &document->attributes;
    if (in_column("layout", "nodeIndex")) return &document->laid_out;
  } else if (place_.depth() == kCell && in_array(kCell)) {
    Document* document = this->document();
    if (in_column("nodes", "attributes")) return &document->attributes;
    if (!document || in_array(kColumn) || key_at(kDocument) != "nodes") return nullptr;
    const std::string_view name = key_at(kTable);
    const std::string_view part = key_at(kColumn);
    if (name == "isClickable" && part == "index") return &document->clickable;
    if (name == "contentDocumentIndex" && part == "index") return &document->frame_owners;
    if (name == "contentDocumentIndex" && part == "value") return &document->frame_documents;
  }
  return nullptr;
}

// Runs before `place_` takes in the new container, so the depth is that of the place where it
// begins.
void DomSnapshotReader::begin(bool is_array) {
  if (place_.depth() == kResult) {
    saw_documents_ = saw_documents_ || (is_array && key_at(kResult) == "documents");
    saw_strings_ = saw_strings_ || (is_array && key_at(kResult) == "strings");
    // Only when the documents came first is it known which strings they name; otherwise `wanted_`
    // stays unset and all strings are kept.
    if (is_array && key_at(kResult) == "strings" && saw_documents_ && strings_.empty())
      mark_wanted_strings();
  } else if (place_.depth() == kDocuments && key_at(kResult) == "documents" &&
             in_array(kDocuments) && !is_array) {
    // By then the strings that the earlier documents did not name may have been dropped, and this
    // document might need one.
    if (wanted_) refuse("a document comes after the strings");
    documents_.push_back({.first = nodes_.size()});
  } else if (place_.depth() == kColumn && in_column("layout", "bounds")) {
    box_.clear();
    box_is_numbers_ = is_array;
  } else if (place_.depth() == kCell && in_column("layout", "bounds")) {
    // A list or object inside a box spoils the whole box, as it stands where a number belongs.
    box_is_numbers_ = false;
  } else if (place_.depth() == kColumn && in_column("nodes", "backendNodeId")) {
    refuse("a node has no backendNodeId");
  } else if (auto* list = column()) {
    // A list where an index belongs, which reaches nothing; or a node's list of attributes.
    if (place_.depth() == kColumn && list == &documents_.back().attributes) {
      start_attributes();
    } else {
      // The entry is kept as a placeholder, because a column is matched to its nodes by position
      // and leaving one out would shift all that follow.
      list->push_back(kNowhere);
    }
  }
  place_.begin(is_array);
}

void DomSnapshotReader::key(std::string_view name) { place_.key(name); }

// Shares the work of `end_array`, because an object in place of a box must be counted as a box
// too.
void DomSnapshotReader::end_object() { end_array(); }

void DomSnapshotReader::end_array() {
  place_.end();
  if (place_.depth() != kColumn || !in_column("layout", "bounds")) return;
  // A box needs four numbers and a positive width and height. One that fails is still passed on as
  // none, so that the count of boxes stays in step with `laid_out`.
  if (box_is_numbers_ && box_.size() >= 4 && box_[2] > 0 && box_[3] > 0) {
    add_box(CssBoundingBox{to_pixels(box_[0]), to_pixels(box_[1]), to_pixels(box_[2]),
                           to_pixels(box_[3])});
  } else {
    add_box(std::nullopt);
  }
}

void DomSnapshotReader::add_box(std::optional<CssBoundingBox> box) {
  Document& document = documents_.back();
  // Counts boxes that are none as well, since the number picks the node in `laid_out`.
  const size_t number = document.boxes_seen++;
  if (!document.held_from) {
    // Chromium sends a document's nodes before its layout, and a layout's places before its
    // boxes, so that a box can go straight to its node.
    const auto owner = number < document.laid_out.size()
                           ? within(document.laid_out[number], document.count)
                           : std::nullopt;
    // `within` tests against the nodes read so far, so the node written to exists. An owner
    // without a box needs nothing more than the count.
    if (owner) {
      if (box) {
        DomSnapshot::Node& node = nodes_[document.first + *owner];
        node.has_bounds = true;
        node.bounds = *box;
      }
      return;
    }
    // From the first box whose node can't be told, all later ones are held too. That keeps `boxes`
    // without gaps, so that `take` can pair them by adding this number.
    document.held_from = number;
  }
  document.boxes.push_back(box);
}

void DomSnapshotReader::scalar(const JsonScalar& value) {
  if (place_.depth() == kDocuments && key_at(kResult) == "strings" && in_array(kDocuments)) {
    const auto* text = std::get_if<std::string_view>(&value);
    const size_t index = strings_.size();
    if (text == nullptr) {
      // Each entry takes up its slot, even one that is no string or that no document names,
      // because the indices count all of them.
      strings_.emplace_back();
    } else if (wanted_ && (index >= wanted_->size() || !(*wanted_)[index])) {
      strings_.emplace_back(DomSnapshot::Text{});
    } else if (texts_.size() + text->size() > std::numeric_limits<uint32_t>::max()) {
      refuse("it is too large");
    } else {
      strings_.push_back(DomSnapshot::Text{static_cast<uint32_t>(texts_.size()),
                                           static_cast<uint32_t>(text->size())});
      texts_ += *text;
    }
    return;
  }
  Document* document = this->document();
  if (document == nullptr) return;
  if (place_.depth() == kDocument) {
    if (key_at(kDocument) == "scrollOffsetX") document->scroll[0] = number_of(value).value_or(0);
    if (key_at(kDocument) == "scrollOffsetY") document->scroll[1] = number_of(value).value_or(0);
  } else if (place_.depth() == kColumn && in_column("nodes", "backendNodeId")) {
    // This column is what creates the nodes; the others are matched to it by position. A node is
    // added even after a refusal, so the count stays in step.
    const auto id = index_of(value);
    if (!id) refuse("a node has no backendNodeId");
    nodes_.push_back({.backend_node_id = id.value_or(0)});
    ++document->count;
  } else if (place_.depth() == kColumn && in_column("layout", "bounds")) {
    add_box(std::nullopt);
  } else if (place_.depth() == kCell && in_column("layout", "bounds")) {
    const auto number = number_of(value);
    // One value that is no number rules out the box; the 0 only holds its place.
    box_is_numbers_ = box_is_numbers_ && number.has_value();
    box_.push_back(number.value_or(0));
  } else if (auto* list = column()) {
    if (place_.depth() == kColumn && list == &document->attributes) {
      start_attributes();  // of a node that has none
    } else {
      list->push_back(narrowed(index_of(value), kNowhere));
    }
  }
}

void DomSnapshotReader::mark_wanted_strings() {
  size_t count = 0;
  Index last = -1;
  for (const Document& document : documents_) {
    count += document.names.size() + document.attributes.size();
    for (const auto* indices : {&document.names, &document.attributes})
      for (const Index index : *indices) last = std::max(last, index);
  }
  // An index far beyond what the documents could name reaches nothing; one of those is not worth
  // a table of that size, so then every string is kept.
  if (last < 0 || static_cast<size_t>(last) > 64 * count) return;
  std::vector<bool> wanted(static_cast<size_t>(last) + 1);
  for (const Document& document : documents_) {
    for (const auto* indices : {&document.names, &document.attributes})
      for (const Index index : *indices)
        if (index >= 0) wanted[static_cast<size_t>(index)] = true;
  }
  wanted_ = std::move(wanted);
}

// Called once for each entry of the column, whether it is a list or not, so that the starts stay
// in step with the nodes. Two equal starts in a row mean that the first of the two nodes has no
// attributes.
void DomSnapshotReader::start_attributes() {
  Document& document = documents_.back();
  document.attribute_starts.push_back(static_cast<uint32_t>(document.attributes.size()));
}

void DomSnapshotReader::refuse(std::string_view why) {
  // Only the first reason is kept, since later ones may merely follow from it. Events are still
  // taken in afterwards, and `take` tests for the reason before it uses any of what was read.
  if (!error_) error_ = why;
}

}  // namespace quovix
