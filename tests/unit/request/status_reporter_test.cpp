/*
 * Checks both destinations of a StatusReporter. A plain file gains one line per update, while a
 * terminal has a single line rewritten in place. A pseudo-terminal stands in for the real one, and
 * its master side reads back the exact bytes.
 */
#include "request/status_reporter.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/temp_dir.h"

namespace quovix {
namespace {

TEST(StatusReporter, WritesOneLinePerUpdateToAFile) {
  const auto directory = make_temp_dir();
  const auto path = directory.path() / "status";
  EXPECT_EQ(StatusReporter::from_args(path, false, true), nullptr);
  EXPECT_FALSE(fs::exists(path));
  // Nothing exists at path yet, so a file below it cannot be opened.
  EXPECT_EQ(StatusReporter::from_args(path / "missing", false, false), nullptr);

  const auto reporter = StatusReporter::from_args(path, true, false);
  reporter->set("one");
  reporter->set("two");
  EXPECT_EQ(read_file(path), "one\ntwo\n");
}

TEST(StatusReporter, OverwritesAndFinallyClearsATerminalLine) {
  const UniqueFd terminal(posix_openpt(O_RDWR | O_NOCTTY));
  ASSERT_EQ(unlockpt(terminal.get()), 0);
  // The reporter is a temporary: it is destroyed at the end of this statement, which writes the
  // clearing sequence and lets the read below end.
  StatusReporter::from_args(ptsname(terminal.get()), false, false)->set("one");

  // The read ends in an error, once the other side is closed and everything has arrived.
  std::string shown;
  std::ignore = read_chunks(terminal.get(), [&](std::string_view bytes) -> Result<> {
    shown += bytes;
    return {};
  });
  EXPECT_EQ(shown, "\rone\x1b[K\r\x1b[2K");
}

}  // namespace
}  // namespace quovix
