#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/file.h"
#include "base/time.h"
#include "request/url_signing.h"

namespace quovix {

/// The sidecar files of finished renders, each downloadable for a limited time. Any thread may
/// call.
class AssetStore {
 public:
  AssetStore(fs::path directory, Duration lifetime)
      : directory_(std::move(directory)), lifetime_(lifetime) {}

  const fs::path& directory() const { return directory_; }
  Duration lifetime() const { return lifetime_; }

  /// Starts the lifetime of the file `name` in the directory.
  void register_asset(std::string name, Instant now);

  /// The file's path, while `name` is registered and has not expired.
  std::optional<fs::path> resolve(const std::string& name, Instant now) const;

  /// Deletes what has expired. Blocks.
  void sweep(Instant now);

  /// The value of the Link header that offers `name`, with a signed URL if there is `signing`.
  std::string link(const std::string& name, const std::optional<SignedUrlConfig>& signing) const;

 private:
  const fs::path directory_;
  const Duration lifetime_;
  mutable std::mutex mutex_;
  std::map<std::string, Instant> expiries_;
};

/// Whether `name` is a UUID, a dot and an extension, and so cannot leave its directory.
bool is_render_filename(std::string_view name);

std::string_view mime_for_filename(std::string_view name);

}  // namespace quovix
