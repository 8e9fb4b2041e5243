#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/file.h"
#include "base/json_fwd.h"

namespace quovix {

/// Each merges profiles as the DevTools protocol gives them into one encoded pprof message.
/// What is malformed is left out.
std::string cpu_profiles_to_pprof(std::span<const Json> profiles);
std::string heap_profiles_to_pprof(std::span<const Json> profiles);

Result<> write_pprof(const fs::path& path, std::string_view profile, bool gzip);

}  // namespace quovix
