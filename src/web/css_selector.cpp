#include "web/css_selector.h"

#include <algorithm>
#include <array>

#include "base/text.h"

namespace quovix {
namespace {

constexpr int kMaxNesting = 32;

/// Recursive descent over Selectors Level 4. A rule that returns false leaves `rest_` at the
/// fault.
class SelectorChecker {
 public:
  explicit SelectorChecker(std::string_view selector) : rest_(selector) {}

  Result<> check() {
    if (selector_list(false) && rest_.empty()) return {};
    if (depth_ > kMaxNesting) return fail("selector is nested too deeply");
    if (rest_.empty()) return fail("unexpected end of selector");
    return fail("unexpected input at \"{}\"", rest_);
  }

 private:
  bool selector_list(bool relative) {
    do {
      skip_space();
      if (relative) combinator();
      if (!complex_selector()) return false;
    } while (take(","));
    return true;
  }

  bool complex_selector() {
    while (compound_selector()) {
      bool spaced = skip_space();
      if (rest_.empty() || rest_.starts_with(',') || rest_.starts_with(')')) return true;
      if (!combinator() && !spaced) return false;
    }
    return false;
  }

  bool combinator() {
    bool found = take(">") || take("+") || take("~");
    skip_space();
    return found;
  }

  bool compound_selector() {
    auto length = rest_.size();
    if (take("*|") || take("|")) {
      if (!take("*") && !identifier()) return false;
    } else if (!take("*")) {
      identifier();
    }
    for (bool valid = true; valid;) {
      if (take("#") || take("."))
        valid = identifier();
      else if (take("["))
        valid = attribute();
      else if (take("::") || take(":"))
        valid = pseudo();
      else if (!take("&"))
        return rest_.size() < length;
    }
    return false;
  }

  bool attribute() {
    skip_space();
    take("*|");
    if (!identifier()) return false;
    skip_space();
    if (take("=") || take("~=") || take("|=") || take("^=") || take("$=") || take("*=")) {
      skip_space();
      if (!identifier() && !string()) return false;
      skip_space();
      if (take("i") || take("I") || take("s") || take("S")) skip_space();
    }
    return take("]");
  }

  bool pseudo() {
    static constexpr std::array kTakeSelectors{"not", "is", "where", "has"};
    auto start = rest_;
    if (!identifier()) return false;
    auto name = ascii_lower(start.substr(0, start.size() - rest_.size()));
    if (!take("(")) return true;
    if (++depth_ > kMaxNesting) return false;
    bool takes_selectors = std::ranges::count(kTakeSelectors, name) > 0;
    if (!(takes_selectors ? selector_list(name == "has") : arguments())) return false;
    --depth_;
    return take(")");
  }

  /// Anything with balanced parentheses, such as "2n + 1 of .item".
  bool arguments() {
    skip_space();
    if (rest_.starts_with(')')) return false;
    for (int open = 0; !rest_.empty();) {
      if (string() || identifier()) continue;
      if (rest_.empty()) break;
      if (rest_.front() == '(') ++open;
      if (rest_.front() == ')' && --open < 0) return true;
      rest_.remove_prefix(1);
    }
    return false;
  }

  bool identifier() {
    auto is_name = [](char c) {
      return is_ascii_alnum(c) || c == '-' || c == '_' || static_cast<unsigned char>(c) >= 0x80;
    };
    auto first = rest_.substr(rest_.starts_with('-') ? 1 : 0);
    if (first.empty() || is_ascii_digit(first[0])) return false;
    if (!is_name(first[0]) && (first[0] != '\\' || first.size() < 2)) return false;
    while (!rest_.empty()) {
      if (is_name(rest_.front()))
        rest_.remove_prefix(1);
      else if (!escape())
        break;
    }
    return true;
  }

  bool escape() {
    if (rest_.size() < 2 || !take("\\")) return false;
    auto digits = rest_.substr(0, 6);
    digits = digits.substr(0, digits.find_first_not_of("0123456789abcdefABCDEF"));
    rest_.remove_prefix(std::max<std::size_t>(digits.size(), 1));
    if (!digits.empty()) take(" ");
    return true;
  }

  bool string() {
    auto quote = rest_.substr(0, 1);
    if (!take("\"") && !take("'")) return false;
    while (!rest_.empty() && !rest_.starts_with('\n')) {
      if (take(quote)) return true;
      if (!escape()) rest_.remove_prefix(1);
    }
    return false;
  }

  bool skip_space() {
    auto length = rest_.size();
    while (true) {
      rest_.remove_prefix(std::min(rest_.find_first_not_of(" \t\n\r\f"), rest_.size()));
      if (!take("/*")) return rest_.size() < length;
      rest_.remove_prefix(std::min(rest_.find("*/"), rest_.size()));
      take("*/");
    }
  }

  bool take(std::string_view token) {
    if (!rest_.starts_with(token)) return false;
    rest_.remove_prefix(token.size());
    return true;
  }

  std::string_view rest_;
  int depth_ = 0;
};

}  // namespace

Result<> check_css_selector(std::string_view selector) { return SelectorChecker(selector).check(); }

}  // namespace quovix
