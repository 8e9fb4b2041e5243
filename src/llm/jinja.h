#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"
#include "base/result.h"

namespace quovix {

/// A set of named templates in a subset of Jinja: `{{ a.b | filter }}`, `if`/`elif`/`else` on
/// `a.b`, `not a.b` or `a == "text"`, `for`, `include`, and "-" to remove white space beside a tag.
/// Nothing is escaped, an unknown name is empty, and a source's final line feed is dropped.
class JinjaEnvironment {
 public:
  using Filter = std::string (*)(std::string_view);

  /// A piece of text, a value to print, or a statement with what it encloses.
  struct Node {
    enum class Kind { Text, Print, If, For, Include };

    Kind kind = Kind::Text;
    std::string_view text{};
    std::vector<std::string_view> words{};
    std::vector<Node> body{};
    std::vector<Node> otherwise{};
  };

  void add_filter(std::string name, Filter filter);

  /// `source` must outlive the environment.
  Result<> add_template(std::string name, std::string_view source);

  Result<std::string> render(std::string_view name, const Json& context) const;

 private:
  struct Scope;

  Result<> render_template(std::string_view name, const Scope& scope, std::string& output) const;
  Result<> render_nodes(const std::vector<Node>& nodes, const Scope& scope,
                        std::string& output) const;
  Result<> render_node(const Node& node, const Scope& scope, std::string& output) const;

  std::map<std::string, Filter, std::less<>> filters_;
  std::map<std::string, std::vector<Node>, std::less<>> templates_;
};

}  // namespace quovix
