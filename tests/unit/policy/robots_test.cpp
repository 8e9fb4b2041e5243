/*
 * Checks how robots.txt text becomes a verdict, first on the parser alone and then through the two
 * callers that fetch the file. RobotsRules takes the text and a user agent and answers for one
 * path at a time. The preflight check and RobotsGate get the text from a fixture server, where
 * status, redirects and caching also matter.
 */
#include <gmock/gmock.h>

#include "policy/robots_check.h"
#include "support/fixture_server.h"

namespace quovix {
namespace {

using testing::ElementsAre;

TEST(RobotsRules, FollowRfc9309) {
  struct Case {
    std::string text, path;
    bool allowed;
  };
  const std::string all = "User-agent: *\n";
  // The longest matching pattern decides, and Allow wins a tie. A group for the given user agent,
  // here mozilla, comes before a quovix group, which in turn replaces the * group; repeated groups
  // for one agent are merged.
  for (const auto& [text, path, allowed] : std::initializer_list<Case>{
           {all + "Disallow: /p\nAllow: /p/ok$", "/p/ok", true},
           {all + "Disallow: /p\nAllow: /p/ok$", "/p/ok2", false},
           {all + "Disallow: /p\nAllow: /p", "/p", true},
           {all + "Disallow:", "/", true},
           {all + "Disallow: /", "/robots.txt", true},
           {all + "Disallow: /*.pdf$ # comment", "/a.pdf/b.pdf", false},
           {all + "Disallow: /*?q=", "/a?q=1", false},
           {all + "Disallow: /ü/%7Ex", "/%c3%bc/~x", false},
           {all + "Disallow: /a/b", "/a%2Fb", true},
           {all + "Disallow: /a%2A", "/a*", false},
           {"\xEF\xBB\xBFuser-AGENT:*\rdisallow:/", "/", false},
           {"Disallow: /", "/", true},
           {all + "Disallow: /\nUser-agent: Quovix/1\nDisallow:", "/", true},
           {"User-agent: quovix\nUser-agent: other\nDisallow: /", "/", false},
           {"User-agent: quovix\nAllow: /x\nUser-agent: other\nDisallow: /", "/", true},
           {"User-agent: quovix\nAllow: /x\nUser-agent: quovix\nDisallow: /", "/y", false},
           {"User-agent: quovix\nAllow: /p\nUser-agent: mozilla\nDisallow: /", "/p", false}})
    EXPECT_EQ(RobotsRules(text, "Mozilla/5.0 (X11)").allows(path), allowed) << text << "\n" << path;
}

TEST(RobotsRules, SearchLessOfAHugePathTheMoreWildcardsThereAre) {
  std::string text = "User-agent: *\nDisallow: /*secret\nDisallow: /*.pdf$\n";
  const auto huge = '/' + std::string(2'000'000, 'a');
  EXPECT_FALSE(RobotsRules(text, "").allows(huge + "secret"));

  // None of these patterns can match, as the paths below contain no digit. They only add to the
  // searching, which shortens the part of a path that is looked at.
  for (int i = 0; i < 30'000; ++i) text += fmt::format("Disallow:/*a{}\n", i);
  const RobotsRules hostile(text, "");
  EXPECT_TRUE(hostile.allows(huge + "secret"));
  // A pattern that ends in $ is compared with the end of the path, so the length in front does not
  // hide it.
  EXPECT_FALSE(hostile.allows(huge + ".pdf"));
  EXPECT_FALSE(hostile.allows(huge.substr(0, 500) + "secret"));
}

TEST(Preflight, OnlyAReadableRefusalRefuses) {
  FixtureServer server;
  const std::string forbid = "User-agent: *\nDisallow: /";
  auto verdict = [&](bool skip) { return preflight_check(server.url("/p"), {}, skip, {}).verdict; };

  // The body forbids everything, but with an error status it is not taken as rules.
  server.reply("/robots.txt", forbid, 500);
  EXPECT_EQ(verdict(false), PreflightVerdict::Allowed);
  server.redirect("/robots.txt", "/moved");
  // The rule stands at the beginning, so it must count even though the comment after it makes the
  // file over 600,000 bytes long.
  server.reply("/moved", forbid + "\n#" + std::string(600'000, 'x'));
  EXPECT_EQ(verdict(false), PreflightVerdict::RobotsDisallowed);
  EXPECT_EQ(verdict(true), PreflightVerdict::Allowed);
  // The host is compared without regard to case and by whole labels, so neither agov nor a path of
  // /gov matches.
  EXPECT_TRUE(is_domain_bypassed("https://www.GOV.uk/") &&
              !is_domain_bypassed("https://agov.test/gov"));
}

TEST(RobotsGate, FetchesOnceAndCapsTheDelay) {
  FixtureServer server;
  server.reply("/robots.txt", "User-agent: *\nCrawl-delay: 2.5\nDisallow: /no");
  RobotsGate gate({}, false, std::nullopt);
  EXPECT_TRUE(gate.allows(server.url("/yes"), {}));
  EXPECT_FALSE(gate.allows(server.url("/no"), {}));
  EXPECT_EQ(gate.crawl_delay(server.url(), {}), 2500ms);
  EXPECT_EQ(gate.hosts_with_crawl_delay(), 1);
  // One fetch served both verdicts and the delay.
  EXPECT_THAT(server.requests(), ElementsAre("/robots.txt"));
  // The last constructor argument is the cap, which brings 2.5 seconds down to 1.
  EXPECT_EQ(RobotsGate({}, false, 1s).crawl_delay(server.url(), {}), 1s);
}

}  // namespace
}  // namespace quovix
