/*
 * Writes a zip archive with libzip from bytes in memory or files on disk. Each entry gets a fixed
 * date and mode, so neither the clock nor a file's own permissions show in the archive. An early
 * return discards the archive through its handle, and only a successful close writes it.
 */
#include "base/zip_archive.h"

#include <zip.h>

#include "base/utility.h"

namespace quovix {
namespace {

constexpr uint32_t kRegularFileMode = 0100644;
constexpr uint32_t kDeflateLevel = 6;
// Year 0 counted from 1980, month 1 shifted left by 5, and day 1: 0 + 32 + 1 = 0x21.
constexpr uint16_t kEarliestDosDate = 0x21;  // 1980-01-01

zip_source_t* source_of(zip_t* archive, const ZipEntry& entry) {
  if (const auto* path = std::get_if<fs::path>(&entry.content))
    return zip_source_file(archive, path->c_str(), 0, -1);
  const auto& bytes = std::get<std::string>(entry.content);
  // libzip neither copies nor frees these bytes, so the entries must live until `zip_close` has
  // read them.
  return zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
}

bool add(zip_t* archive, const ZipEntry& entry) {
  zip_source_t* source = source_of(archive, entry);
  if (source == nullptr) return false;
  auto index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // The archive takes over the source only when the add succeeds.
    zip_source_free(source);
    return false;
  }
  auto method = entry.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
  return zip_set_file_compression(archive, index, method, entry.deflate ? kDeflateLevel : 0) == 0 &&
         zip_file_set_dostime(archive, index, 0, kEarliestDosDate, 0) == 0 &&
         zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX,
                                          kRegularFileMode << 16) == 0;
}

}  // namespace

Result<> write_zip(const fs::path& path, std::span<const ZipEntry> entries) {
  int code = 0;
  CHandle<zip_t, zip_discard> archive(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    ScopeExit release([&] { zip_error_fini(&error); });
    return fail("{}", zip_error_strerror(&error));
  }
  for (const auto& entry : entries)
    if (!add(archive.get(), entry)) return fail("{}", zip_strerror(archive.get()));
  if (zip_close(archive.get()) != 0) return fail("{}", zip_strerror(archive.get()));
  // A successful close has freed the handle.
  std::ignore = archive.release();
  return {};
}

}  // namespace quovix
