/*
 * Checks what is made of Chromium's accessibility and DOM replies: snapshot text and JSON, prompt
 * text, form lists, and the two trees themselves. Many tests describe a page as a flat list of
 * elements, which is turned into both replies, read back through the streaming readers and joined
 * into a snapshot. The two replies meet through the backend node id, which is the element's place
 * in the list. The later tests write replies by hand, to reach shapes the list can't express, such
 * as frames, wrong types and loops.
 */
#include "accessibility/ax_snapshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "accessibility/ax_reply.h"
#include "accessibility/form_extraction.h"
#include "accessibility/llm_ax_tree.h"
#include "accessibility/page_text.h"
#include "base/json.h"
#include "web/url_allowlist.h"

namespace quovix {
namespace {

using testing::HasSubstr;

// The parent is a position in the same list, or -1 for a root. A parent must stand before its
// children, since the page adds a child's id to a parent node that is already written.
struct Element {
  int parent = -1;
  std::string role;
  std::optional<std::string> name{};
  std::string tag = "DIV";
  Attributes attributes{};
  Json properties = Json::object();
};

/// The two replies that Chromium would give for a page, in which an element's id is its position.
struct Page {
  explicit Page(const std::vector<Element>& elements) {
    Json ax_nodes = Json::array();
    Json dom_nodes = Json::object();
    Json strings = Json::array();
    // Texts are appended without a search for duplicates. An empty text gives -1 but still takes a
    // slot: with three strings held, "" gives -1 and fills slot 3, and the next text gets 4.
    const auto intern = [&](const std::string& text) {
      strings.push_back(text);
      return text.empty() ? -1 : static_cast<int>(strings.size()) - 1;
    };
    for (const Element& element : elements) {
      // Taken before the node is pushed, so it is the node's own position. The same number serves
      // as accessibility id and backend id, and that is what links the two replies.
      const size_t id = ax_nodes.size();
      Json node{{"nodeId", std::to_string(id)}, {"backendDOMNodeId", id}};
      node["role"]["value"] = element.role;
      node["name"]["value"] = json_or_null(element.name);
      for (const auto& [name, value] : element.properties.items())
        node["properties"].push_back({{"name", name}, {"value", {{"value", value}}}});
      // Both directions are written, parentId on the child and childIds on the parent. Children
      // are therefore listed in the order of the element list.
      if (element.parent >= 0) {
        node["parentId"] = std::to_string(element.parent);
        ax_nodes[static_cast<size_t>(element.parent)]["childIds"].push_back(node["nodeId"]);
      }
      ax_nodes.push_back(std::move(node));

      Json attributes = Json::array();
      for (const auto& [name, value] : element.attributes) {
        attributes.push_back(intern(name));
        attributes.push_back(intern(value));
      }
      dom_nodes["backendNodeId"].push_back(id);
      dom_nodes["parentIndex"].push_back(element.parent);
      dom_nodes["nodeName"].push_back(intern(element.tag));
      dom_nodes["attributes"].push_back(std::move(attributes));
    }
    // Element 1 is the only one with a usable box. Its second box has no width and must not
    // replace the first, and the indexes -1 and 9999999 name no node and must be passed over
    // without failing the read.
    const Json layout = Json::parse(R"({"nodeIndex":[1,1,-1,9999999],
      "bounds":[[0.5,1,20.4,10],[0,0,0,5],[1,1,1,1],[1,1,1,1]]})");
    const Json document{{"nodes", std::move(dom_nodes)}, {"layout", layout}};
    tree_nodes = std::move(ax_nodes);
    // The JSON nodes are copied here, not moved, because a later test reorders them and reads them
    // again. A reply that can't be read makes value() throw, so a broken page fails its test at
    // once.
    tree = tree_of({{"nodes", tree_nodes}}).value();
    dom = dom_of({{"documents", Json::array({document})}, {"strings", strings}}).value();
  }

  AxSnapshot snapshot(const SnapshotOptions& options = {}) const {
    return AxSnapshot::build(tree, dom, options);
  }

  Json tree_nodes;
  AxTree tree;
  DomSnapshot dom;
};

// Each element meets a rule of the snapshot: two neighbouring texts to join, a nameless generic
// whose children move up, a text that repeats its link's name, a generic kept because it is
// editable, and a checkbox with one false property.
Page sample_page() {
  return Page({
      {-1, "RootWebArea", "T"},
      {0, "paragraph"},
      {1, "StaticText", "Hello, "},
      {1, "StaticText", "\"wor\u200Bld\"\n!"},
      {0, "generic"},
      {4, "link", "Home", "A", {{"href", "/x"}, {"title", ""}, {"tabindex", "0"}}},
      {5, "StaticText", "Home"},
      {4, "generic", " ", "DIV", {{"contenteditable", ""}, {"tabindex", "0"}}},
      {0,
       "checkbox",
       "Keep",
       "INPUT",
       {},
       {{"checked", "mixed"}, {"required", true}, {"disabled", false}}},
  });
}

// The two text runs become one quoted text, without the zero-width space and with the line break
// escaped. The root, the plain generic and the second "Home" get no line and no number, so the
// link is e3. Of the link's attributes only href is written, and disabled=false is left out of the
// checkbox's state.
TEST(AxSnapshot, WritesTextWithoutNodesThatCarryNoMeaning) {
  EXPECT_EQ(sample_page().snapshot().to_text(), R"(@e1 [paragraph]
  @e2 [StaticText] "Hello, \"world\"\n!"
@e3 [link] "Home" href="/x"
@e4 [generic] editable [contenteditable, tabindex]
@e5 [checkbox] "Keep" [checked=mixed, required]
)");
  // Compact form drops the paragraph as well. Numbers are given to the nodes that remain, so the
  // text that was e2 becomes e1.
  EXPECT_THAT(sample_page().snapshot({.compact = true}).to_text(),
              testing::StartsWith("@e1 [StaticText]"));
}

TEST(AxSnapshot, WritesJsonAsAPrettyPrinterWould) {
  AxSnapshot snapshot = sample_page().snapshot();
  snapshot.page_title = "T]";
  const Json json = Json::parse(snapshot.to_json());
  // The text is parsed and dumped again with an indent of 2, so spacing, escapes and line breaks
  // must match the JSON library's exactly. The bracket in the title checks that punctuation inside
  // a string leaves the layout alone.
  EXPECT_EQ(snapshot.to_json(), json.dump(2));
  // The box was given as 0.5, 1, 20.4, 10: the half rounds up to 1 and 20.4 rounds down to 20.
  EXPECT_EQ(json["roots"][0]["bounds"].dump(), R"({"x":1,"y":1,"width":20,"height":10})");
  EXPECT_EQ(json["roots"][0]["children"][0]["ref"], "e2");
  EXPECT_EQ(json["roots"][1]["attrs"].dump(), R"([["href","/x"]])");
  // Unlike the text form, JSON keeps disabled=false. The keys come out in alphabetical order,
  // though the element gives required before disabled.
  EXPECT_EQ(json["roots"][3]["state"].dump(),
            R"({"checked":"mixed","disabled":false,"required":true})");
  // An empty list stays on one line, and a snapshot without a title writes no title key.
  EXPECT_EQ(AxSnapshot().to_json(), "{\n  \"roots\": []\n}");
}

// A link that leads off the list goes, but its image stays and moves up to the top level. The
// javascript link goes, and so does the data link without a download attribute. The one with it
// stays, its leading space trimmed and its payload cut to an ellipsis, so that "secret" doesn't
// reach the text.
TEST(AxSnapshot, FiltersLinks) {
  const auto allowlist = UrlAllowList::from_globs({"https://in.test/*"}).value();
  const Page page({
      {-1, "RootWebArea"},
      {0, "link", "inside", "A", {}, {{"url", "https://in.test/a"}}},
      {0, "link", "outside", "A", {}, {{"url", "https://out.test/"}}},
      {2, "image", "logo"},
      {0, "link", "script", "A", {{"href", "javascript:void(0)"}}},
      {0, "link", "inline", "A", {{"href", "data:text/plain,x"}}},
      {0,
       "link",
       "save",
       "A",
       {{"href", " DATA:text/plain,secret"}, {"download", ""}},
       {{"url", "data:text/plain,secret"}}},
  });
  EXPECT_EQ(page.snapshot({&allowlist, true, true, true}).to_text(),
            "@e1 [link] \"inside\"\n@e2 [image] \"logo\"\n"
            "@e3 [link] \"save\" href=\"DATA:text/plain,…\"\n");
  // The options are filled by position, so reordering their fields would change what is tested.
  // With the last one off, two nodes remain instead of three.
  EXPECT_EQ(page.snapshot({&allowlist, true, true, false}).nodes.size(), 2U);
  // Without an allowlist nothing is filtered: all six elements below the root stay.
  EXPECT_EQ(page.snapshot().nodes.size(), 6U);
}

// A chain of 100,000 nodes, each the child of the one before, whose last node names node 1 as its
// child. A walk that recursed could exhaust the stack, and one that didn't remember visited nodes
// would never end.
TEST(AxSnapshot, SurvivesDepthAndCycles) {
  Json nodes = Json::array();
  constexpr size_t kCount = 100'000;
  for (size_t i = 0; i < kCount; ++i) {
    nodes.push_back({{"nodeId", std::to_string(i)},
                     {"role", {{"value", "group"}}},
                     {"childIds", {i + 1 < kCount ? std::to_string(i + 1) : "1"}}});
  }
  const AxTree tree = tree_of({{"nodes", std::move(nodes)}}).value();
  const AxSnapshot snapshot = AxSnapshot::build(tree, {}, {});
  ASSERT_EQ(snapshot.nodes.size(), tree.size());
  // Each node appears once, so the last one lies 99,999 levels below the first.
  EXPECT_EQ(snapshot.nodes.back().depth, tree.size() - 1);
}

TEST(LlmAxTree, GivesPromptTextAndReadableText) {
  const Page page = sample_page();
  // Content nodes keep the numbers they had in the snapshot: the paragraph e1 is left out, yet the
  // first line is still e2.
  const auto content = content_nodes(to_llm_nodes(page.snapshot()));
  EXPECT_THAT(to_prompt_text(content),
              testing::AllOf(HasSubstr("Page Content (3 elements):\n\n[e2:StaticText]"),
                             HasSubstr("\n[e3:link] \"Home\"\n")));

  // Gathered as the snapshot is made, the prompt's nodes are the same, without their points.
  const auto gather = [](const Page& page) {
    PromptNodes gathered(true);
    // Each node is handed over as it is made, and is converted and added at once, so this path
    // never holds a whole snapshot.
    AxSnapshot::make(page.tree, page.dom, {},
                     [&](SnapshotNode&& node) { gathered.add(to_llm_node(node)); });
    return gathered;
  };
  // The sample page's only box belongs to its paragraph, which is no content node, so no placed
  // node is left.
  EXPECT_TRUE(gather(page).placed().empty());
  EXPECT_EQ(gather(page).text(), to_prompt_text(content));
  // The second element of a page is the one with a box.
  const auto placed_link = gather(Page({{-1, "RootWebArea", "T"}, {0, "link", "Go", "A"}}));
  // The box shows up in placed() and not as a point in the text.
  EXPECT_EQ(placed_link.text(), "Page Content (1 elements):\n\n[e1:link] \"Go\"\n");
  ASSERT_EQ(placed_link.placed().size(), 1U);
  EXPECT_EQ(placed_link.placed()[0].id, "e1");
  EXPECT_EQ(placed_link.placed()[0].bounds, (CssBoundingBox{1, 1, 20, 10}));
  const LlmAxNode placed[] = {
      {.id = "e12",
       .role = "button",
       .name = "Sign in",
       .bounds = CssBoundingBox{600, 370, 80, 36}},
      {.id = "e13", .role = "link", .bounds = CssBoundingBox{10, 0, -3, 5}},
      {.id = "e14", .role = "link", .bounds = CssBoundingBox{INT32_MAX, INT32_MAX, 20, 2}}};
  // A point is the middle of the box: 600 + 80 / 2 = 640 and 370 + 36 / 2 = 388. Halves are cut
  // towards zero, so 10 + -3 / 2 is 9. The last box gives 2147483647 + 10, which needs more than
  // 32 bits.
  EXPECT_EQ(to_prompt_text(placed),
            "Page Content (3 elements):\n\n[e12:button] \"Sign in\" @(640,388)\n[e13:link] @(9,2)\n"
            "[e14:link] @(2147483657,2147483648)\n");
}

TEST(LlmAxTree, UnpacksWhatWasPacked) {
  // Every part present, every part absent, empty texts, and a record of megabytes among many
  // small ones.
  std::vector<LlmAxNode> nodes = {
      {.id = "e1",
       .role = "checkbox",
       .name = "Keep",
       .value = "",
       .url = "https://in.test/",
       .bounds = CssBoundingBox{-1, 2, 3, INT32_MAX},
       .backend_dom_node_id = INT64_MAX,
       .checked = true,
       .element = ElementKind::FileInput},
      {.id = "", .role = ""},
      {.id = "e3", .role = "link", .url = std::string(3 << 20, 'u')},
  };
  for (int i = 0; i < 30'000; ++i)
    nodes.push_back({.id = fmt::format("e{}", i + 4),
                     .role = "link",
                     .name = "entry",
                     .backend_dom_node_id = i,
                     .element = ElementKind::Select});
  PackedLlmNodes packed;
  for (const LlmAxNode& node : nodes) packed.add(node);
  // Unpacking consumes the packed store, so the comparison is made against the untouched
  // originals. An empty value and an absent one compare as different, so packing must record which
  // parts were present.
  const auto unpacked = std::move(packed).unpack();
  ASSERT_EQ(unpacked.size(), nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(unpacked[i], nodes[i]) << i;
}

// The role is not enough: two elements are comboboxes, but only the SELECT is a dropdown, and of
// the two INPUT buttons only the one of type file takes files. The root gives no node, so nodes[0]
// is the second element.
TEST(LlmAxTree, KnowsDropdownsAndFileInputsByTheirElement) {
  const Page page({{-1, "RootWebArea", "T"},
                   {0, "combobox", "Colour", "SELECT"},
                   {0, "combobox", "Looks like one", "DIV"},
                   {0, "button", "Upload", "INPUT", {{"type", "file"}}},
                   {0, "button", "Send", "INPUT", {{"type", "submit"}}}});
  const auto nodes = to_llm_nodes(page.snapshot());
  ASSERT_EQ(nodes.size(), 4U);
  EXPECT_EQ((std::array{nodes[0].is_dropdown(), nodes[1].is_dropdown(), nodes[2].is_dropdown()}),
            (std::array{true, false, false}));
  EXPECT_EQ(
      (std::array{nodes[0].is_file_input(), nodes[2].is_file_input(), nodes[3].is_file_input()}),
      (std::array{false, true, false}));
}

TEST(LlmAxTree, ReadsInDocumentOrderWhateverOrderChromiumListsIn) {
  const Page page = sample_page();
  // Chromium lists a page's nodes in an order of its own, such as its footer first.
  auto shuffled = page.tree_nodes;
  auto& listed = shuffled.get_ref<Json::array_t&>();
  std::ranges::reverse(listed);
  // The nine nodes are now listed as 5, 4, 3, 2, 1, 0, 8, 7, 6: children stand before their
  // parents and the root is sixth. Only the child lists still hold the reading order.
  std::ranges::rotate(listed, listed.begin() + 3);
  const AxTree tree = tree_of({{"nodes", shuffled}}).value();
  EXPECT_EQ(AxSnapshot::build(tree, page.dom, {}).to_text(), page.snapshot().to_text());
}

TEST(FormExtraction, FindsFieldsAndTheRealSubmitControl) {
  const Page page({
      {-1, "RootWebArea"},
      {0, "form", {}, "FORM", {{"action", "https://out.test/"}}},
      {0, "form", {}, "form", {{"id", "login"}, {"action", "/in"}}},
      {2, "button", "Show password", "BUTTON", {{"type", "button"}}},
      {2, "generic"},
      {4, "textbox", "Email", "INPUT"},
      {4, "button", "Sign in", "INPUT", {{"type", "SUBMIT"}}},
      {2, "button", "CV", "INPUT", {{"type", "file"}}},
      {2, "button", "Register", "BUTTON"},
  });
  auto forms = extract_forms(page.tree, page.dom);
  filter_forms_to_allowlist(forms, "https://in.test/page",
                            UrlAllowList::from_globs({"https://in.test/*"}).value());
  ASSERT_EQ(forms.size(), 1U);
  // CV is listed before Email, although Email comes first in the document.
  EXPECT_EQ(to_string(forms[0]), "[FORM1:form] 'login' (/in), fields(CV, Email)");
  EXPECT_EQ(forms[0].fields[0].field_type, FormFieldType::FileInput);
  // Register, a BUTTON without a type, would submit too by HTML's rules, but the explicit submit
  // input before it is chosen.
  EXPECT_EQ(forms[0].submit_button.value().label, "Sign in");
}

}  // namespace
}  // namespace quovix

namespace quovix {
namespace {

// Grafting takes the position of the node to hang under, not its id, since the three trees all use
// the ids 1 and 2. Both frames go under position 1 and become siblings in the order they were
// grafted, and their root nodes get no line.
TEST(AxTree, HangsAFramesTreeUnderItsIframe) {
  // Each document numbers its nodes from 1, and a property may name itself last.
  const auto tree = [](std::string_view root, std::string_view child, Json properties) {
    return tree_of({{"nodes",
                     {{{"nodeId", "1"}, {"role", {{"value", root}}}, {"childIds", {"2"}}},
                      {{"nodeId", "2"},
                       {"parentId", "1"},
                       {"role", {{"value", child}}},
                       {"name", {{"value", child}}},
                       {"properties", std::move(properties)}}}}})
        .value();
  };
  AxTree page = tree("RootWebArea", "Iframe", Json::array());
  const Json level = {{"value", {{"type", "integer"}, {"value", 2}}}, {"name", "level"}};
  const Json url = {{"name", "url"}, {"value", {{"value", "  https://in.test/  "}}}};
  page.graft(1, tree("RootWebArea", "heading", Json::array({level})));
  page.graft(1, tree("RootWebArea", "link", Json::array({url})));
  EXPECT_EQ(AxSnapshot::build(page, {}, {}).to_text(),
            "@e1 [Iframe] \"Iframe\"\n  @e2 [heading] \"heading\" [level=2]\n"
            "  @e3 [link] \"link\"\n");
  // Grafted nodes are appended: the page holds positions 0 and 1, the first frame 2 and 3, the
  // second 4 and 5. So 5 is the link, whose address has lost the spaces around it.
  EXPECT_EQ(page.node(5).url, "https://in.test/");
  EXPECT_EQ(page_text(page), "heading\nlink");
}

TEST(AxTree, RefusesANodeOfTheWrongShape) {
  // Each reply differs from a readable one in one field; null stands for a missing value.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"nodeId": 1})", "a node's \"nodeId\" is an integer, not a string"},
      {R"({"nodeId": "1", "parentId": ["0"]})", "a node's \"parentId\" is an array, not a string"},
      {R"({"nodeId": "1", "ignored": "true"})", "a node's \"ignored\" is a string, not a boolean"},
      {R"({"nodeId": "1", "backendDOMNodeId": 2.5})",
       "a node's \"backendDOMNodeId\" is a number, not an integer"},
      {R"({"nodeId": "1", "childIds": "2"})", "a node's \"childIds\" is a string, not an array"},
      {R"({"nodeId": "1", "childIds": ["2", 3]})",
       "a node's \"childIds\" holds an integer, not a string"},
      {R"({"nodeId": "1", "properties": [{"value": {"value": true}}]})", "a property has no name"},
      {R"({"nodeId": "1", "properties": [{"name": null, "value": {}}]})",
       "a property's name is null"},
  };
  for (const auto& [node, why] : cases) {
    // Pieces of three bytes split keys and values between feeds, so the messages must not depend
    // on where the reply is cut.
    const auto tree = read_ax_tree(fmt::format(R"({{"nodes": [{}]}})", node), 3);
    ASSERT_FALSE(tree) << node;
    EXPECT_EQ(tree.error(), fmt::format("Failed to parse AX tree response: {}", why));
  }
  // Null in an optional field counts as absent, so ignored reads as false and there is no parent.
  // The number in frameId is no error either, as that field isn't checked. A property's null name,
  // above, is still refused.
  const auto lenient = read_ax_tree(
      R"({"nodes": [{"nodeId": "1", "parentId": null, "ignored": null, "backendDOMNodeId": null,
                     "childIds": null, "frameId": 7}]})");
  ASSERT_TRUE(lenient);
  EXPECT_FALSE(lenient->node(0).ignored);
  EXPECT_FALSE(lenient->parent_id(0));
}

TEST(DomSnapshot, PlacesAFramesNodesOnThePageHoweverItArrives) {
  // The main document holds an iframe at (100, 50) that shows 200 by 100 of its document, which
  // is scrolled down by 30. A third document belongs to no frame that shows.
  const Json reply = Json::parse(R"({"documents": [
    {"nodes": {"backendNodeId": [1, 2], "parentIndex": [-1, 0], "nodeName": [0, 1],
               "attributes": [[], [2, -1, 3]], "isClickable": {"index": [1, 7]},
               "contentDocumentIndex": {"index": [1], "value": [1]}},
     "layout": {"nodeIndex": [0, 1], "bounds": [[0, 0, 800, 600], [100, 50, 200, 100]]},
     "scrollOffsetX": 0, "scrollOffsetY": 0},
    {"nodes": {"backendNodeId": [3, 4, 5], "parentIndex": [-1, 0, 1], "nodeName": [0, 4, 5],
               "attributes": [[], [6, 7], []]},
     "layout": {"nodeIndex": [1, 2], "bounds": [[10, 40, 50, 20], [0, 0, 0, 10]]},
     "scrollOffsetY": 30},
    {"nodes": {"backendNodeId": [6], "nodeName": [5]},
     "layout": {"nodeIndex": [0], "bounds": [[1, 2, 3, 4]]}}],
   "strings": ["HTML", "IFRAME", "allowfullscreen", "title", "BUTTON", "SPAN", "type", 9]})");
  // Chromium sends a document's nodes before its layout, and the places before the boxes; the
  // same reply the other way round reads the same.
  const Json reversed = [&] {
    Json turned_reply = reply;
    for (Json& document : turned_reply["documents"]) {
      Json turned = Json::object();
      turned["layout"] = {{"bounds", document["layout"]["bounds"]},
                          {"nodeIndex", document["layout"]["nodeIndex"]}};
      for (const auto& [key, value] : document.items())
        if (key != "layout") turned[key] = value;
      document = std::move(turned);
    }
    return turned_reply;
  }();
  // One-byte pieces cut the reply inside every longer token, and the large piece delivers it
  // whole. The nodes must come out the same in all three runs.
  for (const auto& [given, piece] : {std::pair{&reply, size_t{1}}, std::pair{&reply, size_t{4096}},
                                     std::pair{&reversed, size_t{4096}}}) {
    const DomSnapshot dom = dom_of(*given, piece).value();
    // Positions run on through the documents: ids 1 and 2 are at 0 and 1, ids 3 to 5 at 2 to 4,
    // and id 6 at 5.
    ASSERT_EQ(dom.size(), 6U);
    const auto frame = dom.find(2).value();
    EXPECT_EQ(frame.tag_name, "iframe");
    EXPECT_TRUE(frame.clickable);
    // The attribute list is [2, -1, 3]: -1 stands for an empty value, and the last name has no
    // value to pair with, so title is absent. The clickable index 7 names no node and is passed
    // over.
    EXPECT_EQ(frame.attribute("allowfullscreen"), "");
    EXPECT_EQ(frame.attribute("title"), std::nullopt);
    const auto button = dom.find(4).value();
    // The value points at entry 7 of the strings, which is a number, so the attribute is dropped
    // and the reply is still accepted.
    EXPECT_EQ(button.attribute("type"), std::nullopt);
    EXPECT_EQ(button.bounds, (CssBoundingBox{10, 40, 50, 20}));
    // The frame's corner is added and its scrolling taken away: 100 + 10 = 110 across and 50 + 40
    // - 30 = 60 down.
    EXPECT_EQ(button.page_bounds, (CssBoundingBox{110, 60, 50, 20}));
    // A box without width counts as no box. Node 6 has a box in its own document, but no place on
    // the page, since no frame shows that document.
    EXPECT_FALSE(dom.find(5)->bounds);
    EXPECT_TRUE(dom.find(6)->bounds);
    EXPECT_FALSE(dom.find(6)->page_bounds);
    EXPECT_EQ(dom.descendants(dom.node(2)), (std::vector<size_t>{3, 4}));
  }
  // A frame at the far end of the coordinates leaves its nodes there, without overflowing.
  const Json far = Json::parse(R"({"documents": [
    {"nodes": {"backendNodeId": [1], "contentDocumentIndex": {"index": [0], "value": [1]}},
     "layout": {"nodeIndex": [0], "bounds": [[2147483000, 100, 2147483647, 50]]}},
    {"nodes": {"backendNodeId": [2]}, "layout": {"nodeIndex": [0], "bounds": [[900, 10, 5, 5]]},
     "scrollOffsetX": -1000}], "strings": []})");
  // Across, 2147483000 + 900 + 1000 exceeds the 32-bit range and is held at 2147483647. Down, 100
  // + 10 = 110 is unaffected.
  EXPECT_EQ(dom_of(far).value().find(2)->page_bounds, (CssBoundingBox{2147483647, 110, 5, 5}));
  // Only the strings that the documents name are kept, so a document after them is refused.
  const auto late = read_reply<DomSnapshotReader>(R"({"documents": [{"nodes": {"backendNodeId":
    [1], "nodeName": [1]}}], "strings": ["text", "P"], "documents": [{"nodes": {}}]})");
  ASSERT_FALSE(late);
  EXPECT_THAT(late.error(), HasSubstr("a document comes after the strings"));
  EXPECT_EQ(dom_of({{"documents", {{{"nodes", {{"backendNodeId", {1}}, {"nodeName", {1}}}}}}},
                    {"strings", {"text", "P"}}})
                .value()
                .find(1)
                ->tag_name,
            "p");
  EXPECT_FALSE(dom_of({{"documents", Json::array()}}));
  EXPECT_FALSE(dom_of({{"documents", {{{"nodes", {{"backendNodeId", {"1"}}}}}}}, {"strings", {}}}));
}

}  // namespace
}  // namespace quovix
