#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "base/json_fwd.h"
#include "cli/quovix_args.h"

namespace quovix {

/// The help category of an option, in the order of the help pages.
enum class Heading {
  Core,
  Browser,
  Image,
  Video,
  Document,
  Navigator,
  Archive,
  Diagnostics,
  Security,
  Server,
  None,
};

/// What of an option's value must not be shown.
enum class Secret {
  None,
  Whole,
  UserInfo,    ///< The user information, when the value is a URL.
  Connection,  ///< The key or password, with or without a scheme, and `header=` values.
  Header,      ///< The value of a header that carries credentials.
  Cookie,      ///< The cookie's value.
};

struct OptionTraits {
  char short_flag = '\0';
  std::string_view long_flag;  ///< When it is not the id with hyphens.
  bool hidden = false;
  bool exclusive = false;       ///< Must be the only argument.
  bool optional_value = false;  ///< Standing alone, it takes its type's first or empty value.
  bool hyphen_values = false;   ///< The next argument is its value even if it looks like an option.
  bool word_sized = false;      ///< The schema calls its integer "uint" rather than "uint64".
  std::string_view needs;
  std::string_view conflicts_with;
  std::string_view api_name;  ///< The matching request field, when it is not named like the id.
  Secret secret = Secret::None;
};

template <class... Values>
using ArgsMemberOf = std::variant<Values QuovixArgs::*...>;

/// One row of the table that drives the parser, the help pages, the schema and the reproductions.
/// The member's type decides how values are read, and its initial value is the default.
struct Option {
  using Member = ArgsMemberOf<
      bool, uint32_t, double, MarkdownFormat, std::vector<std::string>, std::optional<std::string>,
      std::optional<fs::path>, std::optional<OptionalPath>, std::optional<uint32_t>,
      std::optional<uint64_t>, std::optional<double>, std::optional<OutputType>,
      std::optional<BmpPixelFormat>, std::optional<SitemapFormat>, std::optional<VisionDeficiency>,
      std::optional<LoadWaitBoundary>, std::optional<GeoUri>, std::optional<log::Level>>;

  bool is_positional() const { return id == "urls"; }
  bool takes_value() const { return !value_name.empty(); }
  bool is_list() const;
  /// Such as "--wait-for".
  std::string flag() const;
  /// Such as "--wait-for <WAIT_FOR>".
  std::string display() const;
  std::string_view api_name() const { return traits.api_name.empty() ? id : traits.api_name; }

  /// The option's value in `args`: null when absent, true when it stands alone, and otherwise a
  /// boolean, a number, the text that parses to it, or an array of texts.
  Json value_in(const QuovixArgs& args) const;

  std::string_view id;
  Member member;
  Heading heading;
  std::string_view value_name;
  std::string_view help;
  OptionTraits traits;
};

/// In the order of the help pages, the positional URLs first.
std::span<const Option> all_options();

/// `id` must be in the table.
const Option& option_by_id(std::string_view id);
/// Null for a request field that no option matches.
const Option* option_for_field(std::string_view api_name);

/// Every option with its value, secrets included, on one line: a text that differs whenever the
/// options do.
std::string dump_options(const QuovixArgs& args);

}  // namespace quovix
