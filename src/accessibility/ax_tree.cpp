/*
 * Turns a stream of JSON events into a compact accessibility tree and reads the facts back out of
 * it. The reader tells from the depth and keys in `place_` what an event means, gathers one node
 * in its own fields and commits it when the node's object closes, while child ids go straight into
 * the tree's list. A refusal does not stop the stream; the first one is kept and `take` answers
 * with it. Nodes point by offset into shared lists of texts, roles, details and children, so
 * joining two trees in `graft` means moving those offsets.
 */
#include "accessibility/ax_tree.h"

#include <charconv>
#include <limits>
#include <utility>

#include "base/text.h"

namespace quovix {
namespace {

constexpr std::string_view kInlineTextBox = "InlineTextBox";

/// The text of a string, or nothing for another value.
std::optional<std::string_view> text_of(const JsonScalar& value) {
  if (const auto* text = std::get_if<std::string_view>(&value)) return *text;
  return std::nullopt;
}

// The index a `JsonScalar` has when it holds a `T`, worked out at compile time, so that it can be
// compared with the `index()` of a value that arrives.
template <class T>
constexpr size_t kType = JsonScalar(std::in_place_type<T>).index();

/// The JSON type of the alternative of `JsonScalar` numbered `type`, as a refusal names it.
std::string_view type_name(size_t type) {
  // The order must be that of the alternatives of `JsonScalar`, because the variant's index picks
  // the name without a check.
  constexpr std::string_view kNames[] = {"null", "a boolean", "an integer", "a number", "a string"};
  return kNames[type];
}

/// The type that a node's field of one value must have when it is not null.
std::optional<size_t> scalar_type(std::string_view field) {
  // Nothing returned means that no type is insisted on here; "childIds", which must be a list, is
  // checked by `begin` and `scalar` themselves.
  if (field == "nodeId" || field == "parentId") return kType<std::string_view>;
  if (field == "ignored") return kType<bool>;
  if (field == "backendDOMNodeId") return kType<int64_t>;
  return std::nullopt;
}

std::string_view container_name(bool is_array) { return is_array ? "an array" : "an object"; }

// Takes `auto` because `AxTree::Flag` is private to the class, so a free function can be handed
// one but can't name its type.
std::optional<bool> as_optional(auto flag) {
  if (flag == decltype(flag)::Absent) return std::nullopt;
  return flag == decltype(flag)::True;
}

}  // namespace

// The position is not checked and must be below `size()`. A fact is set only when its flag says
// that the node had it, which keeps an empty name apart from none.
AXNode AxTree::node(size_t position) const {
  const Node& node = nodes_[position];
  AXNode facts{
      .ignored = node.ignored,
      .role = roles_[node.role],
      .has_internal_role = node.has_internal_role,
  };
  if (node.has_backend_dom_node_id) facts.backend_dom_node_id = node.backend_dom_node_id;
  if (node.has_name) facts.name = text(node.name);
  // This must come before the lookup below, since `kNoDetails` is no index into `details_`.
  if (node.details == kNoDetails) return facts;
  const Details& details = details_[node.details];
  if (details.has_value) facts.value = text(details.value);
  if (details.has_url) facts.url = text(details.url);
  if (details.has_level) facts.state.level = details.level;
  if (details.has_checked) facts.state.checked = text(details.checked);
  facts.state.expanded = as_optional(details.expanded);
  facts.state.selected = as_optional(details.selected);
  facts.state.disabled = as_optional(details.disabled);
  facts.state.required = as_optional(details.required);
  return facts;
}

// Both functions hold `this`, so the tree must also stay where it is: moving it would leave them
// reading the old object. Children are given as ids, not as positions.
AxForest AxTree::shape() const {
  return AxForest(
      nodes_.size(), [this](size_t position) { return nodes_[position].id; },
      [this](size_t position) {
        return std::span(child_ids_)
            .subspan(nodes_[position].children_at, nodes_[position].child_count);
      });
}

void AxTree::graft(size_t iframe, const AxTree& frame) {
  constexpr size_t kMaxOffset = std::numeric_limits<uint32_t>::max();
  // The most that `child_ids_` can grow by: the iframe's own children are copied, the frame's
  // lists are added, and each of the frame's nodes might be a root. With 2 children, 4 child ids
  // and 5 nodes that is 11, although a single root makes it 7.
  const size_t child_count = nodes_[iframe].child_count + frame.child_ids_.size() + frame.size();
  if (texts_.size() + frame.texts_.size() > kMaxOffset ||
      child_ids_.size() + child_count > kMaxOffset ||
      details_.size() + frame.details_.size() >= kNoDetails) {
    return;
  }
  std::unordered_map<uint64_t, uint64_t> renumbered;
  // One id gets one number within this graft, whether it is met first as a node, a parent or a
  // child, so the links survive. Numbers come from the tree's own counter, which keeps them apart
  // from ids already in it: with none handed out yet, the frame's 1 and 2 become 2^63 and 2^63 +
  // 1.
  const auto renumber = [&](uint64_t id) {
    const auto [found, added] = renumbered.try_emplace(id, next_other_id_);
    if (added) ++next_other_id_;
    return found->second;
  };
  std::vector<uint16_t> roles;
  // A role's number counts only in its own tree, so `roles` maps the frame's numbers to this
  // tree's. This can fail, and is therefore done before any node or text is added.
  for (const std::string& role : frame.roles_) {
    const auto number = role_number(role);
    if (!number) return;
    roles.push_back(*number);
  }
  // The shift must be read before the frame's texts are appended. With 100 bytes here, a text at 7
  // in the frame ends up at 107.
  const auto shift = static_cast<uint32_t>(texts_.size());
  texts_ += frame.texts_;
  const auto details_shift = static_cast<uint32_t>(details_.size());
  for (Details details : frame.details_) {
    // Texts that the details lack are shifted as well, which changes nothing because the flags
    // decide whether they are read.
    for (Text* part : {&details.value, &details.url, &details.checked}) part->at += shift;
    details_.push_back(details);
  }
  std::vector<uint64_t> roots;
  for (Node node : frame.nodes_) {
    node.name.at += shift;
    node.role = roles[node.role];
    if (node.details != kNoDetails) node.details += details_shift;
    node.id = renumber(node.id);
    if (node.has_parent) {
      node.parent = renumber(node.parent);
    } else {
      // A node without a parent is a root of the frame's document. It becomes a child of the
      // iframe, and is remembered so that the iframe's list can name it too; both directions must
      // agree.
      node.has_parent = true;
      node.parent = nodes_[iframe].id;
      roots.push_back(node.id);
    }
    // Taken with the offset into the frame's list, before the next line replaces it by one into
    // this tree's.
    const auto children = std::span(frame.child_ids_).subspan(node.children_at, node.child_count);
    node.children_at = static_cast<uint32_t>(child_ids_.size());
    for (const uint64_t child : children) child_ids_.push_back(renumber(child));
    nodes_.push_back(node);
  }
  // The iframe's list of children moves to the end, where the frame's roots can follow it.
  Node& holder = nodes_[iframe];
  const size_t moved_at = child_ids_.size();
  // Read by index, because a push may move the list and leave iterators into it dangling. If the
  // holder had 2 children and the list now has 50 entries, they are copied to 50 and 51, a single
  // root lands at 52, and the count becomes 3. The old entries stay behind unused.
  for (uint32_t i = 0; i < holder.child_count; ++i)
    child_ids_.push_back(child_ids_[holder.children_at + i]);
  child_ids_.insert(child_ids_.end(), roots.begin(), roots.end());
  holder.children_at = static_cast<uint32_t>(moved_at);
  holder.child_count = static_cast<uint32_t>(child_ids_.size() - moved_at);
}

// The offset and size are cut to 32 bits without a check, so callers must first make sure that the
// text fits, as `end_node` does for all of a node's texts at once.
AxTree::Text AxTree::keep(std::string_view text) {
  const Text kept{static_cast<uint32_t>(texts_.size()), static_cast<uint32_t>(text.size())};
  texts_ += text;
  return kept;
}

std::optional<uint16_t> AxTree::role_number(std::string_view role) {
  if (const auto found = role_numbers_.find(role); found != role_numbers_.end())
    return found->second;
  // With 65536 roles the numbers 0 to 65535 are all taken, and one more would wrap round to the
  // first role.
  if (roles_.size() > std::numeric_limits<uint16_t>::max()) return std::nullopt;
  const auto number = static_cast<uint16_t>(roles_.size());
  roles_.emplace_back(role);
  role_numbers_.emplace(role, number);
  return number;
}

uint64_t AxTree::key_of(std::string_view id) {
  // Chromium numbers the nodes that stand for no DOM node below zero, which a large page has tens
  // of thousands of; they get keys of their own range rather than entries in `other_ids_`.
  const bool is_negative = id.starts_with('-');
  const std::string_view digits = is_negative ? id.substr(1) : id;
  uint64_t number = 0;
  const auto [stop, error] = std::from_chars(digits.begin(), digits.end(), number);
  // Only the usual spelling of a number counts as one. Otherwise "07" would share the key of "7",
  // and "-0" would reach the subtraction below with a zero and wrap.
  const bool is_plain =
      !digits.empty() && (digits[0] != '0' || (digits.size() == 1 && !is_negative));
  if (error == std::errc() && stop == digits.end() && is_plain) {
    if (!is_negative && number < kFirstOtherId) return number;
    // So "-1" becomes 3 * 2^62 and "-5" four more than that; `-kMaxNegative` gives 2^64 - 1, the
    // last key there is. Numbers out of range fall through to `other_ids_`.
    if (is_negative && number <= kMaxNegative) return kFirstNegativeId + (number - 1);
  }
  const auto [found, added] = other_ids_.try_emplace(std::string(id), next_other_id_);
  if (added) ++next_other_id_;
  return found->second;
}

Result<AxTree> AxTreeReader::take() && {
  if (error_) return fail("Failed to parse AX tree response: {}", *error_);
  // An empty list of nodes is accepted and gives an empty tree; only a result without such a list
  // is refused.
  if (!saw_nodes_) return fail("Failed to parse AX tree response: it has no nodes");
  return std::move(tree_);
}

void AxTreeReader::begin_object() { begin(false); }

void AxTreeReader::begin_array() { begin(true); }

// Runs before `place_` learns of the new container, so the depth is that of the place it lies in:
// an object that begins at `kNodes` is a node, one at `kNode` is the value of a field.
void AxTreeReader::begin(bool is_array) {
  if (place_.depth() == kResult) {
    // Set anew for each container in the result, so that another list at the same depth is not
    // read as nodes, while `saw_nodes_` stays true once set.
    is_nodes_ = is_array && key_at(kResult) == "nodes";
    saw_nodes_ = saw_nodes_ || is_nodes_;
  } else if (in_nodes() && place_.depth() == kNode) {
    const std::string_view field = key_at(kNode);
    if (const auto type = scalar_type(field)) {
      refuse(fmt::format("a node's \"{}\" is {}, not {}", field, container_name(is_array),
                         type_name(*type)));
    } else if (field == "childIds" && !is_array) {
      refuse("a node's \"childIds\" is an object, not an array");
    }
  } else if (in_nodes() && place_.depth() == kField && key_at(kNode) == "childIds" &&
             in_array(kField)) {
    refuse(fmt::format("a node's \"childIds\" holds {}, not a string", container_name(is_array)));
  } else if (in_nodes() && place_.depth() == kNodes && !is_array) {
    // Nothing of the previous node may remain, since a member that is absent sends no event to
    // overwrite it. The length of the child list is noted so that `end_node` can tell which
    // entries are this node's.
    node_ = {};
    details_ = {};
    node_id_.reset();
    parent_id_.reset();
    children_at_ = tree_.child_ids_.size();
    role_.clear();
    name_.reset();
    value_.reset();
    url_.reset();
    checked_.reset();
  } else if (in_nodes() && place_.depth() == kField && key_at(kNode) == "properties" && !is_array) {
    property_name_.reset();
    property_value_ = {};
  } else if (in_nodes() && place_.depth() == kPropertyValue && key_at(kNode) == "properties" &&
             key_at(kProperty) == "value" && key_at(kPropertyValue) == "value") {
    property_value_ = {.kind = Content::Kind::Other};
  }
  place_.begin(is_array);
}

void AxTreeReader::key(std::string_view name) { place_.key(name); }

void AxTreeReader::end_object() {
  // Must come first: the depth then tells what held the object that closed, so `kNodes` means that
  // a node is complete.
  place_.end();
  if (!in_nodes()) return;
  if (place_.depth() == kNodes) end_node();
  if (place_.depth() == kField && key_at(kNode) == "properties" && in_array(kField)) end_property();
}

void AxTreeReader::end_array() { place_.end(); }

void AxTreeReader::scalar(const JsonScalar& value) {
  if (!in_nodes()) return;
  const auto text = text_of(value);
  const std::string_view field = place_.depth() >= kNode ? key_at(kNode) : std::string_view();
  const bool is_null = std::holds_alternative<std::nullptr_t>(value);
  if (place_.depth() == kNode) {
    // Null passes as if the field were absent. A null nodeId is still refused later, by
    // `end_node`, because it leaves `node_id_` unset.
    if (const auto type = scalar_type(field); type && !is_null && value.index() != *type) {
      return refuse(fmt::format("a node's \"{}\" is {}, not {}", field, type_name(value.index()),
                                type_name(*type)));
    }
    if (field == "childIds" && !is_null) {
      return refuse(
          fmt::format("a node's \"childIds\" is {}, not an array", type_name(value.index())));
    }
    if (field == "nodeId" && text) node_id_ = *text;
    if (field == "parentId" && text) parent_id_ = *text;
    if (field == "ignored") node_.ignored = value == JsonScalar(true);
    if (const auto* id = std::get_if<int64_t>(&value); id && field == "backendDOMNodeId") {
      node_.has_backend_dom_node_id = true;
      node_.backend_dom_node_id = *id;
    }
  } else if (place_.depth() == kField) {
    const std::string_view part = key_at(kField);
    if (field == "childIds" && in_array(kField)) {
      if (!text) {
        return refuse(
            fmt::format("a node's \"childIds\" holds {}, not a string", type_name(value.index())));
      }
      // As they come, since the root of a flat page lists a hundred thousand.
      if (tree_.child_ids_.size() >= std::numeric_limits<uint32_t>::max())
        return refuse("the tree is too large");
      // A child is often named before its own node arrives; this works because `key_of` gives the
      // same key for the same id, whichever comes first.
      tree_.child_ids_.push_back(tree_.key_of(*text));
    }
    if (field == "role" && part == "type") node_.has_internal_role = text == "internalRole";
    if (field == "role" && part == "value") role_ = text.value_or("");
    if (field == "name" && part == "value") name_ = text;
    if (field == "value" && part == "value") value_ = text;
  } else if (place_.depth() == kProperty && field == "properties" && key_at(kProperty) == "name") {
    // Null is refused here too, unlike in a node's own fields.
    if (!text) return refuse(fmt::format("a property's name is {}", type_name(value.index())));
    property_name_ = *text;
  } else if (place_.depth() == kPropertyValue && field == "properties" &&
             key_at(kProperty) == "value" && key_at(kPropertyValue) == "value") {
    using enum Content::Kind;
    Content& content = property_value_;
    content = {};
    if (std::holds_alternative<std::nullptr_t>(value)) {
      content.kind = Null;
    } else if (const auto* flag = std::get_if<bool>(&value)) {
      content = {.kind = Boolean, .boolean = *flag};
    } else if (const auto* integer = std::get_if<int64_t>(&value)) {
      content = {.kind = Integer, .integer = *integer};
    } else if (text) {
      content = {.kind = String, .string = std::string(*text)};
    } else {
      content.kind = Other;
    }
  }
}

// Waits for the property's object to close, because the members of a JSON object may come in any
// order and the value means nothing without its name.
void AxTreeReader::end_property() {
  using enum Content::Kind;
  if (!property_name_) return refuse("a property has no name");
  const Content& content = property_value_;
  const std::string_view name = *property_name_;
  if (name == "url") {
    // A blank address counts as none, so "  " leaves `url_` unset.
    if (content.kind == String && !trim(content.string).empty())
      url_ = std::string(trim(content.string));
  } else if (name == "level" && content.kind == Integer) {
    details_.has_level = true;
    details_.level = content.integer;
  } else if (name == "checked" && content.kind != Absent && content.kind != Null) {
    // A string such as "mixed" is kept as it is; a number, a list or an object counts as "false",
    // just like the boolean.
    checked_ = content.kind == String                       ? content.string
               : content.kind == Boolean && content.boolean ? "true"
                                                            : "false";
  } else if (content.kind == Boolean) {
    const auto flag = content.boolean ? AxTree::Flag::True : AxTree::Flag::False;
    if (name == "expanded") details_.expanded = flag;
    if (name == "selected") details_.selected = flag;
    if (name == "disabled") details_.disabled = flag;
    if (name == "required") details_.required = flag;
  }
}

void AxTreeReader::end_node() {
  if (!node_id_) return refuse("a node has no nodeId");
  if (error_) return;
  // A box of a text's line repeats its text, and no output shows it; a large page has hundreds of
  // thousands. Only one that lists no children is left out, so that nothing it leads to is lost.
  const size_t child_count = tree_.child_ids_.size() - children_at_;
  // The parent's list may still name the box, so an id among the children need not belong to a
  // node of the tree.
  if (role_ == kInlineTextBox && child_count == 0) return;
  constexpr size_t kMaxOffset = std::numeric_limits<uint32_t>::max();
  const auto size_of = [](const std::optional<std::string>& text) {
    return text ? text->size() : 0;
  };
  // The four sizes are added up before anything is stored, so that each offset given out by `keep`
  // below fits in 32 bits.
  const size_t text_bytes = size_of(name_) + size_of(value_) + size_of(url_) + size_of(checked_);
  if (tree_.texts_.size() + text_bytes > kMaxOffset ||
      tree_.details_.size() + 1 >= AxTree::kNoDetails) {
    return refuse("the tree is too large");
  }
  const auto role = tree_.role_number(role_);
  if (!role) return refuse("it has too many roles");

  AxTree::Node& node = node_;
  node.role = *role;
  node.id = tree_.key_of(*node_id_);
  if (parent_id_) {
    node.has_parent = true;
    node.parent = tree_.key_of(*parent_id_);
  }
  if (name_) {
    node.has_name = true;
    node.name = tree_.keep(*name_);
  }
  const auto keep = [&](const std::optional<std::string>& text, AxTree::Text& part) {
    if (text) part = tree_.keep(*text);
    return text.has_value();
  };
  AxTree::Details& details = details_;
  details.has_value = keep(value_, details.value);
  details.has_url = keep(url_, details.url);
  details.has_checked = keep(checked_, details.checked);
  using enum AxTree::Flag;
  // A member added to `Details` must be tested here as well, or a node that has nothing else would
  // lose it.
  if (details.has_value || details.has_url || details.has_checked || details.has_level ||
      details.expanded != Absent || details.selected != Absent || details.disabled != Absent ||
      details.required != Absent) {
    node.details = static_cast<uint32_t>(tree_.details_.size());
    tree_.details_.push_back(details);
  }
  node.children_at = static_cast<uint32_t>(children_at_);
  node.child_count = static_cast<uint32_t>(child_count);
  tree_.nodes_.push_back(node);
}

void AxTreeReader::refuse(std::string_view why) {
  if (!error_) error_ = why;
}

}  // namespace quovix
