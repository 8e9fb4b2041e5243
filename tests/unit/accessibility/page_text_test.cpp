#include "accessibility/page_text.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "accessibility/ax_reply.h"
#include "base/json.h"

namespace quovix {
namespace {

/// A node of Chromium's reply, with the noise that the text does not depend on.
Json node(std::string id, std::optional<std::string> parent, std::string role, Json name,
          Json extra = Json::object()) {
  Json node{
      {"nodeId", std::move(id)},
      {"ignored", false},
      {"ignoredReasons", Json::array({{{"name", "url"}, {"value", {{"value", "x"}}}}})},
      {"role", {{"type", "role"}, {"value", std::move(role)}}},
      {"name",
       {{"type", "computedString"},
        {"value", std::move(name)},
        {"sources", Json::array({{{"type", "contents"}, {"value", {{"value", "noise"}}}}})}}}};
  if (parent) node["parentId"] = *parent;
  node.update(extra);
  return node;
}

Json url(std::string href) {
  return {
      {"properties", Json::array({{{"name", "url"}, {"value", {{"value", std::move(href)}}}}})}};
}

Result<std::string> streamed(std::string_view reply, size_t piece) {
  QUOVIX_TRY_ASSIGN(const auto tree, read_ax_tree(reply, piece));
  return page_text(tree);
}

/// The nodes in Chromium's shape: each parent lists its children.
Json tree(std::vector<Json> nodes) {
  for (Json& child : nodes) {
    if (!child.contains("parentId")) continue;
    for (Json& parent : nodes)
      if (parent["nodeId"] == child["parentId"]) parent["childIds"].push_back(child["nodeId"]);
  }
  return {{"nodes", nodes}};
}

TEST(PageText, ReadsTheTreeInDocumentOrderAsItStreams) {
  std::vector<Json> nodes = {
      node("1", std::nullopt, "RootWebArea", "Title"),
      node("2", "1", "heading", "  Intro  "),
      node("3", "2", "StaticText", "Intro",
           {{"role", {{"type", "internalRole"}, {"value", "StaticText"}}}}),
      node("4", "1", "link", "More", url("https://example.com/")),
      node("5", "4", "StaticText", "More"),
      node("6", "1", "group", "Layout"),
      node("7", "6", "paragraph", "Layout"),
      // An id that Chromium would not give.
      node("frame-1", "1", "paragraph", "Outer"),
      node("8", "frame-1", "paragraph", "Inner"),
      node("9", "1", "button", "Layout"),
      node("10", "1", "paragraph", "Hidden", {{"ignored", true}}),
      node("11", "1", "textbox", "Name", {{"value", {{"type", "string"}, {"value", "typed"}}}}),
      node("12", "1", "StaticText", 42),
      node("13", "1", "StaticText", " \"wor\u200Bld\"\n! "),
      node("14", "1", "generic", " "),
      node("15", "1", "StaticText", "Caf\u00e9 \U0001F600"),
  };
  const std::string expected =
      "Intro\nMore\nOuter\nInner\nLayout\nName\n\"wor\u200Bld\"\n!\nCaf\u00e9 \U0001F600";
  Json shaped = tree(nodes);
  const std::string reply = dump_json(shaped);
  for (size_t piece : {size_t{1}, size_t{7}, reply.size()})
    EXPECT_EQ(streamed(reply, piece), expected) << piece;
  // Chromium lists a page's nodes in an order of its own, such as its footer first.
  auto& listed = shaped["nodes"].get_ref<Json::array_t&>();
  std::ranges::reverse(listed);
  std::ranges::rotate(listed, listed.begin() + 3);
  EXPECT_EQ(streamed(dump_json(shaped), 64), expected);
}

TEST(PageText, TakesTheLaterOfTwoNodesOfOneId) {
  // The parent of the second "Intro" is named "Again" in its later listing, so that one stays.
  const Json reply = Json::parse(R"({"nodes": [
    {"nodeId": "1", "role": {"value": "RootWebArea"}, "childIds": ["2"]},
    {"nodeId": "2", "parentId": "1", "role": {"value": "heading"}, "name": {"value": "Intro"},
     "childIds": ["3"]},
    {"nodeId": "3", "parentId": "2", "role": {"value": "StaticText"}, "name": {"value": "Intro"}},
    {"nodeId": "2", "parentId": "1", "role": {"value": "heading"}, "name": {"value": "Again"}}]})");
  EXPECT_EQ(streamed(dump_json(reply), 5), "Again\nIntro\nIntro");
}

TEST(PageText, TakesNumbersBeyondSixtyFourBits) {
  // Chromium writes a whole double such as aria-valuenow="1e19" without an exponent.
  const auto reply = R"({"nodes": [{"nodeId": "1", "role": {"value": "heading"},
    "name": {"value": "Load"}, "value": {"type": "number", "value": 10000000000000000000},
    "properties": [{"name": "valuemin", "value": {"value": -12.5e3}}]}]})";
  EXPECT_EQ(streamed(reply, 7).value_or("refused"), "Load");
}

TEST(PageText, TellsNegativeIdsApartAndKeepsWhatATextsBoxHolds) {
  // Chromium numbers the nodes of no DOM node below zero; "-5" and "5" are two nodes. The box of a
  // line is left out of the tree, unless it holds a node: then it still leads there, so that the
  // button reads before the paragraph after it, not last as a node that no one lists.
  const std::vector<Json> nodes = {
      node("1", std::nullopt, "RootWebArea", "Title"),
      node("-5", "1", "paragraph", "Negative"),
      node("5", "1", "paragraph", "Positive"),
      node("-0", "1", "paragraph", "Minus zero"),
      node("0", "1", "paragraph", "Zero"),
      node("-7", "1", "StaticText", "Text"),
      node("-8", "-7", "InlineTextBox", "Text"),
      node("-11", "-7", "InlineTextBox", "Text"),
      node("-9", "1", "InlineTextBox", "Box"),
      node("-10", "-9", "button", "Inside"),
      node("6", "1", "paragraph", "After"),
  };
  const auto read = read_ax_tree(dump_json(tree(nodes)), 16);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), nodes.size() - 2);
  std::vector<std::string> roles;
  for (size_t i = 0; i < read->size(); ++i) roles.emplace_back(read->node(i).role);
  EXPECT_EQ(std::ranges::count(roles, "InlineTextBox"), 1);
  const AxForest shape = read->shape();
  EXPECT_EQ(shape.roots().size(), 1);
  EXPECT_EQ(page_text(*read), "Negative\nPositive\nMinus zero\nZero\nText\nInside\nAfter");
}

TEST(PageText, RefusesWhatIsNoTree) {
  for (const auto* reply : {R"({"nodes":[{"role":{"value":"heading"}}]})", R"({"other":[]})"})
    EXPECT_FALSE(streamed(reply, 3)) << reply;
  EXPECT_FALSE(streamed(R"({"nodes":[)", 3));
}

}  // namespace
}  // namespace quovix
