/*
 * Covers the rules that decide when a page counts as loaded and which of its navigations may go
 * ahead. LoadTimer receives explicit instants, so no test has to sleep. LoadHandler is driven by
 * calling its callbacks in the order of a navigation: admission, end of the request, then the new
 * document. A navigation stays under way across redirects and until its document arrives or
 * loading stops, and a document can be held only when none is under way.
 */
#include <gtest/gtest.h>

#include "page/base_href.h"
#include "page/load_handler.h"
#include "page/load_timer.h"

namespace quovix {
namespace {

TEST(LoadTimer, IsIdleOnlyAfterTheLoadAndAQuietSpell) {
  Instant start = Clock::now();
  LoadTimer timer;
  // Without a recorded page load, even an hour of silence is not idle.
  EXPECT_FALSE(timer.is_network_idle0(start + 1h));

  timer.record_loaded(start);
  // This request stays open until the end is recorded below, yet both idle checks succeed once
  // their spell has passed: just over 500 ms for the first and 1000 ms for the second.
  timer.record_load_started(start);
  EXPECT_FALSE(timer.is_network_idle0(start + 500ms));
  EXPECT_TRUE(timer.is_network_idle0(start + 501ms)) << "a long poll is not waited for";
  EXPECT_FALSE(timer.is_network_idle2(start + 999ms));
  EXPECT_TRUE(timer.is_network_idle2(start + 1000ms));

  // The end of a request starts the quiet spell anew, so idle moves to 500 ms after this point.
  timer.record_load_ended(start + 2s);
  EXPECT_FALSE(timer.is_network_idle0(start + 2499ms));
  EXPECT_TRUE(timer.is_network_idle0(start + 2500ms));
}

TEST(LoadErrors, WhatIsFatalDependsOnTheFrameAndOnWhoDrives) {
  using enum PageDriver;
  // The same code can be fatal or not: -105 passes when the second member is false or the driver
  // is Navigator, while -310 is fatal under Request even with false. Walk tolerates both -202 and
  // -310 here. An empty string means that loading goes on.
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

TEST(LoadHandler, RefusesARepeatedMoveAndWhileItsDocumentIsHeldEveryOne) {
  LoadHandler load(Mailbox(), /*download_render=*/false, /*allow_unsafe_ssl=*/false);
  ASSERT_TRUE(load.admits_navigation(1, 0, "http://a/first"));
  // The fragment differs from the admitted address, but addresses are compared without it, so the
  // first entry below counts as a reload of this page.
  load.on_main_document("http://a/first#top");

  // Each ends, or is refused, before the next; a document comes where one is named.
  struct Navigation {
    const char* url;
    bool admitted;
    const char* document = nullptr;
  };
  // The handler remembers moves from one page to another, not just addresses. Going from first to
  // gate is admitted once; after the way back, the same move is refused, whereas gate to first was
  // new.
  const Navigation navigations[] = {
      {"http://a/first", true, "http://a/first"},  // a reload
      {"http://a/first#again", false},             // and the same again
      {"http://a/gate", true, "http://a/gate"},
      {"http://a/first", true, "http://a/first"},  // back, which is no reload
      {"http://a/gate", false},                    // but round again is
      {"http://a/next", true},
  };
  uint64_t id = 1;
  for (const auto& [url, admitted, document] : navigations) {
    EXPECT_EQ(load.admits_navigation(++id, 0, url), admitted) << url;
    EXPECT_EQ(load.has_navigation_under_way(), admitted) << url;
    load.on_navigation_ended(id, document != nullptr);
    if (document) load.on_main_document(document);
  }
  // One document came before the loop and three within it.
  EXPECT_EQ(load.documents(), 4);

  // The argument is the document count the caller last saw. Holding fails if the count has moved
  // on or a navigation is still under way.
  EXPECT_FALSE(load.hold_document(3)) << "another document has come";
  ASSERT_TRUE(load.admits_navigation(9, 0, "http://a/later"));
  EXPECT_FALSE(load.hold_document(4)) << "one may yet come";
  load.on_navigation_ended(9, false);
  ASSERT_TRUE(load.hold_document(4));
  // This address is new, so the refusal comes from the hold and not from the rule on repeats.
  EXPECT_FALSE(load.admits_navigation(10, 0, "http://a/elsewhere"));
  load.hold_navigations(NavigationHold::Off);
  // With the hold off, the same move passes twice in a row.
  for (uint64_t again : {11, 12}) {
    EXPECT_TRUE(load.admits_navigation(again, 0, "http://a/first"));
    load.on_navigation_ended(again, false);
  }
  load.hold_navigations(NavigationHold::Repeats);
  EXPECT_TRUE(load.admits_navigation(13, 0, "http://a/first")) << "the moves were forgotten";
  load.on_navigation_ended(13, false);
}

TEST(LoadHandler, ARedirectsLaterHopsAreLetThroughWhateverTheHold) {
  LoadHandler load(Mailbox(), /*download_render=*/false, /*allow_unsafe_ssl=*/false);
  load.on_main_document("http://a/first");
  ASSERT_TRUE(load.admits_navigation(7, 0, "http://a/elsewhere"));
  load.hold_navigations(NavigationHold::Document);
  // The second argument names the navigation that this one continues, with 0 for none. Hop 8
  // continues 7, which was admitted before the hold, so neither the hold nor the current address
  // stops it.
  EXPECT_TRUE(load.admits_navigation(8, 7, "http://a/first"));
  EXPECT_TRUE(load.admits_navigation(9, 8, "http://a/first"));
  // Hop 9 has already taken over from 8, so the end of 8 must not end the navigation.
  load.on_navigation_ended(8, false);
  EXPECT_TRUE(load.has_navigation_under_way()) << "it goes on in its next hop";
  load.on_navigation_ended(9, false);
  EXPECT_FALSE(load.has_navigation_under_way());
  EXPECT_FALSE(load.admits_navigation(10, 9, "http://a/first")) << "9 was a navigation's end";

  load.hold_navigations(NavigationHold::Repeats);
  ASSERT_TRUE(load.admits_navigation(11, 0, "http://a/last"));
  // No end was reported for 11; the arrival of its document is enough.
  load.on_main_document("http://a/last");
  EXPECT_FALSE(load.has_navigation_under_way()) << "its document has come";
}

TEST(LoadHandler, ANavigationWhoseBodyHasEndedIsUnderWayUntilItsDocumentComes) {
  LoadHandler load(Mailbox(), /*download_render=*/false, /*allow_unsafe_ssl=*/false);
  load.on_main_document("http://a/first");
  // The first pass brings its document and the second stops without one, so the count ends at 2:
  // the first page and b.
  for (bool commits : {true, false}) {
    ASSERT_TRUE(load.admits_navigation(commits ? 1 : 2, 0, commits ? "http://a/b" : "http://a/c"));
    load.on_navigation_ended(commits ? 1 : 2, /*brings_document=*/true);
    EXPECT_TRUE(load.has_navigation_under_way());
    EXPECT_FALSE(load.hold_document(load.documents())) << "the old document is on its way out";
    // Either its document comes, or the frame stops loading without it.
    if (commits) {
      load.on_main_document("http://a/b");
    } else {
      load.on_stopped_loading();
    }
    EXPECT_FALSE(load.has_navigation_under_way());
  }
  EXPECT_EQ(load.documents(), 2);
  EXPECT_TRUE(load.hold_document(2));
}

// The tag goes directly after the opening head tag, whatever its case or attributes, with the
// address escaped for use in an attribute. A page that has a base, a file address and markup
// without a head come back unchanged.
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
