/*
 * Reads and writes files through raw descriptors and turns system errors into the text of an error
 * `Result`. Reading goes through `read_chunks`, which hands pieces to a sink. Writing goes through
 * `OutputFile`, which fills a randomly named sibling and renames it over the target in `commit`,
 * or writes in place when the target must not be replaced. `replacement_for` makes that choice for
 * both `OutputFile::create` and `move_contents`. An `OutputFile` destroyed before a successful
 * `commit` removes its sibling.
 */
#include "base/file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <system_error>

#include "base/digest.h"
#include "base/encoding.h"

namespace quovix {
namespace {

constexpr size_t kChunkSize = size_t{128} * 1024;

/// Whether the call that just failed is worth repeating. An inherited descriptor may be
/// non-blocking, so this waits until it is ready.
bool should_retry(int fd, short events) {
  if (errno == EINTR) return true;
  if (errno != EAGAIN) return false;
  pollfd entry{.fd = fd, .events = events};
  // Waits without a time limit. An error on the descriptor also ends the wait, and the repeated
  // call then reports it.
  return poll(&entry, 1, -1) >= 0 || errno == EINTR;
}

/// Whether another file may take the place of `path`, rather than be written into it: the path is
/// free, or it is a regular file that may be written. `mode` is then that file's, to keep.
struct Replacement {
  bool allowed = true;
  std::optional<mode_t> mode;
};

Replacement replacement_for(const fs::path& path) {
  struct stat existing{};
  // `lstat` looks at a link itself, so a link counts as not regular and is written through instead
  // of being replaced. A failure of the call is taken as a free path; a real problem then shows up
  // when the file is created.
  if (lstat(path.c_str(), &existing) != 0) return {};
  if (S_ISREG(existing.st_mode) && access(path.c_str(), W_OK) == 0)
    return {.mode = existing.st_mode & 0777};
  return {.allowed = false};
}

}  // namespace

std::string os_error(int code) {
  return fmt::format("{} (os error {})", std::generic_category().message(code), code);
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) close(fd_);
}

Result<UniqueFd> open_file(const fs::path& path, int flags, int mode) {
  UniqueFd fd(open(path.c_str(), flags | O_CLOEXEC, mode));
  if (!fd) return std::unexpected(os_error());
  return fd;
}

Result<> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t count = write(fd, bytes.data(), bytes.size());
    if (count >= 0) {
      bytes.remove_prefix(count);
    } else if (!should_retry(fd, POLLOUT)) {
      return std::unexpected(os_error());
    }
  }
  return {};
}

Result<> read_chunks(int fd, const ByteSink& sink) {
  auto chunk = std::make_unique_for_overwrite<char[]>(kChunkSize);
  // Zero is the end of the input and ends the loop; a negative count is an error to retry or
  // report.
  while (ssize_t count = read(fd, chunk.get(), kChunkSize)) {
    if (count > 0) {
      QUOVIX_TRY(sink(std::string_view(chunk.get(), count)));
    } else if (!should_retry(fd, POLLIN)) {
      return std::unexpected(os_error());
    }
  }
  return {};
}

Result<> read_chunks(const fs::path& path, const ByteSink& sink) {
  QUOVIX_TRY_ASSIGN(auto fd, open_file(path, O_RDONLY));
  return read_chunks(fd.get(), sink);
}

Result<std::string> read_all(int fd) {
  std::string bytes;
  QUOVIX_TRY(read_chunks(fd, [&](std::string_view chunk) -> Result<> {
    bytes += chunk;
    return {};
  }));
  return bytes;
}

Result<std::string> read_file(const fs::path& path) {
  QUOVIX_TRY_ASSIGN(auto fd, open_file(path, O_RDONLY));
  return read_all(fd.get());
}

Result<OutputFile> OutputFile::create(const fs::path& path) {
  if (const auto replacement = replacement_for(path); replacement.allowed) {
    auto sibling = path.parent_path() / fmt::format(".quovix-{}.part", hex_encode(random_bytes(8)));
    auto fd = open_file(sibling, O_WRONLY | O_CREAT | O_EXCL);
    // Set explicitly, because the umask cuts the mode that is given to `open`.
    if (fd && replacement.mode) fchmod(fd->get(), *replacement.mode);
    if (fd) return OutputFile(std::move(*fd), path, sibling);
    // A file may be writable in a directory that is not.
    if (!replacement.mode || errno != EACCES) return std::unexpected(fd.error());
  }
  // Writes in place. The empty sibling path tells `commit` that there is nothing to rename, and
  // the destructor that there is nothing to remove.
  QUOVIX_TRY_ASSIGN(auto fd, open_file(path, O_WRONLY | O_CREAT | O_TRUNC));
  return OutputFile(std::move(fd), path, {});
}

OutputFile::OutputFile(UniqueFd fd, fs::path path, fs::path sibling)
    : fd_(std::move(fd)), path_(std::move(path)), sibling_(std::move(sibling)) {}

// Empties the other object's sibling path, or its destructor would delete the file that this one
// is still writing.
OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(std::move(other.fd_)),
      path_(std::move(other.path_)),
      sibling_(std::exchange(other.sibling_, {})),
      buffer_(std::move(other.buffer_)),
      size_(other.size_) {}

OutputFile::~OutputFile() { remove_quietly(sibling_); }

Result<> OutputFile::write(std::string_view bytes) {
  size_ += bytes.size();
  // Flushing first keeps the bytes in order. With 100 KiB buffered and 40 KiB arriving, 140
  // exceeds 128, so the 100 go out and the 40 are buffered. A piece of 128 KiB or more skips the
  // buffer.
  if (buffer_.size() + bytes.size() > kChunkSize) QUOVIX_TRY(flush());
  if (bytes.size() >= kChunkSize) return write_all(fd_.get(), bytes);
  buffer_ += bytes;
  return {};
}

ByteSink OutputFile::sink() {
  return [this](std::string_view bytes) { return write(bytes); };
}

Result<> OutputFile::flush() {
  QUOVIX_TRY(write_all(fd_.get(), buffer_));
  buffer_.clear();
  return {};
}

// The close comes before the rename because a write error may show only there, and the old file
// must then stay in place. After a failure `sibling_` is still set, so the destructor clears the
// partial file away. The descriptor is given up here, so nothing can be written afterwards.
Result<> OutputFile::commit() {
  QUOVIX_TRY(flush());
  if (close(fd_.release()) != 0) return std::unexpected(os_error());
  if (!sibling_.empty() && rename(sibling_.c_str(), path_.c_str()) != 0)
    return std::unexpected(os_error());
  sibling_.clear();
  return {};
}

Result<> write_file(const fs::path& path, std::string_view bytes) {
  QUOVIX_TRY_ASSIGN(auto file, OutputFile::create(path));
  QUOVIX_TRY(file.write(bytes));
  return file.commit();
}

Result<> copy_contents(const fs::path& from, const fs::path& to) {
  // Opened before the target, so that a missing source leaves the target untouched.
  QUOVIX_TRY_ASSIGN(auto source, open_file(from, O_RDONLY));
  QUOVIX_TRY_ASSIGN(auto file, OutputFile::create(to));
  QUOVIX_TRY(read_chunks(source.get(), file.sink()));
  return file.commit();
}

// After a rename `from` is gone; after a copy it is still there.
Result<> move_contents(const fs::path& from, const fs::path& to) {
  if (const auto replacement = replacement_for(to); replacement.allowed) {
    // The file keeps its permissions, as it does when it is written over.
    const bool kept = !replacement.mode || chmod(from.c_str(), *replacement.mode) == 0;
    if (kept && rename(from.c_str(), to.c_str()) == 0) return {};
  }
  return copy_contents(from, to);
}

Result<> create_directories_for(const fs::path& file) {
  std::error_code error;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), error);
  if (error) return std::unexpected(os_error(error.value()));
  return {};
}

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  if (!path.empty()) fs::remove_all(path, ignored);
}

Result<TempPath> TempPath::create_directory(const fs::path& parent, std::string_view prefix) {
  // `mkdtemp` replaces the six X in this string with the characters it chose, and creates the
  // directory for its owner only.
  std::string name = parent / fmt::format("{}XXXXXX", prefix);
  if (mkdtemp(name.data()) == nullptr) return std::unexpected(os_error());
  return TempPath(name);
}

fs::path system_temp_directory() {
  const char* named = std::getenv("TMPDIR");
  std::error_code ignored;
  // A relative TMPDIR is made absolute, so that the result still holds after the working directory
  // changes.
  return named != nullptr && *named != '\0' ? fs::absolute(named, ignored) : "/tmp";
}

}  // namespace quovix
