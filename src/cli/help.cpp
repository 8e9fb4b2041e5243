/*
 * Answers help requests before the arguments are otherwise used, and composes the pages from the
 * option table. check_help_args finds the request and picks the default page, a category page, the
 * page of all options or the agent guide. Each page of options turns table rows into ArgRow
 * values, which table() then aligns and wraps. Options are described in the option table alone,
 * but --help and --agent-help are not in it, so their rows are written here by hand.
 */
#include "cli/help.h"

#include <algorithm>

#include "base/product.h"
#include "base/text.h"
#include "cli/agent_guide.md.h"
#include "cli/option.h"
#include "cli/parser.h"
#include "media/codecs.h"

namespace quovix {
namespace {

// Ties a heading of the option table to the name typed after --help and to the line shown at the
// top of its page.
struct Category {
  Heading heading;
  std::string_view name;
  std::string_view description;
};

// The order here is the order in which category names are listed. Heading::None has no entry, so a
// visible option under it would appear only on the page of all options.
constexpr Category kCategories[] = {
    {Heading::Core, "quovix", "Core options: output file, type, timeout, logging"},
    {Heading::Browser, "browser", "Viewport size, device emulation, headers, cookies, JavaScript"},
    {Heading::Image, "image", "Image output dimensions, duration, framerate"},
    {Heading::Video, "video", "Video output dimensions, duration, framerate"},
    {Heading::Document, "document", "PDF, markdown, and LLM output options"},
    {Heading::Navigator, "navigator", "Automated navigation with LLM-driven browser interaction"},
    {Heading::Archive, "archive", "WARC and HAR archival options"},
    {Heading::Diagnostics, "diagnostics", "Network logging and performance monitoring"},
    {Heading::Security, "security", "Sandbox, SSL, IP filtering, navigator safety"},
    {Heading::Server, "server", "HTTP server mode, binding, authentication, endpoints"},
};

// These are option ids, not flags, in the order shown on the default page. An id that is not in
// the option table makes option_by_id throw when the page is built.
constexpr std::string_view kCommonOptions[] = {"file_name",      "output_type", "browser_width",
                                               "browser_height", "full_page",   "process_timeout",
                                               "server",         "log_level"};

/// With less room than this beside the flags, descriptions go below them.
constexpr size_t kNarrowestDescription = 36;
// The indent of descriptions that go below their flags. Together with kNarrowestDescription it
// sets the least width a table is laid out for: 9 + 36 = 45 columns.
constexpr size_t kStackedIndent = 9;

// One entry of a help table, already in text form. short_flag includes its hyphen and is empty
// when there is none, and help_text may hold several lines.
struct ArgRow {
  std::string short_flag;
  std::string long_flag;
  std::string help_text;
};

std::string category_names() {
  std::vector<std::string_view> names;
  for (const auto& category : kCategories) names.push_back(category.name);
  return join(names, ", ");
}

// Starts with a line feed because it is appended to the help text of output_type. The line of
// missing types is left out when every type has its codec.
std::string output_type_availability() {
  std::vector<OutputType> available;
  std::vector<OutputType> missing;
  for (const auto type : all_output_types())
    (codec_available(type) ? available : missing).push_back(type);
  auto lines = "\n✓ " + join(available, ", ");
  if (!missing.empty()) lines += "\n✗ " + join(missing, ", ");
  return lines;
}

ArgRow option_row(const Option& option) {
  ArgRow row{"", option.display(), std::string(option.help)};
  // The braces make a string of two characters, such as "-f".
  if (option.traits.short_flag != '\0') row.short_flag = {'-', option.traits.short_flag};
  // The only description that depends on the machine, which is why it cannot stand in the constant
  // option table.
  if (option.id == "output_type") row.help_text += output_type_availability();
  // An empty line sets a description of several lines apart from the next.
  if (row.help_text.contains('\n')) row.help_text += '\n';
  return row;
}

// check_help_args handles this flag itself, so visible_rows cannot supply it and each page that
// shows it adds this row.
ArgRow agent_help_row() {
  return {"", "--agent-help", "Usage information tailored for automated agents."};
}

// Collects rows in table order, for one heading or, without one, for all of them.
std::vector<ArgRow> visible_rows(std::optional<Heading> heading) {
  std::vector<ArgRow> rows;
  for (const auto& option : all_options()) {
    // Positional URLs are left out because they have no flag to list; their display form is
    // "[URLS]...".
    if (option.traits.hidden || option.is_positional()) continue;
    if (!heading || option.heading == heading) rows.push_back(option_row(option));
  }
  return rows;
}

/// Breaks at blanks, and inside a word only when it is longer than a line.
std::vector<std::string_view> wrap(std::string_view text, size_t width) {
  // The pieces are views into the caller's text, which must outlive them. width must be above 0,
  // or a long word would yield empty pieces and never get shorter; table() passes at least 36.
  std::vector<std::string_view> lines;
  for (auto line : split(text, "\n")) {
    // Counts characters rather than bytes, so that a mark such as "✓" takes one place and not
    // three.
    while (char_count(line) > width) {
      // Looks one character past the width, since a blank just there still lets the line be full.
      // With width 5, "a bcd ef" is searched in "a bcd ", the blank is at 5 and the piece is "a
      // bcd". Searching only five characters would find the blank at 1 and break after "a".
      const auto blank = take_chars(line, width + 1).rfind(' ');
      const auto head =
          blank == std::string_view::npos ? take_chars(line, width) : line.substr(0, blank);
      lines.push_back(head);
      // Dropping the blank at the break keeps the next piece from starting with it. It also
      // ensures progress when the line begins with a blank and the piece before it is empty.
      line = trim_start(line.substr(head.size()));
    }
    // What is left fits. An empty line is kept too, because descriptions use one to set themselves
    // apart.
    lines.push_back(line);
  }
  return lines;
}

// Lays the rows out in aligned columns, with descriptions beside the flags or, when the terminal
// is narrow, below them. The result has no final line feed, so the pages add their own.
std::string table(const std::vector<ArgRow>& rows, std::optional<size_t> terminal_width) {
  // The widest flags of the given rows set the columns, so a category page can be narrower than
  // the page of all options.
  size_t short_width = 0;
  size_t long_width = 0;
  for (const auto& row : rows) {
    short_width = std::max(short_width, row.short_flag.size());
    long_width = std::max(long_width, row.long_flag.size());
  }
  // Without a terminal width the limit is SIZE_MAX and only the line feeds in the descriptions
  // break lines. A terminal below 45 columns is treated as having 45, which keeps the subtraction
  // below from wrapping round.
  const auto width =
      std::max(terminal_width.value_or(SIZE_MAX), kStackedIndent + kNarrowestDescription);
  std::vector<std::string> lines;
  for (const auto& row : rows) {
    // Two blanks, the short flag, a blank, the long flag and two blanks. Padding gives each row a
    // lead of the same size, so the whole table is either stacked or side by side.
    auto lead =
        fmt::format("  {:{}} {:{}}  ", row.short_flag, short_width, row.long_flag, long_width);
    // With short flags of 2 and long flags of 20 characters, the lead is 2 + 2 + 1 + 20 + 2 = 27.
    // Descriptions then stay beside the flags from 27 + 36 = 63 columns on.
    if (width < lead.size() + kNarrowestDescription) {
      lines.emplace_back(trim_end(lead));
      // The flags have just been written on a line of their own, so the lead becomes blanks alone
      // and also leaves more room for the description.
      lead.assign(kStackedIndent, ' ');
    }
    for (const auto piece : wrap(row.help_text, width - lead.size())) {
      // Trimming turns the padding of an empty description line into a truly empty line.
      lines.emplace_back(trim_end(lead + std::string(piece)));
      // After the first piece the lead is blank but equally long, so the flags show once and the
      // other lines align under the description.
      lead.assign(lead.size(), ' ');
    }
  }
  return join(lines, "\n");
}

std::string page_head() {
  return fmt::format("quovix {} - Website screenshot and capture tool\n\n{}\n\n", kVersion,
                     usage_line(kProductName));
}

// Shows the short selection of common options, then the two help flags, which point to the rest.
std::string default_page(std::optional<size_t> width) {
  std::vector<ArgRow> rows;
  for (const auto id : kCommonOptions) rows.push_back(option_row(option_by_id(id)));
  rows.push_back(agent_help_row());
  // This text names the categories from kCategories, so a new category appears here without
  // further change.
  rows.push_back(
      {"-h", "--help [<category>]",
       fmt::format("Show help. Pass a category for its flags, or `--help all` for everything.\n"
                   "Categories: {}\n",
                   category_names())});
  return fmt::format("{}Common options:\n\n{}\n\n", page_head(), table(rows, width));
}

std::string all_options_page(std::optional<size_t> width) {
  // No heading means every visible option, including any whose heading has no category page.
  auto rows = visible_rows(std::nullopt);
  rows.push_back(agent_help_row());
  // The sort moves the appended --agent-help row into its alphabetical place, and gives one order
  // in place of the table's grouping.
  std::ranges::sort(rows, {}, &ArgRow::long_flag);
  return page_head() + table(rows, width) + "\n";
}

EarlyExit category_page(std::string_view name, std::optional<size_t> width) {
  // Tested before the categories, so "all" is a reserved name that no category could use.
  if (equals_ignore_case(name, "all")) return {0, all_options_page(width)};
  for (const auto& category : kCategories) {
    if (!equals_ignore_case(name, category.name)) continue;
    return {0, fmt::format("quovix {}\n\n{} - {}\n\n{}\n\n", kVersion, ascii_upper(category.name),
                           category.description, table(visible_rows(category.heading), width))};
  }
  // The nonzero exit code marks this text as an error, and by the contract of EarlyExit it belongs
  // on standard error.
  return {
      1, fmt::format("Unknown help category '{}'. Valid categories: {}\n", name, category_names())};
}

}  // namespace

// Looks at the arguments as plain text from left to right, without parsing them, so help is given
// even when the rest of the command line would be refused. The first match decides, and later help
// flags are ignored.
std::optional<EarlyExit> check_help_args(std::span<const std::string> arguments,
                                         std::optional<size_t> terminal_width) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const auto& argument = arguments[i];
    // The embedded guide holds a placeholder for the homepage, which is filled in on each request.
    if (argument == "--agent-help")
      return EarlyExit{0, replace_all(embedded::agent_guide_md, "{{homepage}}", kHomepage)};
    // With "=", the name is taken whatever it looks like, so a wrong one leads to the unknown
    // category message and not to the default page.
    if (const auto name = strip_prefix(argument, "--help="))
      return category_page(*name, terminal_width);
    if (argument != "-h" && argument != "--help") continue;
    // The next word is taken as a category unless it starts with a hyphen. "-h video" shows the
    // video page and "-h --quiet" the default page, while "-h page.html" is answered with the
    // unknown category message.
    if (i + 1 < arguments.size() && !arguments[i + 1].starts_with('-'))
      return category_page(arguments[i + 1], terminal_width);
    return EarlyExit{0, default_page(terminal_width)};
  }
  return std::nullopt;
}

}  // namespace quovix
