#pragma once

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"

/// Blocking file access. Errors are the system's text; callers add the path.
namespace quovix {

namespace fs = std::filesystem;

/// "No such file or directory (os error 2)".
std::string os_error(int code = errno);

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~UniqueFd();

  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

/// Takes the next piece of a stream of bytes. A failure ends the stream.
using ByteSink = std::function<Result<>(std::string_view)>;

/// `open(2)`, always close-on-exec.
Result<UniqueFd> open_file(const fs::path& path, int flags, int mode = 0666);
Result<> write_all(int fd, std::string_view bytes);
/// Reads to the end.
Result<> read_chunks(int fd, const ByteSink& sink);
Result<> read_chunks(const fs::path& path, const ByteSink& sink);
Result<std::string> read_all(int fd);
Result<std::string> read_file(const fs::path& path);

/// A file that appears whole or not at all: it is written beside its place, moved there by `commit`
/// and removed if that never happens. Devices, pipes and links are written in place.
class OutputFile {
 public:
  static Result<OutputFile> create(const fs::path& path);
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  ~OutputFile();

  /// Buffered.
  Result<> write(std::string_view bytes);
  /// Calls `write`; valid while the object stays where it is.
  ByteSink sink();
  /// Bytes taken by `write` so far.
  uint64_t size() const { return size_; }
  /// For libraries that write and seek by themselves, in place of `write`.
  int fd() const { return fd_.get(); }
  Result<> commit();

 private:
  OutputFile(UniqueFd fd, fs::path path, fs::path sibling);
  Result<> flush();

  UniqueFd fd_;
  fs::path path_;
  fs::path sibling_;
  std::string buffer_;
  uint64_t size_ = 0;
};

/// These go through `OutputFile`.
Result<> write_file(const fs::path& path, std::string_view bytes);
Result<> copy_contents(const fs::path& from, const fs::path& to);
/// Renames `from` to `to`, so that a large file needs no room for a second copy, and copies it
/// where a rename cannot stand in for `copy_contents`: across file systems, onto what is not a
/// regular file, or onto a file that may not be replaced.
Result<> move_contents(const fs::path& from, const fs::path& to);

Result<> create_directories_for(const fs::path& file);

/// Removes a file or a directory tree, if it is there. Failure is ignored.
void remove_quietly(const fs::path& path);

/// A file or directory that goes with the object.
class TempPath {
 public:
  /// A new private directory in `parent`: `prefix` and six random characters.
  static Result<TempPath> create_directory(const fs::path& parent, std::string_view prefix);

  TempPath() = default;
  explicit TempPath(fs::path path) : path_(std::move(path)) {}
  TempPath(TempPath&& other) noexcept : path_(other.release()) {}
  TempPath& operator=(TempPath other) noexcept {
    path_.swap(other.path_);
    return *this;
  }
  ~TempPath() { remove_quietly(path_); }

  const fs::path& path() const { return path_; }
  /// Gives up the ownership.
  fs::path release() { return std::exchange(path_, {}); }

 private:
  fs::path path_;
};

/// TMPDIR, or /tmp.
fs::path system_temp_directory();

}  // namespace quovix
