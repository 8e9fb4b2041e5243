#include "accessibility/dom_snapshot.h"

#include <algorithm>

#include "accessibility/ax_snapshot.h"
#include "accessibility/form_extraction.h"
#include "accessibility/llm_ax_tree.h"
#include "base/json_stream.h"
#include "fuzz.h"

// The first line is an accessibility tree, and the rest a DOM snapshot of the same page. The
// first byte chooses the size of the pieces that the snapshot comes in.
void quovix::fuzz(std::string_view input) {
  if (input.empty()) return;
  const size_t piece = static_cast<unsigned char>(input[0]) % 13 + 1;
  const auto [tree_text, dom_text] = first_line_and_rest(input.substr(1));
  auto dom = read_in_pieces<DomSnapshotReader>(dom_text, piece);
  const auto whole = read_in_pieces<DomSnapshotReader>(dom_text, dom_text.size() + 1);
  require(dom.has_value() == whole.has_value());
  if (!dom) return;
  require(dom->size() == whole->size());
  for (size_t position = 0; position < dom->size(); ++position) {
    const auto node = dom->node(position);
    require(node.page_bounds == whole->node(position).page_bounds);
    std::ignore = dom->descendants(node);
  }
  const auto tree =
      read_in_pieces<AxTreeReader>(tree_text, tree_text.size() + 1).value_or(AxTree());
  const auto snapshot = AxSnapshot::build(tree, *dom, {.compact = true});
  std::ignore = snapshot.to_json();
  auto content = content_nodes(to_llm_nodes(snapshot));
  std::ignore = to_prompt_text(content);

  // The prompt's nodes gathered as the snapshot is made are those of the whole snapshot.
  PromptNodes gathered(true);
  AxSnapshot::make(tree, *dom, {.compact = true},
                   [&](SnapshotNode&& node) { gathered.add(to_llm_node(node)); });
  require(gathered.placed().size() ==
          static_cast<size_t>(std::ranges::count_if(
              content, [](const auto& node) { return node.bounds.has_value(); })));
  for (auto& node : content) node.bounds.reset();
  require(gathered.text() == to_prompt_text(content));

  // The navigator's nodes come back from their packing as they went in.
  const auto nodes = to_llm_nodes(snapshot);
  PackedLlmNodes packed;
  for (const auto& node : nodes) packed.add(node);
  const auto unpacked = std::move(packed).unpack();
  require(nodes == unpacked);
  for (const auto& form : extract_forms(tree, *dom)) std::ignore = to_string(form);
}
