#include "server/disk_bounds.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <optional>

#include "base/byte_limits.h"

namespace quovix {
namespace {

std::optional<std::uint64_t> quarter_of_disk(const fs::path& dir) {
  struct statvfs disk{};
  if (statvfs(dir.c_str(), &disk) != 0) return std::nullopt;
  return std::uint64_t{disk.f_blocks} * disk.f_frsize / 4;
}

}  // namespace

std::uint64_t spill_bound(const QuovixArgs& args, const fs::path& temp_dir) {
  if (args.archive_spill_max_bytes) return *args.archive_spill_max_bytes;
  constexpr std::uint64_t kMost = std::uint64_t{1} << 30;
  return std::min(kMost, quarter_of_disk(temp_dir).value_or(kMost));
}

std::uint64_t download_bound(const QuovixArgs& args, const fs::path& temp_dir) {
  if (args.server_download_max_bytes) return *args.server_download_max_bytes;
  // Without a size to go by, the render fails anyway once the disk is full.
  return quarter_of_disk(temp_dir).value_or(kUnboundedBytes);
}

}  // namespace quovix
