/*
 * Parses and renders a small subset of Jinja: text, prints with at most one filter, if, for and
 * include. `add_template` turns a source into a tree of nodes, and `render` walks that tree,
 * appending to a single output string. The nodes hold views into the source, which must therefore
 * outlive the environment. Included templates and filters are looked up during rendering, so they
 * may be added in any order, and an unknown one is an error only once it is reached.
 */
#include "llm/jinja.h"

#include <algorithm>

#include "base/json.h"
#include "base/text.h"

namespace quovix {
namespace {

using Node = JinjaEnvironment::Node;
using Words = std::vector<std::string_view>;

// A recursive-descent parser over `rest_`, the source not yet read. `parse_block` and
// `parse_statement` call each other for nested blocks, and the tag that closes a block is consumed
// by the inner call and judged by the caller.
class Parser {
 public:
  explicit Parser(std::string_view source) : rest_(source) {}

  /// Reads nodes up to the tag that ends their block, and gives that tag's words. They are empty
  /// at the end of the source.
  Result<Words> parse_block(std::vector<Node>& nodes) {
    while (true) {
      // Text comes before each tag, even if it is empty. Afterwards `rest_` is either empty or
      // starts with a tag, so testing for "{{" is enough to tell the two kinds apart.
      nodes.push_back({.text = take_text()});
      if (rest_.empty()) return Words{};
      const bool is_print = rest_.starts_with("{{");
      QUOVIX_TRY_ASSIGN(Words words, take_tag(is_print ? "}}" : "%}"));
      // Covers elif, else, endif and endfor. Whether the tag fits is not known here; the caller
      // compares it with what it expects. `words[0]` exists because `take_tag` refuses an empty
      // tag.
      if (!is_print && (words[0].starts_with("el") || words[0].starts_with("end"))) return words;
      QUOVIX_TRY_ASSIGN(Node node, is_print ? parse_print(words) : parse_statement(words));
      nodes.push_back(std::move(node));
    }
  }

 private:
  std::string_view take_text() {
    // A marker that is not found gives `npos`, the largest value, so `min` picks the nearer one,
    // and with neither the text runs to the end.
    const auto text = rest_.substr(0, std::min(rest_.find("{{"), rest_.find("{%")));
    rest_.remove_prefix(text.size());
    // A dash right after the opener strips the white space before the tag, one before the closer
    // strips what follows it: "a {%- if x -%} b" leaves "a" and "b".
    return rest_.size() > 2 && rest_[2] == '-' ? trim_end(text) : text;
  }

  Result<Words> take_tag(std::string_view closer) {
    const auto parts = split_once(rest_.substr(2), closer);
    if (!parts) return fail("a tag lacks its \"{}\"", closer);
    rest_ = parts->first.ends_with('-') ? trim_start(parts->second) : parts->second;
    // Words are split at white space alone, so a quoted string that holds a space becomes several
    // words and makes the condition unsupported.
    Words words = split_white_space(trim_chars(parts->first, "-"));
    if (words.empty()) return fail("a tag is empty");
    return words;
  }

  static Result<Node> parse_print(const Words& words) {
    // Either `{{ a }}` or `{{ a | f }}`. The bar must have space around it to count as a word.
    if (words.size() != 1 && (words.size() != 3 || words[1] != "|")) return unsupported(words);
    return Node{.kind = Node::Kind::Print, .words = words};
  }

  Result<Node> parse_statement(const Words& words) {
    if (words[0] == "if") return parse_if(words);
    if (words[0] == "include" && words.size() == 2)
      return Node{.kind = Node::Kind::Include, .text = trim_chars(words[1], "\"")};
    if (words[0] != "for" || words.size() != 4 || words[2] != "in") return unsupported(words);
    Node loop{.kind = Node::Kind::For, .words = words};
    QUOVIX_TRY_ASSIGN(const Words end, parse_block(loop.body));
    // Also catches the end of the source, where the words are empty.
    if (end != Words{"endfor"}) return fail("\"for\" lacks its \"endfor\"");
    return loop;
  }

  /// An "elif" becomes an "if" within the "else".
  Result<Node> parse_if(const Words& words) {
    // The number of words tells the forms apart, and `Scope::holds` relies on it: 2 for `if a`, 3
    // for `if not a`, 4 for `if a == "b"`.
    const bool is_condition = words.size() == 2 || (words.size() == 3 && words[1] == "not") ||
                              (words.size() == 4 && words[2] == "==");
    if (!is_condition) return unsupported(words);
    Node branch{.kind = Node::Kind::If, .words = words};
    QUOVIX_TRY_ASSIGN(Words end, parse_block(branch.body));
    if (!end.empty() && end[0] == "elif") {
      // The inner call consumes the "endif" that closes the whole chain, so this branch must
      // return without looking for one.
      QUOVIX_TRY_ASSIGN(Node next, parse_if(end));
      branch.otherwise.push_back(std::move(next));
      return branch;
    }
    if (end == Words{"else"}) {
      QUOVIX_TRY_ASSIGN(end, parse_block(branch.otherwise));
    }
    if (end != Words{"endif"}) return fail("\"if\" lacks its \"endif\"");
    return branch;
  }

  static Result<Node> unsupported(const Words& words) {
    return fail("unsupported tag \"{}\"", join(words, " "));
  }

  std::string_view rest_;
};

bool is_truthy(const Json& value) {
  // `Json::empty()` is false for any string, so an empty string needs a test of its own.
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  return !value.empty() && value != false && value != 0;
}

/// A string as it is, null as nothing and any other value as JSON, in `dumped` if it must be made.
std::string_view printed(const Json& value, std::string& dumped) {
  // The result is a view of `value` or of `dumped`, and is valid as long as both are.
  if (value.is_string()) return value.get_ref<const std::string&>();
  if (!value.is_null()) dumped = dump_json(value);
  return dumped;
}

/// A value may be a whole page. The output is given room for twice what it then holds, as a string
/// grows anyway, so that the text after such a value does not copy it again.
void append(std::string& output, std::string_view text) {
  // With 10 characters held and 1000 to add, 2020 are reserved, so another 1010 fit without a new
  // copy.
  if (output.size() + text.size() > output.capacity())
    output.reserve(2 * (output.size() + text.size()));
  output += text;
}

}  // namespace

/// The context, or a loop variable in front of the scope around the loop.
struct JinjaEnvironment::Scope {
  const Json& lookup(std::string_view path) const {
    // `item.name` finds `item` through the scopes first, then takes its member.
    if (const auto parts = split_once(path, "."))
      return member(lookup(parts->first), parts->second);
    if (outer == nullptr) return member(value, path);
    // The innermost loop is asked first, so its variable hides an outer one of the same name.
    return path == variable ? value : outer->lookup(path);
  }

  /// `words` are those of an "if" or "elif" tag.
  bool holds(const Words& words) const {
    if (words.size() == 4) return as_string(lookup(words[1])) == trim_chars(words[3], "\"");
    // Two words ask for a true value and three, with "not", for a false one. The path is the last
    // word in both.
    return is_truthy(lookup(words.back())) == (words.size() == 2);
  }

  // Neither the value nor the outer scope is owned. Scopes live on the stack of the rendering
  // calls that nest inside one another.
  const Json& value;
  std::string_view variable{};
  const Scope* outer = nullptr;
};

void JinjaEnvironment::add_filter(std::string name, Filter filter) {
  filters_[std::move(name)] = filter;
}

Result<> JinjaEnvironment::add_template(std::string name, std::string_view source) {
  std::vector<Node> nodes;
  // One final newline is dropped, as Jinja does by default: "a\n\n" keeps the first.
  const auto end = Parser(strip_suffix(source, "\n").value_or(source)).parse_block(nodes);
  if (!end) return fail("{} in template {}", end.error(), name);
  // Nothing is open at the top level, so a closing tag that arrives here is a stray one.
  if (!end->empty()) return fail("unexpected \"{}\" in template {}", end->front(), name);
  // Stored after the parse has succeeded, so a faulty source does not replace a template of the
  // same name.
  templates_[std::move(name)] = std::move(nodes);
  return {};
}

Result<std::string> JinjaEnvironment::render(std::string_view name, const Json& context) const {
  std::string output;
  QUOVIX_TRY(render_template(name, Scope{context}, output));
  return output;
}

Result<> JinjaEnvironment::render_template(std::string_view name, const Scope& scope,
                                           std::string& output) const {
  const auto found = templates_.find(name);
  if (found == templates_.end()) return fail("unknown template {}", name);
  return render_nodes(found->second, scope, output);
}

Result<> JinjaEnvironment::render_nodes(const std::vector<Node>& nodes, const Scope& scope,
                                        std::string& output) const {
  for (const Node& node : nodes) QUOVIX_TRY(render_node(node, scope, output));
  return {};
}

Result<> JinjaEnvironment::render_node(const Node& node, const Scope& scope,
                                       std::string& output) const {
  switch (node.kind) {
    case Node::Kind::Text:
      append(output, node.text);
      break;
    case Node::Kind::Print: {
      // Declared outside the call because `text` may point into it until it is appended.
      std::string dumped;
      const std::string_view text = printed(scope.lookup(node.words[0]), dumped);
      if (node.words.size() == 1) {
        append(output, text);
        break;
      }
      const auto filter = filters_.find(node.words[2]);
      if (filter == filters_.end()) return fail("unknown filter {}", node.words[2]);
      // A filter gets the printed text, not the JSON value: null reaches it as an empty string.
      append(output, filter->second(text));
      break;
    }
    case Node::Kind::If:
      return render_nodes(scope.holds(node.words) ? node.body : node.otherwise, scope, output);
    case Node::Kind::For:
      for (const Json& item : elements(scope.lookup(node.words[3])))
        QUOVIX_TRY(render_nodes(node.body, Scope{item, node.words[1], &scope}, output));
      break;
    case Node::Kind::Include:
      // The scope is passed on, so an included template sees the loop variables around its tag.
      return render_template(node.text, scope, output);
  }
  return {};
}

}  // namespace quovix
