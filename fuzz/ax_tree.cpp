/*
 * Reads an accessibility tree from the same text in small pieces and in one, and requires both to
 * agree on success and on the page text. The tree then goes through snapshot, prompt and form
 * building, which only have to finish.
 */
#include "accessibility/ax_tree.h"

#include "accessibility/ax_snapshot.h"
#include "accessibility/form_extraction.h"
#include "accessibility/llm_ax_tree.h"
#include "accessibility/page_text.h"
#include "base/json_stream.h"
#include "fuzz.h"

// The first byte chooses the size of the pieces, and the options of the snapshot.
void quovix::fuzz(std::string_view input) {
  if (input.empty()) return;
  const auto choice = static_cast<unsigned char>(input[0]);
  const auto text = input.substr(1);
  auto tree = read_in_pieces<AxTreeReader>(text, choice % 13 + 1);
  const auto whole = read_in_pieces<AxTreeReader>(text, text.size() + 1);
  require(tree.has_value() == whole.has_value());
  if (!tree) return;
  const auto page = page_text(*tree);
  require(page == page_text(*whole));

  // An empty tree has no last node to graft onto, and its size less one would wrap.
  if (tree->size() > 0) tree->graft(tree->size() - 1, *whole);
  const DomSnapshot dom;
  // A first byte of 0xC1 gives pieces of 12 bytes and turns both options on.
  const SnapshotOptions options{.compact = (choice & 0x40) != 0, .http_links_only = choice >= 0x80};
  const auto snapshot = AxSnapshot::build(*tree, dom, options);
  std::ignore = snapshot.to_text();
  std::ignore = snapshot.to_json();
  std::ignore = to_prompt_text(content_nodes(to_llm_nodes(snapshot)));
  std::ignore = extract_forms(*tree, dom);
  std::ignore = page_text(*tree);
}
