/*
 * Checks what filter lists and address blocklists decide, by feeding rule text in and comparing
 * the verdicts that come out. The engine tests build an AdblockEngine from one text of
 * newline-separated rules, then ask it about a URL together with the page that loads it and the
 * resource type, or read the hidden selectors out of the script it generates. The blocklist test
 * fills one manager from a local file and an HTTP source and changes both between loads, since a
 * reload builds on what the previous load left.
 */
#include <gmock/gmock.h>

#include "policy/list_manager.h"
#include "support/fixture_server.h"
#include "support/temp_dir.h"

namespace quovix {
namespace {

using testing::HasSubstr;

AdblockEngine engine(std::string rules) { return AdblockEngine(std::vector{std::move(rules)}); }

TEST(AdblockEngine, FollowsEasyListSyntax) {
  struct Case {
    std::string rules, url;
    bool blocked;
    std::string type = "script";
  };
  for (const auto& [rules, url, blocked, type] : std::initializer_list<Case>{
           {"||ads.com^", "https://x.ADS.com:8/a", true},
           {"||ads.com^", "https://bads.com/", false},
           {"||ads.com^", "https://ads.com.evil.org/", false},
           {"||ads.com^", "https://ads.com@b.org/x.ads.com/", false},
           {"||ads.com^", "https://ads.com/", true, "document"},
           {"/ads/*", "https://a.org/ads/", false, "document"},
           {"/ad*.js", "https://a.org/advert/1.js?x", true},
           {"/ad*.js\n@@/ad-ok.js", "https://a.org/ad-ok.js", false},
           {"/ad*.js$important\n@@/ad-ok.js", "https://a.org/ad-ok.js", true},
           {"/ad.js\n@@||site.com^$document", "https://a.org/ad.js", false},
           {"banner", "https://a.org/topbanners", true},
           {"|https://a.org/*.js|", "https://a.org/1.js/2.js", true},
           {".js|", "https://a.org/1.json", false},
           {"/track^", "https://a.org/track", true},
           {"/\\/[0-9]{3}\\.js$/", "https://a.org/123.js", true},
           {"/Ad.js$match-case", "https://a.org/ad.js", false},
           {"/x$image,font", "https://a.org/x", false},
           {"/x$~image", "https://a.org/x", true},
           {"/x$xmlhttprequest", "https://a.org/x", true, "xhr"},
           {"/x$third-party", "https://cdn.site.com/x", false},
           {"/x$~third-party", "https://cdn.site.com/x", true},
           {"$script,domain=site.com", "https://a.org/x", true},
           {"/x$domain=site.com|~www.site.com", "https://a.org/x", false},
           {"$domain=site.*", "https://a.org/x", true},
           {"/x$domain=site.*|~www.site.*", "https://a.org/x", false},
           {"/x$popup", "https://a.org/x", false},
           {"/x$removeparam=a", "https://a.org/x", false},
           {"! /x\n[Adblock]\n\n", "https://a.org/x", false}})
    EXPECT_EQ(engine(rules).check_blocked(url, "https://www.site.com/", type), blocked)
        << rules << " " << url;
}

TEST(AdblockEngine, JudgesAHugeUrlByItsBeginning) {
  auto lists = engine("||ads.com^\n/banner/*\n/x$domain=site.com");
  std::string labels;
  while (labels.size() < 2'000'000) labels += "a.";
  EXPECT_TRUE(lists.check_blocked("https://ads.com/" + labels, "", "image"));
  // This match begins two million characters in, beyond the part that is examined, so it does not
  // count.
  EXPECT_FALSE(lists.check_blocked("https://a.org/" + labels + "/banner/", "", "image"));
  EXPECT_FALSE(lists.check_blocked("https://ads." + labels + "org/", "", "image"));
  // The page's host must still be recognised by its end, however many labels stand in front of
  // site.com.
  EXPECT_TRUE(lists.check_blocked("https://a.org/x", "https://" + labels + "site.com/", "image"));
}

TEST(AdblockEngine, HidesBySiteAndRunsNothing) {
  auto lists = engine(
      "##.all\na.com,~b.a.com##.own\nc.com#@#.all\n##+js(alert)\n##x{color:red}\n"
      "d.com##.d\n@@||d.com^$generichide\nshop.*##.shop");
  // A site's own selectors come before the generic ones.
  EXPECT_THAT(*lists.cosmetic_injection_script("https://w.a.com/"),
              HasSubstr(R"([".own",".all"])"));
  EXPECT_THAT(*lists.cosmetic_injection_script("https://b.a.com/"), HasSubstr(R"([".all"])"));
  // The generichide exception takes away .all but leaves the selector written for d.com itself.
  EXPECT_THAT(*lists.cosmetic_injection_script("https://d.com/"), HasSubstr(R"([".d"])"));
  // The star in shop.* stands for a public suffix: co.uk is one, while the e.com of shop.e.com
  // below is not.
  EXPECT_THAT(*lists.cosmetic_injection_script("https://www.shop.co.uk/"),
              HasSubstr(R"([".shop",".all"])"));
  EXPECT_THAT(*lists.cosmetic_injection_script("https://shop.e.com/"), HasSubstr(R"([".all"])"));
  // The exception removes the one generic selector. That no script is left also shows that the +js
  // and {color:red} rules were dropped, as both are generic and would apply here.
  EXPECT_EQ(lists.cosmetic_injection_script("https://c.com/"), std::nullopt);
}

TEST(BlocklistManager, AFailedReloadKeepsOnlyThatSourcesEntries) {
  auto directory = make_temp_dir();
  auto file = (directory.path() / "list").string();
  FixtureServer server;
  NetworkAccess access;
  access.ip_filter.block_private_ranges();
  BlocklistManager manager({file, server.url("/list")}, access);
  // Takes a new snapshot on each call, so that the checks after the reload see its result.
  auto blocks = [&](const char* ip) { return manager.snapshot()->contains(*IpAddress::parse(ip)); };

  server.reply("/list", "192.0.2.0/24");
  ASSERT_TRUE(write_file(file, "# ours\n10.0.0.1 # one\r\nnonsense\n"));
  EXPECT_THAT(manager.load().error(), HasSubstr("blocklist source '" + file + "': line 3"));
  ASSERT_TRUE(write_file(file, "10.0.0.1 # one") && manager.load());

  server.reply("/list", "", 500);
  ASSERT_TRUE(write_file(file, "10.0.0.2"));
  manager.reload();
  EXPECT_TRUE(blocks("192.0.2.7") && blocks("10.0.0.2") && !blocks("10.0.0.1"));
}

}  // namespace
}  // namespace quovix
