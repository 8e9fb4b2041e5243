#include "accessibility/dom_snapshot.h"

#include "accessibility/ax_snapshot.h"
#include "accessibility/form_extraction.h"
#include "accessibility/llm_ax_tree.h"
#include "base/json_stream.h"
#include "fuzz.h"

namespace {

template <class Reader>
auto read(std::string_view text, size_t piece) -> decltype(Reader().take()) {
  Reader reader;
  quovix::JsonStream stream(reader, 64);
  for (size_t at = 0; at < text.size(); at += piece)
    if (auto fed = stream.feed(text.substr(at, piece)); !fed) return std::unexpected(fed.error());
  if (auto done = stream.finish(); !done) return std::unexpected(done.error());
  return std::move(reader).take();
}

}  // namespace

// The first line is an accessibility tree, and the rest a DOM snapshot of the same page. The
// first byte chooses the size of the pieces that the snapshot comes in.
void quovix::fuzz(std::string_view input) {
  if (input.empty()) return;
  const size_t piece = static_cast<unsigned char>(input[0]) % 13 + 1;
  const auto [tree_text, dom_text] = first_line_and_rest(input.substr(1));
  auto dom = read<DomSnapshotReader>(dom_text, piece);
  const auto whole = read<DomSnapshotReader>(dom_text, dom_text.size() + 1);
  require(dom.has_value() == whole.has_value());
  if (!dom) return;
  require(dom->size() == whole->size());
  for (size_t position = 0; position < dom->size(); ++position) {
    const auto node = dom->node(position);
    require(node.page_bounds == whole->node(position).page_bounds);
    std::ignore = dom->descendants(node);
  }
  const auto tree = read<AxTreeReader>(tree_text, tree_text.size() + 1).value_or(AxTree());
  const auto snapshot = AxSnapshot::build(tree, *dom, {.compact = true});
  std::ignore = snapshot.to_json();
  std::ignore = to_prompt_text(content_nodes(to_llm_nodes(snapshot)));
  for (const auto& form : extract_forms(tree, *dom)) std::ignore = to_string(form);
}
