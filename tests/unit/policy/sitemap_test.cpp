/*
 * Resolves sitemaps from a fixture server into the list of page URLs that may be captured. Each
 * test registers documents under paths and then calls resolve, which puts the follow filter and
 * the robots rules in front of the result. Indexes lead to further documents up to the given
 * depth, and the tests look at the URLs, their order, the requests made and the errors.
 */
#include "policy/sitemap.h"

#include <gmock/gmock.h>

#include "base/gzip.h"
#include "support/fixture_server.h"

namespace quovix {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class Sitemap : public testing::Test {
 protected:
  // Locations that start with a slash become URLs of the server, and others go in unchanged, so
  // callers escape them. The byte order mark and the spaces around each location are there for the
  // reader to skip.
  std::string xml(std::string_view root, std::initializer_list<std::string> locations) {
    std::string entries;
    for (const auto& location : locations)
      entries += fmt::format("<{0}><loc> {1} </loc></{0}>", root == "urlset" ? "url" : "sitemap",
                             location.starts_with('/') ? server.url(location) : location);
    return fmt::format("\xEF\xBB\xBF<?xml version='1.0'?><{0}>{1}</{0}>", root, entries);
  }

  auto resolve(std::string_view path, std::optional<SitemapFormat> format,
               std::uint32_t depth = 1) {
    // A URL in the first list passes even if the second matches it, as /denied/ok does; one in
    // neither list passes too.
    CaptureUrlGate gate{UrlFollowFilter::from_globs({"*/denied/ok"}, {"*/denied*"}).value(),
                        RobotsGate({}, false, std::nullopt)};
    return resolve_sitemap({server.url(path), format, depth}, {}, gate, {});
  }

  FixtureServer server;
};

TEST_F(Sitemap, FollowsIndexesToAdmittedPages) {
  server.reply("/robots.txt", "User-agent: *\nDisallow: /private");
  server.reply("/index.xml", xml("sitemapindex",
                                 {"/missing", "file:///etc/hostname", "/a.xml.gz", "/inner.xml"}));
  server.reply("/a.xml.gz",
               gzip(xml("urlset", {"/1?a&amp;b", "<![CDATA[" + server.url("/2") + "]]>", "/2#x",
                                   "/denied", "/denied/ok", "/private", "file:///etc/hostname"})));
  server.reply("/inner.xml", xml("sitemapindex", {"/index.xml", "/list"}));
  server.reply("/list", "# pages\r\n\r\n" + server.url("/3\r\n"), 200,
               {{"Content-Type", "text/plain"}});

  // Depth 1 reaches /a.xml.gz but not the documents that /inner.xml lists, so /3 is absent. /2#x
  // loses its fragment and becomes a duplicate of /2, and the missing child does not fail the
  // rest.
  EXPECT_THAT(resolve("/index.xml", std::nullopt).value(),
              ElementsAre(server.url("/1?a&b"), server.url("/2"), server.url("/denied/ok")));
  EXPECT_EQ(resolve("/index.xml", SitemapFormat::Auto, 9)->back(), server.url("/3"));
  // One request for each resolve call so far: /inner.xml points back to the index, which is not
  // fetched again.
  EXPECT_EQ(std::ranges::count(server.requests(), "/index.xml"), 2);
  EXPECT_EQ(resolve("/index.xml", SitemapFormat::Xml, 0).error(), "sitemap contained no URLs");
}

TEST_F(Sitemap, WhatIsNoSitemapFailsOnlyWhenOneWasAskedFor) {
  server.reply("/feed.xml", "<rss/>");
  // The list itself is well formed; the document type declaration is what gets it refused.
  server.reply("/dtd.xml", "<!DOCTYPE urlset [<!ENTITY a 'b'>]><urlset><url><loc>" + server.url() +
                               "</loc></url></urlset>");
  server.reply("/list.txt", server.url());
  for (const auto* path : {"/feed.xml", "/dtd.xml", "/list.txt", "/missing.xml"}) {
    EXPECT_THAT(resolve(path, std::nullopt).value(), IsEmpty()) << path;
    EXPECT_FALSE(resolve(path, SitemapFormat::Xml)) << path;
  }
}

}  // namespace
}  // namespace quovix
