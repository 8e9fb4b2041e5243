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

TEST(LoadHandler, AHeldDocumentRefusesThePagesOwnNavigationsOnly) {
  LoadHandler load(Mailbox(), /*download_render=*/false, /*allow_unsafe_ssl=*/false);
  ASSERT_TRUE(load.admits_navigation(1));
  load.hold_document(true);
  EXPECT_FALSE(load.admits_navigation(2));
  load.on_navigation_ended(2);
  EXPECT_TRUE(load.has_navigation_under_way()) << "the one let through before may still commit";
  load.on_navigation_ended(1);
  EXPECT_FALSE(load.has_navigation_under_way());

  for (auto driver : {PageDriver::Navigator, PageDriver::Walk}) {
    load.set_driver(driver);
    EXPECT_TRUE(load.admits_navigation(3));
    load.on_navigation_ended(3);
  }
  load.set_driver(PageDriver::Request);
  load.hold_document(false);
  EXPECT_TRUE(load.admits_navigation(4));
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
