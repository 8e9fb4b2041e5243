/*
 * Ends Chromium, one of its renderers or the process that started it in different ways, and checks
 * what pages report and what is left behind. Processes are found by the temporary directory in
 * their command line, which ties them to the engine under test. Signals go to a whole process
 * group, so that Chromium's helpers get them too. The last tests cover a start that fails and the
 * order of switches.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <csignal>

#include "base/number.h"
#include "base/utility.h"
#include "engine/running_engine.h"
#include "engine/switches.h"
#include "engine/tab.h"

namespace quovix::engine {
namespace {

using SurvivalTest = RunningEngine;
using testing::HasSubstr;

/// The processes whose command line names `directory`.
std::vector<pid_t> processes_using(const fs::path& directory) {
  // Names in /proc that are not numbers are skipped. A process that ends before its command line
  // is read yields an empty text and is not counted.
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const auto pid = parse_integer<pid_t>(entry.path().filename().string());
    if (pid && read_file(entry.path() / "cmdline").value_or("").contains(directory.native())) {
      found.push_back(*pid);
    }
  }
  return found;
}

// waitpid gives -1 once no child is left, 0 while children run, and a pid for one that it has just
// reaped, which still counts as a child here.
bool has_children() { return ::waitpid(-1, nullptr, WNOHANG) != -1; }

PageHandlers notifying(std::shared_ptr<Event> lost) {
  return {.on_lost = [lost](std::string_view) { lost->set(); }};
}

// The promise never settles, so only the loss of the channel can end that call before its timeout.
// The kill waits for an answer from the page first. The old page then stays without a host, while
// a newly opened one gets a new Chromium.
TEST_F(SurvivalTest, KilledChromiumFailsItsPagesAndIsReplaced) {
  run_task([&] -> Task<> {
    auto lost = std::make_shared<Event>();
    auto page = co_await open(notifying(lost));
    auto pending = [&] -> Task<> {
      const auto result = co_await evaluate(*page, "new Promise(() => {})");
      EXPECT_EQ(result.error().kind, DevToolsError::Kind::ChannelClosed);
    };
    auto kill = [&] -> Task<> {
      co_await evaluate(*page, "1");
      ::kill(-::getpgid(processes_using(temp_.path()).at(0)), SIGKILL);
    };
    co_await both(pending(), kill());
    EXPECT_TRUE(lost->is_set());
    EXPECT_EQ((co_await evaluate(*page, "1")).error().kind, DevToolsError::Kind::NoBrowserHost);
    EXPECT_EQ(co_await evaluate(*co_await open(), "1"), Json(1));
  });
}

// SIGSTOP leaves the processes and their connections in place, so nothing closes by itself: only
// the silence limit of 15 s can tell that Chromium hangs.
TEST_F(SurvivalTest, HungChromiumFailsItsPagesAndIsReplaced) {
  start({.longest_silence = 15s});
  run_task([&] -> Task<> {
    auto lost = std::make_shared<Event>();
    auto page = co_await open(notifying(lost));
    ::kill(-::getpgid(processes_using(temp_.path()).at(0)), SIGSTOP);
    EXPECT_EQ((co_await evaluate(*page, "1")).error().kind, DevToolsError::Kind::ChannelClosed);
    EXPECT_TRUE(lost->is_set());
    EXPECT_EQ(co_await evaluate(*co_await open(), "1"), Json(1));
  });
}

TEST_F(SurvivalTest, CrashedRendererFailsOnlyItsPage) {
  run_task([&] -> Task<> {
    auto lost = std::make_shared<Event>();
    std::string reason;
    auto crashing = co_await open({.on_lost = [&, lost](std::string_view why) {
      // Written before the event is set, because the test reads the reason as soon as its wait
      // returns.
      reason = why;
      lost->set();
    }});
    auto other = co_await open();
    const auto result = co_await crashing->call("Page.crash", {}, kPatience);
    EXPECT_NE(result.error().kind, DevToolsError::Kind::Timeout);
    EXPECT_TRUE(co_await lost->wait(deadline_after(kPatience)));
    EXPECT_THAT(reason, HasSubstr("The page's renderer ended (crashed, code "));
    EXPECT_EQ(co_await evaluate(*other, "1"), Json(1));
  });
}

TEST(RendererEnd, SaysSoWhenChromiumNamesMemory) {
  const std::tuple<std::string_view, int, std::string_view> cases[] = {
      // A full script heap, or a failed check: the trap.
      {"crashed", 5, "The page's renderer ended (crashed, code 5)"},
      {"crashed", 11, "The page's renderer ended (crashed, code 11)"},
      {"killed", 9, "The page's renderer ended (killed, code 9)"},
      {"oom", 0, "The page's renderer ran out of memory"},
  };
  for (const auto& [status, code, text] : cases)
    EXPECT_EQ(describe_renderer_end(status, code), text);
}

// The directory holds two entries while both pages are open, one for the shared Chromium and one
// for the page that asked for its own.
TEST_F(SurvivalTest, OrderlyEndLeavesNoProcessAndNoFile) {
  run_task([&] -> Task<> {
    auto shared = co_await open();
    auto own = co_await open({}, {.own_chromium = true});
    EXPECT_EQ(std::distance(fs::directory_iterator(temp_.path()), {}), 2);
  });
  // Stopped here rather than in TearDown, so that the checks below see what is left; TearDown then
  // finds no engine.
  stop();
  EXPECT_FALSE(has_children());
  EXPECT_THAT(processes_using(temp_.path()), testing::IsEmpty());
  EXPECT_TRUE(fs::is_empty(temp_.path()));
}

TEST_F(SurvivalTest, ChromiumInheritsNoDescriptorAndNoProcessGroup) {
  const auto secret = temp_.path() / "secret";
  // Opened without O_CLOEXEC, so a child would inherit it unless the engine prevents that. The
  // engine is started again below, since the one from SetUp was launched before this file was
  // open.
  const UniqueFd inheritable(::open(secret.c_str(), O_CREAT | O_WRONLY, 0600));
  start({});
  for (pid_t pid : processes_using(temp_.path())) {
    EXPECT_NE(::getpgid(pid), ::getpgrp());
    // Processes and descriptors may vanish during the walk. A failed read_symlink gives an empty
    // path and sets the error, which keeps the check of descriptor 1 from judging it.
    std::error_code gone;
    for (const auto& entry : fs::directory_iterator(fmt::format("/proc/{}/fd", pid), gone)) {
      const auto target = fs::read_symlink(entry, gone);
      EXPECT_NE(target, secret);
      if (!gone && entry.path().filename() == "1") EXPECT_EQ(target, "/dev/null");
    }
  }
}

TEST(Survival, ChromiumEndsWhenItsParentIsKilled) {
  // As a subreaper, this process inherits what the killed child leaves running, so that it can
  // wait for it.
  const auto temp = make_temp_dir();
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  const pid_t child = ::fork();
  if (child == 0) {
    Engine engine({.temp_dir = temp.path()});
    // SIGKILL runs no destructor, so the engine has no chance to clean up. If the start fails, the
    // child exits normally and the WIFSIGNALED check reports it.
    if (engine.start()) ::raise(SIGKILL);
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  // The orphans are ours now, so this returns when the last of them has ended.
  while (::wait(nullptr) > 0) {
  }
  EXPECT_THAT(processes_using(temp.path()), testing::IsEmpty());
}

TEST(Survival, FailedStartSaysWhy) {
  const auto temp = make_temp_dir();
  const auto broken = temp.path() / "broken";
  ASSERT_TRUE(write_file(broken, "#!/bin/sh\necho no such library >&2\n"));
  fs::permissions(broken, fs::perms::owner_all);

  const char* chosen = std::getenv("QUOVIX_CHROMIUM");
  // The value is copied now, since the pointer from getenv may not survive the setenv calls below.
  const ScopeExit restore([before = std::string(chosen ? chosen : "")] {
    ::setenv("QUOVIX_CHROMIUM", before.c_str(), 1);
  });
  for (auto [path, message] : {std::pair(broken, "Chromium exited: no such library"),
                               std::pair(temp.path() / "absent", "No such file")}) {
    ::setenv("QUOVIX_CHROMIUM", path.c_str(), 1);
    EXPECT_THAT(Engine({.temp_dir = temp.path()}).start().error(), HasSubstr(message));
  }
}

// "lang=de" gains its two dashes, "---foo=a=b" is cut to two and keeps its second equals sign, and
// a bare "--" is dropped.
TEST(Switches, UsersOwnComeLastWithTheirDashesNormalised) {
  const auto switches = chromium_switches({.chromium_args = {"lang=de", "--", "---foo=a=b"}}, "/p");
  EXPECT_THAT(std::span(switches).last(2), testing::ElementsAre("--lang=de", "--foo=a=b"));
}

}  // namespace
}  // namespace quovix::engine
