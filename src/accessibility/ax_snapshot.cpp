/*
 * Turns an accessibility tree and a DOM snapshot into the flat, numbered list of nodes that the
 * outputs show. `make` first works out which texts merge, then walks the forest in document order,
 * where each node is joined with its DOM element, given its merged name and put through `admit`. A
 * node that passes gets the next reference and goes to the caller at once; when one fails, its
 * children are placed at the depth it would have had. `build` is the same walk with the nodes
 * gathered in a vector.
 */
#include "accessibility/ax_snapshot.h"

#include <unordered_map>
#include <utility>

#include "base/text.h"
#include "web/url_allowlist.h"

namespace quovix {
namespace {

constexpr std::string_view kStaticText = "StaticText";
constexpr std::string_view kShownAttributes[] = {"type", "name", "placeholder",
                                                 "href", "alt",  "title"};
// The empty role is listed because `make` clears the role of a dropped text to hide it.
constexpr std::string_view kAlwaysHiddenRoles[] = {"", "LineBreak", "InlineTextBox", "WebArea",
                                                   "RootWebArea"};
constexpr std::string_view kContainerRoles[] = {"generic", "none", "presentation",
                                                "GenericContainer"};

/// A node before it is known whether the snapshot shows it.
struct Candidate {
  SnapshotNode node;
  bool ignored = false;
  bool is_download = false;
};

// The first test that holds gives the kind, and each that holds adds a hint: a clickable element
// with tabindex="0" is "clickable" with the hints "clickable" and "tabindex". In HTML an empty
// contenteditable means true, and tabindex="-1" keeps an element out of the Tab order, so it does
// not count.
std::optional<CursorInfo> cursor_of(const DomNodeInfo& element) {
  const auto editable = element.attribute("contenteditable");
  const auto tabindex = element.attribute("tabindex");
  std::optional<CursorInfo> cursor;
  const auto add = [&](std::string_view kind, std::string_view hint) {
    if (!cursor) cursor = CursorInfo{kind, {}};
    cursor->hints.push_back(hint);
  };
  if (element.clickable) add("clickable", "clickable");
  if (editable == "" || editable == "true") add("editable", "contenteditable");
  if (tabindex && tabindex != "" && tabindex != "-1") add("focusable", "tabindex");
  return cursor;
}

// Copies the texts, so the candidate can outlive the views in `source`. With no element, the
// cursor, attributes, bounds and tag stay empty.
Candidate join(const AXNode& source, const DomNodeInfo* element) {
  Candidate candidate;
  candidate.ignored = source.ignored;
  SnapshotNode& node = candidate.node;
  node.role = source.role;
  node.name = unless_blank(source.name);
  node.value = unless_blank(source.value);
  if (source.url) node.url = std::string(*source.url);
  node.state = source.state;
  node.backend_dom_node_id = source.backend_dom_node_id;
  if (element == nullptr) return candidate;

  // The tree's own URL wins; href only fills the gap.
  if (!node.url && node.role == "link") node.url = element->attribute("href");
  if (!is_interactive_role(node.role)) node.cursor = cursor_of(*element);
  for (const std::string_view name : kShownAttributes)
    if (auto value = element->attribute(name); value && !value->empty())
      node.attrs.emplace_back(name, std::move(*value));
  node.bounds = element->bounds;
  node.page_bounds = element->page_bounds;
  node.html_tag = element->tag_name;
  candidate.is_download = element->attribute("download").has_value();
  return candidate;
}

/// What joining runs of text does to a tree: a run's first node takes the names of the others,
/// which are dropped, and a lone text that repeats its parent's name is dropped too. Held aside,
/// so that a node need become a candidate only once it is reached.
class MergedText {
 public:
  MergedText(const AxTree& tree, const AxForest& forest) : tree_(tree), dropped_(tree.size()) {
    for (size_t parent = 0; parent < tree.size(); ++parent) merge(parent, forest.children(parent));
  }

  bool is_dropped(size_t position) const { return dropped_[position]; }

  /// The name of a run's first node, when it has taken others.
  const std::string* joined_name(size_t position) const {
    const auto found = joined_.find(position);
    return found == joined_.end() ? nullptr : &found->second;
  }

 private:
  std::optional<std::string_view> name_of(size_t position) const {
    if (const auto* joined = joined_name(position)) return *joined;
    const auto name = tree_.node(position).name;
    return name && !trim(*name).empty() ? name : std::nullopt;
  }

  void merge(size_t parent, std::span<const AxPosition> children) {
    std::optional<size_t> run;
    for (const size_t position : children) {
      // A node of another role ends the run, even one that the snapshot hides later, such as a
      // LineBreak.
      if (tree_.node(position).role != kStaticText) {
        run.reset();
      } else if (!run) {
        run = position;
      } else {
        // The joined name is started only at the second text, so a lone text costs no entry.
        // "Hello, " and "world" leave "Hello, world" on the first node, and the second is dropped.
        auto found = joined_.find(*run);
        if (found == joined_.end())
          found = joined_.emplace(*run, std::string(name_of(*run).value_or(""))).first;
        found->second.append(name_of(position).value_or(""));
        dropped_[position] = true;
      }
    }
    // A button "Save" whose only child is the text "Save" would say it twice. With a second child
    // of whatever role, the text stays.
    if (children.size() == 1 && run && name_of(*run) == name_of(parent)) dropped_[*run] = true;
  }

  const AxTree& tree_;
  std::vector<bool> dropped_;
  std::unordered_map<size_t, std::string> joined_;
};

bool is_meaningful(const SnapshotNode& node, bool compact) {
  if (is_one_of(node.role, kAlwaysHiddenRoles)) return false;
  // `compact` has no say over containers and texts: they are judged here and on the next line,
  // before it is looked at.
  if (is_one_of(node.role, kContainerRoles)) return node.name || node.cursor;
  if (node.role == kStaticText) return node.name.has_value();
  return !compact || is_interactive_role(node.role) || node.cursor || node.name || node.value ||
         node.url;
}

bool has_scheme(std::string_view url, std::string_view scheme) {
  return starts_with_ignore_case(trim(url), scheme);
}

/// A data: URL can hold a whole file, which has no place in a prompt.
void elide_data_url(std::string& url) {
  // `text` is a view into `url`; the shortened string is complete before it is assigned.
  // "data:text/csv,a,b" becomes "data:text/csv,…".
  const std::string_view text = trim(url);
  if (has_scheme(text, "data:") && text.contains(','))
    url = fmt::format("{}…", text.substr(0, text.find(',') + 1));
}

// The allowlist is asked first, so a link that it rejects is not saved by being a download.
bool admit_link(Candidate& link, const SnapshotOptions& options) {
  SnapshotNode& node = link.node;
  if (options.allowlist != nullptr && node.url) {
    const auto canonical = canonical_match_url(*node.url);
    if (canonical && !options.allowlist->matches(*canonical)) return false;
  }
  if (!options.http_links_only || !is_non_http_link(node)) return true;

  if (!options.keep_data_downloads || !link.is_download || !node.url) return false;
  if (!has_scheme(*node.url, "blob:") && !has_scheme(*node.url, "data:")) return false;
  elide_data_url(*node.url);
  // The URL can be held twice, in `url` and in the href attribute, so both copies are cut.
  for (auto& [name, value] : node.attrs)
    if (name == "href") elide_data_url(value);
  return true;
}

// Can change the candidate as well as judge it, since a download link that passes has its data:
// URL shortened.
bool admit(Candidate& candidate, const SnapshotOptions& options) {
  if (candidate.ignored || !is_meaningful(candidate.node, options.compact)) return false;
  return candidate.node.role != "link" || admit_link(candidate, options);
}

}  // namespace

AxSnapshot AxSnapshot::build(const AxTree& tree, const DomSnapshot& dom,
                             const SnapshotOptions& options) {
  AxSnapshot snapshot;
  snapshot.scroll_offset = dom.scroll_offset();
  make(tree, dom, options, [&](SnapshotNode&& node) { snapshot.nodes.push_back(std::move(node)); });
  return snapshot;
}

void AxSnapshot::make(const AxTree& tree, const DomSnapshot& dom, const SnapshotOptions& options,
                      const std::function<void(SnapshotNode&&)>& take) {
  const AxForest forest = tree.shape();
  const MergedText merged(tree, forest);
  size_t count = 0;
  // The value returned is the depth for the children. A list at depth 0 is e1 and returns 1; an
  // unnamed generic inside it is hidden and returns 1 as well, so the button it holds is e2 at
  // depth 1. Depth thus grows by at most one from a shown node to the next, which the JSON writer
  // relies on.
  walk_in_document_order(forest, [&](size_t position, size_t depth) {
    const AXNode source = tree.node(position);
    const auto element = dom.find(source.backend_dom_node_id);
    Candidate candidate = join(source, element ? &*element : nullptr);
    if (merged.is_dropped(position)) candidate.node.role.clear();
    if (const auto* name = merged.joined_name(position)) candidate.node.name = *name;
    if (!admit(candidate, options)) return depth;
    // Counted only after `admit`, so the references have no gaps.
    candidate.node.ref = fmt::format("e{}", ++count);
    candidate.node.depth = depth;
    take(std::move(candidate.node));
    return depth + 1;
  });
}

}  // namespace quovix
