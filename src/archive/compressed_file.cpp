/*
 * Runs a producer against an output file, either directly or through a gzip writer, and commits
 * the file once all bytes are in.
 */
#include "archive/compressed_file.h"

#include "base/gzip.h"

namespace quovix {

Result<> write_compressed_file(const fs::path& path, bool gzip, std::string_view kind,
                               const std::function<Result<>(const ByteSink&)>& produce) {
  auto file = OutputFile::create(path);
  if (!file) return fail("Failed to create {} file: {}", kind, file.error());
  const auto compress = [&] -> Result<> {
    GzipWriter member(file->sink());
    QUOVIX_TRY(produce([&](std::string_view bytes) { return member.write(bytes); }));
    return member.finish();
  };
  auto written = gzip ? compress() : produce(file->sink());
  // `finish` has already ended the gzip member by now, and a failed write skips the commit.
  if (written) written = file->commit();
  if (!written) return fail("Failed to write {} file: {}", kind, written.error());
  return {};
}

}  // namespace quovix
