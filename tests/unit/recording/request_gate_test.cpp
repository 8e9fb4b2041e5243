/*
 * Asks a RequestGate about single URLs and compares the reason it gives for refusing them. The
 * outcome helper turns the gate's callback into a string, which the tests compare with the
 * expected reason or with "allowed". The first test covers the order of the network rules and the
 * resource types they apply to. The other two cover file URLs, once with a local directory the
 * page may read and once with a page that may read nothing but itself.
 */
#include "recording/request_gate.h"

#include <gtest/gtest.h>

#include "base/channel.h"
#include "request/render_request.h"
#include "support/temp_dir.h"
#include "web/url_helpers.h"

namespace quovix {
namespace {

using engine::ResourceType;

// Blocks until the gate has answered, so it works whether the callback runs inside check or later
// on another thread. The answer must not depend on the calling thread, which is waiting here.
std::string outcome(const RequestGate& gate, const std::string& url, ResourceType type) {
  Oneshot<std::string> answer;
  gate.check(url, type, [sender = answer.sender()](std::optional<BlockReason> reason) mutable {
    sender.send(reason ? block_reason_to_string(*reason) : "allowed");
  });
  return answer.receive_blocking().value();
}

TEST(RequestGate, TheFirstRuleToObjectGivesTheReason) {
  IpFilter filter;
  ASSERT_TRUE(filter.block_range("127.0.0.2/32"));
  const std::string rules[] = {"/ad.js$script\n"};
  RequestGate gate({.url = "http://127.0.0.1/",
                    .navigator_allowlist = *UrlAllowList::from_globs({"http://127.0.0.1/*", "x"})},
                   filter, std::make_shared<AdblockEngine>(rules));
  // Hands the gate the host's robots rules beforehand, so the robots rows need no server.
  gate.cache_robots_content("127.0.0.1", "User-agent: *\nDisallow: /private");
  // Must come before the session begins: the address is outside the allowlist, which counts only
  // within a navigator session.
  EXPECT_EQ(outcome(gate, "http://127.0.0.3/", ResourceType::MainFrame), "allowed");
  gate.set_in_navigator_session(true);

  // The first URL breaks both the address rule and the ad rule, and the address is reported. The
  // ad rule names scripts, so the same URL passes as an image. The allowlist holds for a pop-up
  // but not for a subframe, and robots rules hold for the main frame but not for an image.
  const std::tuple<const char*, ResourceType, const char*> cases[] = {
      {"http://127.0.0.2/ad.js", ResourceType::Script, "ip_blocked:127.0.0.2"},
      {"http://127.0.0.1/ad.js", ResourceType::Script, "adblock"},
      {"http://127.0.0.1/ad.js", ResourceType::Image, "allowed"},
      {"http://127.0.0.3/", ResourceType::PopUp, "cross_boundary_navigation:http://127.0.0.1/*,x"},
      {"http://127.0.0.3/", ResourceType::SubFrame, "allowed"},
      {"http://127.0.0.1/private", ResourceType::MainFrame, "robots_disallowed"},
      {"http://127.0.0.1/private", ResourceType::Image, "allowed"},
  };
  for (auto [url, type, expected] : cases) EXPECT_EQ(outcome(gate, url, type), expected) << url;
}

TEST(RequestGate, ALocalPageReadsOnlyItsOwnDirectory) {
  const auto temp = make_temp_dir();
  const auto& root = temp.path();
  // site-2 begins with the name of the permitted directory without lying in it, so comparing paths
  // as plain text would let it through.
  for (auto name : {"site/img/a.png", "site-2/a.png", "secret", "copy/page.html", "copy/other"}) {
    ASSERT_TRUE(create_directories_for(root / name) && write_file(root / name, ""));
  }
  fs::create_symlink(root / "secret", root / "site/link");
  fs::create_symlink(root / "absent", root / "site/dangling");
  // The page is a copy outside the permitted directory. It may be read itself, but copy/other
  // beside it may not.
  const RequestGate gate(
      {.url = file_url(root / "copy/page.html"), .local_directory = root / "site"}, {}, nullptr);

  const auto allows = [&](const std::string& url) {
    return outcome(gate, url, ResourceType::Image) == "allowed";
  };
  // A missing file inside the directory is allowed, as the gate judges where a path lies and not
  // whether it exists.
  for (auto name : {"copy/page.html", "site/img/a.png", "site/absent/a.png"}) {
    EXPECT_TRUE(allows(file_url(root / name))) << name;
  }
  // Links are followed before judging, so site/link counts as secret. A path through a dangling
  // link is refused, unlike the plain missing path above.
  for (auto name : {"secret", "site/../secret", "site/link", "site-2/a.png", "copy/other", "absent",
                    "site/dangling/a.png"}) {
    EXPECT_FALSE(allows(file_url(root / name))) << name;
  }
  // Neither a host in the URL nor an encoded null byte after the path opens a file outside the
  // directory.
  EXPECT_FALSE(allows(fmt::format("file://127.0.0.1{}/secret", root)));
  EXPECT_FALSE(allows(fmt::format("file://{}/secret%00", root)));
}

TEST(RequestGate, APageReadFromElsewhereReadsOnlyItself) {
  const auto temp = make_temp_dir();
  const auto& root = temp.path();
  ASSERT_TRUE(write_file(root / "page.html", "") && write_file(root / "other", ""));
  // The page's URL and the file that holds it differ, and requests are compared with the URL. Even
  // the file's real path is therefore refused below.
  const RequestGate gate({.url = "file:///page.html", .page_file = root / "page.html"}, {},
                         nullptr);

  EXPECT_EQ(outcome(gate, "file:///page.html", ResourceType::SubFrame), "allowed");
  // Spellings that decode to the page's path are still other URLs: were they compared as paths,
  // the server's own /page.html would be read.
  const std::string elsewhere[] = {"file://127.0.0.1/page.html",
                                   "file://localhost/page.html",
                                   "file:///%70age.html",
                                   "file:///page.html?a",
                                   "file:///other",
                                   "file:///",
                                   "file:///etc/hostname",
                                   file_url(root / "page.html"),
                                   file_url(root / "other")};
  for (const auto& url : elsewhere) {
    EXPECT_EQ(outcome(gate, url, ResourceType::Image), "file_path_traversal") << url;
  }
  Oneshot<std::string> summary;
  gate.check("file:///etc/hostname", ResourceType::MainFrame,
             [sender = summary.sender()](std::optional<BlockReason> reason) mutable {
               sender.send(reason->status_summary() + " " + to_string(*reason));
             });
  // The message shows the page's URL path as the sandbox, not the temporary file behind it.
  EXPECT_EQ(summary.receive_blocking().value(),
            "file path outside sandbox /page.html file path traversal outside sandbox "
            "(sandbox: /page.html, attempted: /etc/hostname)");
}

}  // namespace
}  // namespace quovix
