#include <gtest/gtest.h>

#include "page/base_href.h"
#include "page/load_handler.h"
#include "page/load_timer.h"

namespace quovix {
namespace {

TEST(LoadTimer, IsIdleOnlyAfterTheLoadAndAQuietSpell) {
  Instant start = Clock::now();
  LoadTimer timer;
  EXPECT_FALSE(timer.is_network_idle0(start + 1h));

  timer.record_loaded(start);
  timer.record_load_started(start);
  EXPECT_FALSE(timer.is_network_idle0(start + 500ms));
  EXPECT_TRUE(timer.is_network_idle0(start + 501ms)) << "a long poll is not waited for";
  EXPECT_FALSE(timer.is_network_idle2(start + 999ms));
  EXPECT_TRUE(timer.is_network_idle2(start + 1000ms));

  timer.record_load_ended(start + 2s);
  EXPECT_FALSE(timer.is_network_idle0(start + 2499ms));
  EXPECT_TRUE(timer.is_network_idle0(start + 2500ms));
}

TEST(LoadErrors, WhatIsFatalDependsOnTheFrameAndOnWhoDrives) {
  using enum PageDriver;
  const std::pair<LoadFailure, const char*> cases[] = {
      {{-105, true, Request}, "Name not resolved (code -105)"},
      {{-105, false, Request}, ""},
      {{-105, true, Navigator}, ""},
      {{-10, true, Request}, "Access denied"},
      {{-202, false, Navigator}, "SSL certificate error"},
      {{-202, false, Request, /*allow_unsafe_ssl=*/true}, ""},
      {{-202, true, Walk}, ""},
      {{-310, false, Request}, "Too many redirects (code -310)"},
      {{-310, true, Walk}, ""},
  };
  for (const auto& [failure, expected] : cases) {
    auto error = fatal_load_error(failure);
    EXPECT_EQ(error ? to_string(*error) : "", expected) << failure.code;
  }
}

TEST(LoadHandler, AHeldDocumentRefusesOnlyANavigationThatRepeatsOne) {
  LoadHandler load(Mailbox(), /*download_render=*/false, /*allow_unsafe_ssl=*/false);
  load.on_main_document("http://a/first#top");
  ASSERT_TRUE(load.admits_navigation(1, 0, "http://a/redirect"));
  load.on_navigation_ended(1);
  load.hold_document(true);

  // Each ends, or is refused, before the next.
  const std::pair<const char*, bool> navigations[] = {
      {"http://a/first", false}, {"http://a/first#again", false}, {"http://a/redirect", false},
      {"http://a/next", true},   {"http://a/next", false},
  };
  uint64_t id = 1;
  for (const auto& [url, admitted] : navigations) {
    EXPECT_EQ(load.admits_navigation(++id, 0, url), admitted) << url;
    EXPECT_EQ(load.has_navigation_under_way(), admitted) << url;
    load.on_navigation_ended(id);
  }

  // A redirect's later hops are its own, wherever they lead, and it is under way until its last.
  ASSERT_TRUE(load.admits_navigation(7, 0, "http://a/elsewhere"));
  EXPECT_TRUE(load.admits_navigation(8, 7, "http://a/first"));
  EXPECT_TRUE(load.admits_navigation(9, 8, "http://a/first"));
  load.on_navigation_ended(8);
  EXPECT_TRUE(load.has_navigation_under_way()) << "it goes on in its next hop";
  load.on_navigation_ended(9);
  EXPECT_FALSE(load.has_navigation_under_way());
  EXPECT_FALSE(load.admits_navigation(10, 9, "http://a/first")) << "9 was a navigation's end";

  ASSERT_TRUE(load.admits_navigation(11, 0, "http://a/last"));
  load.on_main_document("http://a/last");
  EXPECT_FALSE(load.has_navigation_under_way()) << "its document has come";
  EXPECT_EQ(load.documents(), 2);

  for (auto driver : {PageDriver::Navigator, PageDriver::Walk}) {
    load.set_driver(driver);
    EXPECT_TRUE(load.admits_navigation(12, 0, "http://a/first"));
    load.on_navigation_ended(12);
  }
  load.set_driver(PageDriver::Request);
  load.hold_document(false);
  EXPECT_TRUE(load.admits_navigation(13, 0, "http://a/first"));
}

TEST(BaseHref, IsAddedOnlyWhereItIsMissingAndMeaningful) {
  EXPECT_EQ(inject_base_href("<HEAD lang=x><p>", "http://a/\"<&"),
            "<HEAD lang=x><base href=\"http://a/&quot;&lt;&amp;\"><p>");
  for (auto [html, url] : {std::pair{"<head><BASE href=x>", "http://a/"},
                           {"<head>", "file:///a"},
                           {"<svg>", "http://a/"}})
    EXPECT_EQ(inject_base_href(html, url), html);
}

}  // namespace
}  // namespace quovix
