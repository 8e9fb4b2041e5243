/*
 * Keeps a table from file names to expiry times and gives out a path only while the name is in it
 * and current. A name enters by `register_asset`, is looked up by `resolve`, and leaves in `sweep`
 * together with its file; one mutex guards the table for all three. `link` builds its header from
 * the name and the lifetime alone and does not look the name up.
 */
#include "server/asset_store.h"

#include <algorithm>
#include <vector>

#include "base/encoding.h"
#include "base/log.h"
#include "base/text.h"
#include "base/uuid.h"
#include "request/output_type.h"
#include "web/percent_encoding.h"

namespace quovix {
namespace {

/// Plain, hyphenated, braced or as a URN.
bool is_uuid(std::string_view text) {
  // A hyphenated UUID has 36 characters, so 32 can only be the plain form, which must be hex
  // throughout.
  if (text.size() == 32) return hex_decode(text).has_value();
  if (text.starts_with('{') && text.ends_with('}'))
    return Uuid::parse(text.substr(1, text.size() - 2)).has_value();
  return Uuid::parse(strip_prefix(text, "urn:uuid:").value_or(text)).has_value();
}

}  // namespace

void AssetStore::register_asset(std::string name, Instant now) {
  std::scoped_lock lock(mutex_);
  // Registering a name again overwrites its expiry and so starts the lifetime anew.
  expiries_[std::move(name)] = now + lifetime_;
}

std::optional<fs::path> AssetStore::resolve(const std::string& name, Instant now) const {
  std::scoped_lock lock(mutex_);
  auto entry = expiries_.find(name);
  if (entry == expiries_.end() || now >= entry->second) return std::nullopt;
  return directory_ / name;
}

void AssetStore::sweep(Instant now) {
  std::vector<fs::path> expired;
  {
    // The lock covers only the table, so slow deletions do not hold up `resolve`, which already
    // refuses these names.
    std::scoped_lock lock(mutex_);
    std::erase_if(expiries_, [&](const auto& entry) {
      if (entry.second <= now) expired.push_back(directory_ / entry.first);
      return entry.second <= now;
    });
  }
  for (const auto& path : expired) {
    std::error_code error;
    fs::remove(path, error);
    if (error) log::warn("Failed to remove expired asset {}: {}", path, os_error(error.value()));
  }
}

std::string AssetStore::link(const std::string& name,
                             const std::optional<SignedUrlConfig>& signing) const {
  auto query = "file=" + form_encode(name);
  if (signing) {
    // The shorter limit wins: a lifetime of 3600 s with a `max_age` of 600 gives a link valid for
    // 600 s.
    auto validity = std::min<std::uint64_t>(lifetime_ / 1s, signing->max_age.value_or(UINT64_MAX));
    query = fmt::format("expires={}&{}", unix_seconds() + validity, query);
    // Appended last because the signature covers both `expires` and `file`.
    query += "&signature=" + sign_query(query, *signing);
  }
  return fmt::format(R"(</assets?{}>; rel="related"; type="{}")", query, mime_for_filename(name));
}

bool is_render_filename(std::string_view name) {
  auto parts = split_once(name, ".");
  // The split is at the first dot, so the extension may hold further dots, but not two in a row.
  return parts && is_uuid(parts->first) && !parts->second.empty() && !name.contains("..") &&
         std::ranges::all_of(parts->second, [](char c) { return is_ascii_alnum(c) || c == '.'; });
}

std::string_view mime_for_filename(std::string_view name) {
  if (name.ends_with(".cdxj")) return "application/cdxj";
  auto type = guess_output_type(name);
  return type ? mime_type(*type) : "application/octet-stream";
}

}  // namespace quovix
