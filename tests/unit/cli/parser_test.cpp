/*
 * Feeds whole command lines to the parser and the help lookup. Lines that must succeed are read
 * back as argument fields; those that must fail are checked for their exit code and a telling part
 * of the message.
 */
#include "cli/parser.h"

#include <gmock/gmock.h>

#include "cli/help.h"
#include "support/command_line.h"

namespace quovix {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

TEST(Parser, TakesValuesInEverySpelling) {
  // A short option's value may be attached, follow "=" or be the next word, and flags can be
  // bundled in front: "-qx5" is -q and -x 5.
  for (const auto* line :
       {"-q -x 5", "-qx5", "-qx=5", "--browser-width 5 --quiet", "-q --browser-width=+5"}) {
    const auto args = parsed(line);
    EXPECT_TRUE(args.quiet) << line;
    EXPECT_EQ(args.browser_width, 5U) << line;
  }
  for (const auto* line : {"-l DEBUG", "-l 4"})
    EXPECT_EQ(parsed(line).log_level, log::Level::Debug);
  // A negative number has to be joined by "="; as a separate word, "-1" leaves the option without
  // its value.
  EXPECT_EQ(parsed("--process-timeout=-1").process_timeout, -1);
}

TEST(Parser, ListsKeepTheirOrderAndTheirCommas) {
  // The first lone "-" is a URL and the second the value of -f. After "--" even "-q" is a URL, and
  // --chromium-arg takes the next word despite its dashes.
  const auto args = parsed("a -H x:1,2 - -H y:3 --chromium-arg --flag=1 -f - -- -q");
  EXPECT_THAT(args.urls, ElementsAre("a", "-", "-q"));
  EXPECT_THAT(args.headers, ElementsAre("x:1,2", "y:3"));
  EXPECT_THAT(args.chromium_arg, ElementsAre("--flag=1"));
  EXPECT_TRUE(args.writes_to_stdout());
}

TEST(Parser, OptionalValuesMayBeLeftOut) {
  EXPECT_FALSE(parsed("").server_cache);
  // The outer optional says whether the option was given, the inner one whether it had a value.
  // "-q" is not swallowed as a directory.
  EXPECT_EQ(parsed("--server-cache -q").server_cache.value(), std::nullopt);
  EXPECT_EQ(parsed("--server-cache dir").server_cache.value(), "dir");
  EXPECT_EQ(parsed("--crawl-url-is-sitemap").crawl_url_is_sitemap, SitemapFormat::Auto);
  EXPECT_EQ(parsed("--crawl-url-is-sitemap text").crawl_url_is_sitemap, SitemapFormat::Text);
}

TEST(Parser, OnlyPathsMayHoldArbitraryBytes) {
  EXPECT_EQ(parse_command_line(std::vector<std::string>{"-f", "\xff.png"})->file_name, "\xff.png");
  EXPECT_FALSE(parse_command_line(std::vector<std::string>{"--user-agent", "\xff"}));
}

TEST(Parser, NamesTheProgramAsItWasStarted) {
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/bin/other", "other"}, {"other", "other"}, {"/opt/\xff", "quovix"}, {"", "quovix"}};
  // The fallback name serves when the last part of the path is empty or not valid UTF-8.
  for (const auto& [path, name] : cases) EXPECT_EQ(program_name(path), name) << path;
}

TEST(Parser, ExplainsEachMistake) {
  // For "--unheard-of=secret" the expected text runs straight from the option's name to the usage,
  // so the value is not echoed.
  const std::pair<const char*, const char*> cases[] = {
      {"--ful-page",
       "unexpected argument '--ful-page' found\n\n  tip: a similar argument exists: '--full-page'"},
      {"--unheard-of=secret", "unexpected argument '--unheard-of' found\n\nUsage"},
      {"--urls a", "unexpected argument '--urls'"},
      {"-qh", "unexpected argument '-h' found"},
      {"--process-timeout -1",
       "a value is required for '--process-timeout <SECONDS>' but none was supplied"},
      {"--quiet=1", "unexpected value '1' for '--quiet' found; no more were expected"},
      {"-f a -f b", "the argument '--file-name <PATH>' cannot be used multiple times"},
      {"-x 4294967296", "invalid value '4294967296' for '--browser-width <WIDTH>': "},
      {"--markdown-format GFM", "[possible values: common, gfm]"},
      {"--wait-for js:", "'--wait-for <WAIT_FOR>': JavaScript event name cannot be empty"},
      {"--install-skill dir url", "'--install-skill <PATH>' cannot be used with one or more"},
      {"-s --mcp-local-server", "'--mcp-local-server' cannot be used with '--server'"},
      {"--har-capture-bodies", "required arguments were not provided:\n  --har <PATH>"},
  };
  for (const auto& [line, message] : cases) {
    const auto args = parse_command_line(words(line));
    ASSERT_FALSE(args) << line;
    EXPECT_EQ(args.error().exit_code, 2);
    EXPECT_THAT(args.error().text, HasSubstr(message));
  }
}

TEST(Help, TheFirstRequestDecidesWhereverItStands) {
  const auto page = [](std::string_view line) {
    return check_help_args(words(line), {}).value().text;
  };
  EXPECT_EQ(page("--server -h --quiet"), page("--help"));
  // The category is matched regardless of case, and the later --agent-help has no effect.
  EXPECT_EQ(page("--help=Browser --agent-help"), page("-h browser"));
  EXPECT_THAT(page("--help="), HasSubstr("Unknown help category ''"));
  // Neither a bundled "-qh" nor an upper-case "--HELP" counts as a request for help.
  EXPECT_FALSE(check_help_args(words("-qh --HELP"), {}));
}

TEST(Help, FitsATerminalWithoutLosingWords) {
  const auto wrapped = check_help_args(words("-h all"), 80).value().text;
  for (const auto line : split_lines(wrapped)) EXPECT_LE(char_count(line), 80U) << line;
  const auto unwrapped = check_help_args(words("-h all"), {}).value().text;
  // Compared without white space, since wrapping may change only that.
  EXPECT_EQ(join(split_white_space(wrapped), ""), join(split_white_space(unwrapped), ""));
}

}  // namespace
}  // namespace quovix
