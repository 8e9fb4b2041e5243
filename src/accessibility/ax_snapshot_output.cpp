// The two written forms of a snapshot: indented text and JSON.

#include <utility>

#include "accessibility/ax_snapshot.h"
#include "base/json.h"
#include "base/text.h"

namespace quovix {
namespace {

// A line break would split a node's line, so it is spelled out; the zero-width characters are
// removed.
constexpr std::pair<std::string_view, std::string_view> kNameReplacements[] = {
    {"\n", "\\n"},  {"\r", ""},     {"\u200B", ""}, {"\u200C", ""},
    {"\u200D", ""}, {"\u2060", ""}, {"\uFEFF", ""},
};

// Backslashes go first: otherwise the one put before a quote would itself be doubled.
std::string escape_quotes(std::string_view text) {
  return replace_all(replace_all(text, "\\", "\\\\"), "\"", "\\\"");
}

// The table is applied after the quoting, or the backslash of its "\\n" would be doubled too.
// Trimming comes before both, so line breaks at the ends vanish instead of being spelled out.
std::string escape_name(std::string_view name) {
  std::string escaped = escape_quotes(trim(name));
  for (const auto& [from, to] : kNameReplacements) escaped = replace_all(escaped, from, to);
  return escaped;
}

// An `expanded` of false is written, since a closed control differs from one that cannot open; the
// last three are written only when true. A required heading of level 2 gives "level=2" and
// "required".
std::vector<std::string> state_words(const NodeState& state) {
  std::vector<std::string> words;
  if (state.level) words.push_back(fmt::format("level={}", *state.level));
  if (state.checked) words.push_back(fmt::format("checked={}", *state.checked));
  if (state.expanded) words.push_back(fmt::format("expanded={}", *state.expanded));
  if (state.selected == true) words.emplace_back("selected");
  if (state.disabled == true) words.emplace_back("disabled");
  if (state.required == true) words.emplace_back("required");
  return words;
}

// A button "Save" with reference e2 at depth 1 starts as two spaces, then @e2 [button] "Save".
std::string text_line(const SnapshotNode& node) {
  std::string line = fmt::format("{:{}}@{} [{}]", "", 2 * node.depth, node.ref, node.role);
  if (node.name) line += fmt::format(" \"{}\"", escape_name(*node.name));
  for (const auto& [name, value] : node.attrs)
    line += fmt::format(" {}=\"{}\"", name, escape_quotes(value));
  if (const auto words = state_words(node.state); !words.empty())
    line += fmt::format(" [{}]", fmt::join(words, ", "));
  if (node.cursor)
    line += fmt::format(" {} [{}]", node.cursor->kind, fmt::join(node.cursor->hints, ", "));
  // A value that equals the name would only repeat it; a node without a name still shows its
  // value.
  if (node.value && node.value != node.name) line += ": " + *node.value;
  return line + '\n';
}

template <typename T>
void set_if_present(Json& object, std::string_view key, const std::optional<T>& value) {
  if (value) object[key] = *value;
}

// Absent fields get no key at all, rather than a null.
Json json_without_children(const SnapshotNode& node) {
  Json state;
  set_if_present(state, "level", node.state.level);
  set_if_present(state, "checked", node.state.checked);
  set_if_present(state, "expanded", node.state.expanded);
  set_if_present(state, "selected", node.state.selected);
  set_if_present(state, "disabled", node.state.disabled);
  set_if_present(state, "required", node.state.required);

  Json object{{"ref", node.ref}, {"role", node.role}};
  set_if_present(object, "name", node.name);
  set_if_present(object, "value", node.value);
  set_if_present(object, "url", node.url);
  // `state` stays null until a first key is set, so a node without any gets no empty object.
  if (!state.is_null()) object["state"] = std::move(state);
  for (const auto& [name, value] : node.attrs)
    object["attrs"].push_back(Json::array({name, value}));
  if (node.cursor) object["cursor"] = {{"kind", node.cursor->kind}, {"hints", node.cursor->hints}};
  set_if_present(object, "backendDOMNodeId", node.backend_dom_node_id);
  if (const auto& box = node.bounds)
    object["bounds"] = {
        {"x", box->x}, {"y", box->y}, {"width", box->width}, {"height", box->height}};
  return object;
}

/// Writes nested JSON without nesting calls, piece by piece. An object is written with an empty
/// list as its last member; the text from that list's "]" on is held back until its items have
/// been written.
class NestedWriter {
 public:
  explicit NestedWriter(std::string& out) : out_(out) {}

  // The new list is the last member, so the last "]" in the text is its own, whatever the values
  // contain. For a page with only "roots" at level 0, all up to "[" is written now, and a line
  // break, two spaces, "]", a line break and "}" are held back.
  void open(Json object, std::string_view list_key) {
    object[list_key] = Json::array();
    const std::string text = indented(object);
    const size_t list_end = text.rfind(']');
    append(std::string_view(text).substr(0, list_end));
    endings_.push_back(line_start(endings_.size()) + "  " + text.substr(list_end));
  }

  void add(const Json& object) { append(indented(object)); }

  // Endings come off the back, so the innermost list closes first. If nothing was closed and
  // `out_` has just been passed on, `last_` keeps its value.
  void close_down_to(size_t open_lists) {
    for (; endings_.size() > open_lists; endings_.pop_back()) out_ += endings_.back();
    if (!out_.empty()) last_ = out_.back();
  }

 private:
  // Each open list moves its items four spaces in: two for the member that holds the list and two
  // for the item.
  static std::string line_start(size_t level) { return '\n' + std::string(4 * level, ' '); }

  // JSON escapes line breaks inside strings, so those replaced here are layout only.
  std::string indented(const Json& object) const {
    return replace_all(dump_json_pretty(object), "\n", line_start(endings_.size()));
  }

  void append(std::string_view item) {
    // After "}" the item has a sibling before it and needs a comma; after "[" it is the first of
    // its list.
    if (last_ == '}') out_ += ',';
    if (started_) out_ += line_start(endings_.size());
    out_ += item;
    started_ = true;
    if (!out_.empty()) last_ = out_.back();
  }

  std::string& out_;  ///< What is yet to be passed on.
  bool started_ = false;
  // Kept apart from `out_`, which is emptied whenever a piece is passed on, perhaps between two
  // siblings.
  char last_ = 0;
  std::vector<std::string> endings_;
};

/// Passes on what has been written once there is enough of it.
constexpr size_t kPieceBytes = size_t{64} << 10;

}  // namespace

struct SnapshotWriter::JsonState {
  explicit JsonState(std::string& out) : writer(out) {}
  NestedWriter writer;
  std::optional<SnapshotNode> pending;  ///< Written once it is known whether it has children.
  bool opened = false;
};

// The text form can write its heading now. In JSON the title and URL are members of the page
// object, so they wait for `write_pending`.
SnapshotWriter::SnapshotWriter(Form form, const std::optional<std::string>& page_title,
                               const std::optional<std::string>& url, ByteSink sink)
    : sink_(std::move(sink)), page_title_(page_title), url_(url) {
  if (form == Form::Json) {
    // The state keeps a reference to this object's `out_`, so the two must stay together.
    json_ = std::make_unique<JsonState>(out_);
    return;
  }
  if (page_title) out_ += fmt::format("Page: {}\n", *page_title);
  if (url) out_ += fmt::format("URL: {}\n", *url);
  if (!out_.empty()) out_ += '\n';
}

// Defined here because `JsonState` must be a complete type where the pointer to it is destroyed.
SnapshotWriter::~SnapshotWriter() = default;

void SnapshotWriter::add(SnapshotNode node) {
  if (!json_) {
    out_ += text_line(node);
  } else {
    // JSON runs one node behind: the new node's depth tells whether the pending one has children.
    write_pending(node.depth);
    json_->pending = std::move(node);
  }
  // Tested after a whole node, so a piece can exceed 65536 bytes.
  if (out_.size() >= kPieceBytes) pass_on();
}

// A node at depth d belongs in list d + 1, counting "roots" as the first. For A at 0, B at 1 and C
// at 0: B's arrival opens A, C's writes B as a leaf, and the end closes A's list before it writes
// C. No `next_depth` means that no node follows.
void SnapshotWriter::write_pending(std::optional<size_t> next_depth) {
  auto& [writer, pending, opened] = *json_;
  if (!opened) {
    quovix::Json page;
    set_if_present(page, "page_title", page_title_);
    set_if_present(page, "url", url_);
    page["roots"] = quovix::Json::array();
    // Without a single node the page is written whole, with its empty list, and `opened` stays
    // false, so `finish` has nothing to close.
    if (!pending && !next_depth) {
      out_ += dump_json_pretty(page);
      return;
    }
    writer.open(std::move(page), "roots");
    opened = true;
  }
  if (!pending) return;
  writer.close_down_to(pending->depth + 1);
  if (next_depth && *next_depth > pending->depth) {
    writer.open(json_without_children(*pending), "children");
  } else {
    writer.add(json_without_children(*pending));
  }
  pending.reset();
}

// To be called once, after the last node: it writes the node still pending, closes the open lists
// and moves the result out.
Result<> SnapshotWriter::finish() {
  if (json_) {
    write_pending(std::nullopt);
    if (json_->opened) json_->writer.close_down_to(0);
  }
  pass_on();
  return std::move(written_);
}

void SnapshotWriter::pass_on() {
  if (written_ && !out_.empty()) written_ = sink_(out_);
  // Cleared after a failure too, so that later nodes do not pile up in memory.
  out_.clear();
}

namespace {

std::string written_whole(const AxSnapshot& snapshot, SnapshotWriter::Form form) {
  std::string text;
  SnapshotWriter writer(form, snapshot.page_title, snapshot.url, [&](std::string_view piece) {
    text += piece;
    return kOk;
  });
  for (const SnapshotNode& node : snapshot.nodes) writer.add(node);
  // This sink cannot fail, so there is no error to report.
  std::ignore = writer.finish();
  return text;
}

}  // namespace

std::string AxSnapshot::to_text() const { return written_whole(*this, SnapshotWriter::Form::Text); }

std::string AxSnapshot::to_json() const { return written_whole(*this, SnapshotWriter::Form::Json); }

}  // namespace quovix
