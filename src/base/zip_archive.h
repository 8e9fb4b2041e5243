#pragma once

#include <span>
#include <string>
#include <variant>

#include "base/file.h"
#include "base/result.h"

namespace quovix {

struct ZipEntry {
  std::string name;
  /// The bytes themselves, or a file that is streamed in.
  std::variant<std::string, fs::path> content;
  bool deflate = true;
};

/// Writes the entries in order, all dated 1980-01-01. The archive appears whole or not at all.
Result<> write_zip(const fs::path& path, std::span<const ZipEntry> entries);

}  // namespace quovix
