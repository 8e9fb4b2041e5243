#include "server/disk_bounds.h"

#include <sys/statvfs.h>

#include <algorithm>

namespace quovix {

std::uint64_t spill_bound(const QuovixArgs& args, const fs::path& temp_dir) {
  if (args.archive_spill_max_bytes) return *args.archive_spill_max_bytes;
  constexpr std::uint64_t kMost = std::uint64_t{1} << 30;
  struct statvfs disk{};
  if (statvfs(temp_dir.c_str(), &disk) != 0) return kMost;
  return std::min<std::uint64_t>(kMost, std::uint64_t{disk.f_blocks} * disk.f_frsize / 4);
}

}  // namespace quovix
