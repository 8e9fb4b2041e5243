#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "accessibility/ax_node.h"
#include "accessibility/ax_tree.h"
#include "accessibility/dom_snapshot.h"
#include "base/file.h"
#include "request/geometry.h"

namespace quovix {

class UrlAllowList;

/// Why a node can be interacted with although its role does not say so.
struct CursorInfo {
  std::string_view kind;
  std::vector<std::string_view> hints;
};

struct SnapshotNode {
  size_t depth = 0;
  std::string ref;  ///< "e1", "e2" and so on, in document order.
  std::string role;
  std::optional<std::string> name;  ///< Not trimmed.
  std::optional<std::string> value;
  std::optional<std::string> url;
  NodeState state;
  Attributes attrs;
  std::optional<CursorInfo> cursor;
  std::optional<BackendNodeId> backend_dom_node_id;
  std::optional<CssBoundingBox> bounds;       ///< Within its own document.
  std::optional<CssBoundingBox> page_bounds;  ///< What shows of it, within the main document.
  std::optional<std::string> html_tag;
};

/// Which nodes a snapshot leaves out. Their children take their place.
struct SnapshotOptions {
  const UrlAllowList* allowlist = nullptr;  ///< Hides links that lead outside it.
  bool compact = false;                     ///< Hides nodes that neither say nor do anything.
  bool http_links_only = false;
  bool keep_data_downloads = false;  ///< Spares blob: and data: links marked `download`.
};

/// The page's accessibility tree joined with its DOM, without the nodes that carry no meaning.
struct AxSnapshot {
  static AxSnapshot build(const AxTree& tree, const DomSnapshot& dom,
                          const SnapshotOptions& options);

  /// Makes the nodes of a snapshot one by one, in order, and hands each to `take`.
  static void make(const AxTree& tree, const DomSnapshot& dom, const SnapshotOptions& options,
                   const std::function<void(SnapshotNode&&)>& take);

  /// One indented line for each node.
  std::string to_text() const;

  /// Pretty-printed, with nested "children".
  std::string to_json() const;

  std::optional<std::string> page_title;
  std::optional<std::string> url;
  CssCoordinate scroll_offset{};

  /// Each node is followed by its descendants. The tree is held flat because a page can nest
  /// deeper than any stack.
  std::vector<SnapshotNode> nodes;
};

/// What a snapshot of a page is made from.
struct SnapshotSource {
  AxTree tree;  ///< With the trees of the main document's iframes.
  DomSnapshot dom;
  std::optional<std::string> page_title;
  std::optional<std::string> url;
};

/// Writes a snapshot in one of its two forms as its nodes come, and passes the text on in pieces,
/// so that the snapshot of a large page need never be held.
class SnapshotWriter {
 public:
  enum class Form { Text, Json };

  SnapshotWriter(Form form, const std::optional<std::string>& page_title,
                 const std::optional<std::string>& url, ByteSink sink);
  SnapshotWriter(const SnapshotWriter&) = delete;
  SnapshotWriter& operator=(const SnapshotWriter&) = delete;
  ~SnapshotWriter();

  /// The nodes in the order of `AxSnapshot::nodes`.
  void add(SnapshotNode node);
  /// The first failure of the sink, if any. Nothing is passed on after one.
  Result<> finish();

 private:
  struct JsonState;

  void write_pending(std::optional<size_t> next_depth);
  void pass_on();

  ByteSink sink_;
  std::optional<std::string> page_title_;
  std::optional<std::string> url_;
  std::unique_ptr<JsonState> json_;  ///< Only for that form.
  std::string out_;                  ///< What is yet to be passed on.
  Result<> written_;
};

}  // namespace quovix
