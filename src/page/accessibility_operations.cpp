#include "accessibility/llm_ax_tree.h"
#include "accessibility/page_text.h"
#include "base/json.h"
#include "base/log.h"
#include "page/memory_release.h"
#include "page/quovix_app.h"

namespace quovix {
namespace {

/// Calls a method whose result is large, and has `Reader` read that as it arrives, so that it is
/// never held whole.
template <class Reader>
auto fetch_streamed(QuovixApp& app, std::string method, Json params, Duration timeout)
    -> PageTask<typename decltype(std::declval<Reader>().take())::value_type> {
  auto reader = std::make_shared<Reader>();
  QUOVIX_CO_TRY(
      co_await app.page().call_streamed(std::move(method), std::move(params), reader, timeout));
  auto read = std::move(*reader).take();
  if (!read) co_return method_failed("{}", read.error());
  co_return std::move(*read);
}

PageTask<AxTree> fetch_ax_tree(QuovixApp& app, Json params, Duration timeout) {
  return fetch_streamed<AxTreeReader>(app, "Accessibility.getFullAXTree", std::move(params),
                                      timeout);
}

/// Empty for a frame that cannot be read, such as one of another site.
Task<AxTree> fetch_iframe_tree(QuovixApp& app, BackendNodeId iframe, Duration timeout) {
  const auto described = co_await app.execute_dev_tools_method(
      "DOM.describeNode", {{"backendNodeId", iframe}, {"depth", 1}}, timeout);
  if (!described) co_return AxTree();
  auto frame_id = as_string(member(*described, {"node", "contentDocument", "frameId"}));
  if (!frame_id) frame_id = as_string(member(*described, {"node", "frameId"}));
  if (!frame_id) co_return AxTree();
  auto tree = co_await fetch_ax_tree(app, {{"frameId", *frame_id}}, timeout);
  co_return std::move(tree).value_or(AxTree());
}

PageTask<SnapshotSource> fetch_trees(QuovixApp& app, Duration timeout) {
  QUOVIX_CO_TRY_ASSIGN(auto tree, co_await app.get_full_ax_tree(timeout));
  for (size_t i = 0, main_size = tree.size(); i < main_size; ++i) {
    const AXNode node = tree.node(i);
    if (node.role != "Iframe" || !node.backend_dom_node_id) continue;
    tree.graft(i, co_await fetch_iframe_tree(app, *node.backend_dom_node_id, timeout));
  }
  // After the tree, not before: Chromium numbers DOM nodes as it is first asked about them, and
  // those numbers are in the outputs.
  QUOVIX_CO_TRY_ASSIGN(auto dom, co_await fetch_streamed<DomSnapshotReader>(
                                     app, "DOMSnapshot.captureSnapshot",
                                     DomSnapshot::capture_parameters(), timeout));
  SnapshotSource source{std::move(tree), std::move(dom)};
  source.page_title = co_await app.get_page_title(timeout);
  source.url = app.request().url;
  co_return source;
}

}  // namespace

PageTask<> QuovixApp::ensure_accessibility_enabled(Duration timeout) {
  if (accessibility_enabled_) co_return kOk;
  QUOVIX_CO_TRY(co_await execute_dev_tools_method("Accessibility.enable", Json::object(), timeout));
  log::debug("Accessibility domain enabled");
  accessibility_enabled_ = true;
  co_return kOk;
}

PageTask<AxTree> QuovixApp::get_full_ax_tree(Duration timeout) {
  return fetch_ax_tree(*this, Json::object(), timeout);
}

PageTask<std::string> QuovixApp::get_page_text(Duration timeout) {
  QUOVIX_CO_TRY_ASSIGN(const auto tree, co_await get_full_ax_tree(timeout));
  co_return co_await on_pool([&] { return page_text(tree); });
}

PageTask<SnapshotSource> QuovixApp::get_snapshot_source(Duration timeout) {
  return fetch_trees(*this, timeout);
}

PageTask<LlmPageContent> QuovixApp::get_page_content(ContentMask mask, Duration timeout) {
  const auto& allowlist = request_.navigator_allowlist;
  const SnapshotOptions options{
      .allowlist = allowlist ? &*allowlist : nullptr,
      .compact = true,
      .http_links_only = true,
      .keep_data_downloads = request_.output_type == OutputType::Download};
  QUOVIX_CO_TRY_ASSIGN(auto source, co_await fetch_trees(*this, timeout));
  // While the trees are held, the nodes and the text are kept deflated; both are made whole once
  // the trees have gone.
  PackedLlmNodes packed;
  DeflatedText deflated_text;
  LlmPageContent content = co_await on_pool([&] {
    LlmPageContent content;
    content.forms = extract_forms(source.tree, source.dom);
    if (allowlist) filter_forms_to_allowlist(content.forms, request_.url, *allowlist);
    content.scroll_offset = source.dom.scroll_offset();
    SnapshotWriter text(SnapshotWriter::Form::Text, source.page_title, source.url,
                        [&](std::string_view piece) {
                          deflated_text.append(piece);
                          return kOk;
                        });
    // Each node is taken as it is made, so that the snapshot itself need not be held.
    const auto take = [&](SnapshotNode&& node) {
      packed.add(to_llm_node(node));
      text.add(std::move(node));
    };
    if (!mask) {
      AxSnapshot::make(source.tree, source.dom, options, take);
    } else {
      AxSnapshot snapshot = AxSnapshot::build(source.tree, source.dom, options);
      mask(snapshot, content.forms);
      for (SnapshotNode& node : snapshot.nodes) take(std::move(node));
    }
    std::ignore = text.finish();  // The sink cannot fail.
    return content;
  });
  source = {};
  content.nodes = co_await on_pool([&] {
    release_freed_trees();
    content.text = deflated_text.take();
    return std::move(packed).unpack();
  });
  co_return content;
}

}  // namespace quovix
