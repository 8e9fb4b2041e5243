/*
 * Finds Chromium's executable, starts it in a session of its own and later ends and reaps its
 * whole process group. `spawn` makes the profile, connects one socket for DevTools and one for the
 * error output, starts the child, records its group in a set shared by all threads and begins to
 * watch the log. `kill` undoes this in order: it forgets the group, ends it, drains the log, then
 * removes the profile. `installed_version` runs the executable separately, just to read what it
 * prints.
 */
#include "engine/chromium_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <vector>

#include "base/log.h"
#include "base/text.h"
#include "engine/switches.h"
#include "engine/version.h"

namespace quovix::engine {
namespace {

constexpr std::string_view kExecutableNames[] = {"chromium-headless-shell",
                                                 "chrome-headless-shell"};
constexpr size_t kLogTailBytes = 2048;

// Where Chromium reads commands and writes answers.
constexpr int kCommandDescriptor = 3;
constexpr int kAnswerDescriptor = 4;

/// The process groups of the running Chromiums, for `kill_every_chromium`.
struct Groups {
  std::mutex mutex;
  std::set<pid_t> running;
};

Groups& groups() {
  static Groups groups;
  return groups;
}

void end_group(pid_t group) {
  ::kill(-group, SIGKILL);
  // Reaps children of the group until none is left and `waitpid` fails with ECHILD; an interrupted
  // wait is repeated. It blocks, which the SIGKILL before it keeps short.
  while (::waitpid(-group, nullptr, 0) > 0 || errno == EINTR) {
  }
}

Result<std::string> find_executable() {
  if (const char* chosen = std::getenv("QUOVIX_CHROMIUM"); chosen && *chosen) return chosen;
  const char* search_path = std::getenv("PATH");
  // The name outranks the directory: with PATH=/a:/b, /b/chromium-headless-shell is taken before
  // /a/chrome-headless-shell. Empty entries of PATH are skipped.
  for (auto name : kExecutableNames) {
    for (auto directory : split(search_path ? search_path : "/usr/local/bin:/usr/bin", ":")) {
      const auto candidate = fs::path(directory) / name;
      if (!directory.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
  }
  return fail(
      "Chromium was not found. Install the package chromium-headless-shell, or set "
      "QUOVIX_CHROMIUM to its path.");
}

/// Connects `ours` and gives the child's end. A socket, unlike a pipe, can be written without
/// risking SIGPIPE.
Result<UniqueFd> connect_to_child(Socket& ours) {
  // Both ends are close-on-exec. A copy of our end in some other child would hold the socket open
  // after this program has died, and Chromium would not notice.
  std::array<int, 2> ends{};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) == 0) {
    ours.assign({}, ends[0]);
    const UniqueFd theirs(ends[1]);
    // Kept above the numbers it will be copied to, so that no copy overwrites another's source.
    UniqueFd raised(::fcntl(theirs.get(), F_DUPFD_CLOEXEC, kAnswerDescriptor + 1));
    if (raised) return raised;
  }
  return fail("Could not connect to Chromium: {}", os_error());
}

// With TMPDIR inside the profile, whatever a killed Chromium leaves goes with the profile.
std::vector<std::string> child_environment(const fs::path& profile) {
  std::vector<std::string> variables{"TMPDIR=" + profile.string()};
  for (char** variable = environ; *variable; ++variable) {
    if (!std::string_view(*variable).starts_with("TMPDIR=")) variables.emplace_back(*variable);
  }
  return variables;
}

// The pointers lead into `strings`, which must outlive them unchanged. The closing null marks the
// end for `posix_spawnp`.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

/// The child gets `output`, `log` and `devtools`, and no other descriptor or signal setting of
/// ours.
Result<pid_t> spawn_isolated(std::vector<std::string> arguments,
                             std::vector<std::string> environment, int output, int log,
                             int devtools) {
  // The child performs these actions in the order they are added. The copies lose close-on-exec,
  // and one two-way socket serves as both DevTools descriptors. Everything from 5 upwards is
  // closed last, the sources included.
  posix_spawn_file_actions_t files;
  ::posix_spawn_file_actions_init(&files);
  ::posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&files, output, STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(&files, log, STDERR_FILENO);
  ::posix_spawn_file_actions_adddup2(&files, devtools, kCommandDescriptor);
  ::posix_spawn_file_actions_adddup2(&files, devtools, kAnswerDescriptor);
  ::posix_spawn_file_actions_addclosefrom_np(&files, kAnswerDescriptor + 1);

  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  sigset_t signals;
  ::sigemptyset(&signals);
  ::posix_spawnattr_setsigmask(&attributes, &signals);
  ::sigfillset(&signals);
  ::posix_spawnattr_setsigdefault(&attributes, &signals);
  ::posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t child = 0;
  // As leader of a new session, the child has a process id that is also its group id. The error is
  // returned and not left in `errno`.
  const int error = ::posix_spawnp(&child, arguments[0].c_str(), &files, &attributes,
                                   c_strings(arguments).data(), c_strings(environment).data());
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&files);
  if (error != 0) return fail("Could not run {}: {}", arguments[0], os_error(error));
  return child;
}

}  // namespace

Result<std::string> installed_version() {
  QUOVIX_TRY_ASSIGN(const auto executable, find_executable());
  QUOVIX_TRY_ASSIGN(const auto nowhere, open_file("/dev/null", O_RDWR));
  std::array<int, 2> ends{};
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) return fail("{}", os_error());
  const UniqueFd answer(ends[0]);
  // The temporary that holds the pipe's writing end closes it once the child has started. Were it
  // still open here, `read_all` would never see the end of the output.
  QUOVIX_TRY_ASSIGN(
      const auto child,
      spawn_isolated({executable, "--version"}, child_environment(system_temp_directory()),
                     UniqueFd(ends[1]).get(), nowhere.get(), nowhere.get()));
  // Read before the wait, since a child that fills the pipe cannot exit until someone empties it.
  const auto text = read_all(answer.get()).value_or("");
  ::waitpid(child, nullptr, 0);
  if (trim(text).empty()) return fail("{} did not tell its version", executable);
  return std::string(trim(text));
}

Result<std::shared_ptr<ChromiumProcess>> ChromiumProcess::spawn(asio::io_context& io,
                                                                const EngineOptions& options,
                                                                Socket& devtools) {
  QUOVIX_TRY_ASSIGN(const auto executable, find_executable());
  auto directory = TempPath::create_directory(options.temp_dir, "chromium-");
  if (!directory) return fail("Could not create Chromium's profile: {}", directory.error());
  const fs::path profile = directory->path();
  // From here on `process` owns the profile, so that an early return removes it through the
  // destructor.
  auto process =
      std::make_shared<ChromiumProcess>(io, std::move(*directory), options.log != ChromiumLog::Off);
  // The child's ends are closed here on return. Chromium's side then holds the only copies, and
  // its exit shows as end of file on ours.
  QUOVIX_TRY_ASSIGN(const auto devtools_end, connect_to_child(devtools));
  QUOVIX_TRY_ASSIGN(const auto log_end, connect_to_child(process->log_));
  QUOVIX_TRY_ASSIGN(const auto nowhere, open_file("/dev/null", O_RDWR));

  auto arguments = chromium_switches(options, profile);
  arguments.insert(arguments.begin(), executable);
  log::debug("Launching browser process with arguments {}", join(arguments, " "));

  // The executable may be a wrapper script. Inheriting its orphans lets `kill` wait for them all.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  QUOVIX_TRY_ASSIGN(process->group_,
                    spawn_isolated(std::move(arguments), child_environment(profile), nowhere.get(),
                                   log_end.get(), devtools_end.get()));
  const std::scoped_lock lock(groups().mutex);
  groups().running.insert(process->group_);
  process->watch_log();
  return process;
}

ChromiumProcess::ChromiumProcess(asio::io_context& io, TempPath profile, bool forward_log)
    : profile_(std::move(profile)), forward_log_(forward_log), log_(io) {}

ChromiumProcess::~ChromiumProcess() { kill(); }

void ChromiumProcess::reap_orphans() const {
  // The group's leader is left for `kill`: while it is unreaped, its number cannot be reused.
  siginfo_t ended{};
  // WNOWAIT looks without reaping, so the leader can be recognised and left alone. For group 500
  // with 510 and 512 ended, both are reaped in turn and the next look finds id 0. If the look
  // shows 500 itself, the loop stops, and other helpers wait for `kill`.
  while (group_ != 0 && ::waitid(P_PGID, group_, &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         ended.si_pid != 0 && ended.si_pid != group_) {
    ::waitpid(std::exchange(ended.si_pid, 0), nullptr, 0);
  }
}

void ChromiumProcess::kill() {
  if (const pid_t group = std::exchange(group_, 0); group != 0) {
    // Nothing in the profile is worth an orderly shutdown.
    {
      // Erased before the group is reaped: its number may then be given to strangers, whom
      // `kill_every_chromium` would hit.
      const std::scoped_lock lock(groups().mutex);
      groups().running.erase(group);
    }
    end_group(group);
    // With the writers gone, this picks up the last output for `last_words`.
    drain_log();
  }
  boost::system::error_code ignored;
  std::ignore = log_.close(ignored);
  // Comes after the wait, as living processes could still write into the folder.
  profile_ = {};
}

void kill_every_chromium() {
  const std::scoped_lock lock(groups().mutex);
  for (const pid_t group : std::exchange(groups().running, {})) end_group(group);
}

std::string ChromiumProcess::last_words() const { return std::string(trim(log_tail_)); }

void ChromiumProcess::watch_log() {
  log_.async_wait(Socket::wait_read, [weak = weak_from_this()](boost::system::error_code error) {
    const auto self = weak.lock();
    if (!error && self && self->drain_log()) self->watch_log();
  });
}

/// Whether more may come.
bool ChromiumProcess::drain_log() {
  std::array<char, 4096> buffer{};
  while (true) {
    const auto size = ::recv(log_.native_handle(), buffer.data(), buffer.size(), MSG_DONTWAIT);
    // An empty socket or an interruption means more may come. End of file or another error stops
    // the watch, which would otherwise wake again at once without end.
    if (size <= 0) return size < 0 && (errno == EAGAIN || errno == EINTR);
    const std::string_view text(buffer.data(), static_cast<size_t>(size));
    if (forward_log_) std::fwrite(text.data(), 1, text.size(), stderr);
    log_tail_ += text;
    // Drops the oldest bytes: a tail of 2000 plus a read of 4096 makes 6096, so the first 4048 go
    // and 2048 stay.
    if (log_tail_.size() > kLogTailBytes) log_tail_.erase(0, log_tail_.size() - kLogTailBytes);
  }
}

}  // namespace quovix::engine
