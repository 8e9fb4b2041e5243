/*
 * Checks that an output file exists and has content, and forces it and its directory entry onto
 * the disk.
 */
#include "media/output_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quovix {

Result<void, EncoderError> verify_output_file(const fs::path& path) {
  struct stat file{};
  if (stat(path.c_str(), &file) != 0)
    return std::unexpected(errno == ENOENT ? EncoderError::OutputFileNotCreated
                                           : EncoderError::CouldNotReadFileMetadata);
  // Pipes and devices report a size of zero too, so only a regular file counts as empty.
  if (S_ISREG(file.st_mode) && file.st_size == 0)
    return std::unexpected(EncoderError::OutputFileEmpty);
  return {};
}

Result<void, RenderStatus> sync_path(const fs::path& path) {
  std::error_code ignored;
  // Pipes, sockets and devices have nothing to sync. If the type cannot be read, the code goes on
  // and opening the file reports the problem.
  if (fs::is_other(path, ignored)) return {};
  auto file = open_file(path, O_RDONLY);
  if (!file) return std::unexpected(unwritable_output(file.error()));
  if (fdatasync(file->get()) != 0) return std::unexpected(EncoderError::CouldNotSyncOutputFile);
  // Some file systems cannot sync a directory at all, and say so with EINVAL.
  auto directory = open_file(path.parent_path(), O_RDONLY | O_DIRECTORY);
  if (directory && fsync(directory->get()) != 0 && errno != EINVAL)
    return std::unexpected(EncoderError::CouldNotSyncOutputDirectory);
  return {};
}

}  // namespace quovix
