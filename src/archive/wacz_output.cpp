/*
 * Packs the recorded traffic into a WACZ file, a zip with fixed member names. `write_wacz` first
 * has `write_warc` put the WARC and its index into a staging directory; `pack` then adds the page
 * list, hashes the staged files and zips them together with a package description and its digest.
 * The page captures and the written pages are two lists matched by position.
 */
#include "archive/wacz_output.h"

#include "base/json.h"
#include "base/log.h"
#include "base/product.h"
#include "base/zip_archive.h"
#include "recording/url_monitor.h"

namespace quovix {
namespace {

struct Resource {
  // Uses just the file name, so the staged files share one flat directory and the last parts of
  // the entry names must differ.
  fs::path staged_in(const fs::path& directory) const {
    return directory / fs::path(entry_name).filename();
  }

  const char* entry_name;
  bool deflate;
};

// Replay tools read the first two by byte range, so those are stored as they are.
constexpr Resource kWarc{"archive/data.warc.gz", false};
constexpr Resource kIndex{"indexes/index.cdx", false};
constexpr Resource kPages{"pages/pages.jsonl", true};

Result<> write_page_list(const fs::path& path, std::span<const PageCapture> captures,
                         std::span<const WrittenPage> written) {
  QUOVIX_TRY_ASSIGN(auto file, OutputFile::create(path));
  QUOVIX_TRY(file.write(R"({"format":"json-pages-1.0","id":"pages","title":"All Pages"})"
                        "\n"));
  // `written` sets the count and must not be longer than `captures`; entry i of both is the same
  // page.
  for (size_t i = 0; i < written.size(); ++i) {
    const auto& capture = captures[i];
    Json line = {{"id", written[i].id}, {"url", capture.url}, {"ts", written[i].timestamp}};
    if (capture.page_title) line["title"] = *capture.page_title;
    // Text that cannot be loaded becomes an empty string, so the page is still listed.
    if (capture.text_content) line["text"] = capture.text_content->load().value_or("");
    QUOVIX_TRY(file.write(dump_json(line) + '\n'));
  }
  return file.commit();
}

Result<Json> describe(const Resource& resource, const fs::path& file) {
  // Hashing in chunks keeps a large WARC out of memory. Hash and size are those of the staged
  // file, before the zip deflates it.
  Sha256 hasher;
  uint64_t bytes = 0;
  QUOVIX_TRY(read_chunks(file, [&](std::string_view chunk) {
    hasher.update(chunk);
    bytes += chunk.size();
    return Result<>();
  }));
  return Json{{"name", file.filename().string()},
              {"path", resource.entry_name},
              {"hash", warc_sha256(hasher)},
              {"bytes", bytes}};
}

Json data_package(Json resources, const std::string& seed_url,
                  std::span<const PageCapture> captures, std::span<const WrittenPage> written) {
  Json package = {{"profile", "data-package"},
                  {"wacz_version", "1.1.1"},
                  {"resources", std::move(resources)},
                  {"created", system_time_to_warc_date(SystemClock::now())},
                  {"software", fmt::format("{}/{}", kProductName, kVersion)}};
  // The first page stands for the whole package; the title is left out when that page has none.
  if (!captures.empty() && captures[0].page_title) package["title"] = *captures[0].page_title;
  package["mainPageUrl"] = seed_url;
  if (!written.empty()) package["mainPageDate"] = written[0].timestamp;
  return package;
}

Result<> pack(const fs::path& path, const fs::path& staging, const std::string& seed_url,
              std::span<const PageCapture> captures, std::span<const WrittenPage> written) {
  QUOVIX_TRY(write_page_list(kPages.staged_in(staging), captures, written));
  std::vector<ZipEntry> entries;
  Json resources = Json::array();
  for (const auto& resource : {kWarc, kIndex, kPages}) {
    QUOVIX_TRY_ASSIGN(auto description, describe(resource, resource.staged_in(staging)));
    resources.push_back(std::move(description));
    entries.push_back({resource.entry_name, resource.staged_in(staging), resource.deflate});
  }
  // Dumped once and kept, because the digest must cover the very bytes stored as
  // `datapackage.json`.
  const auto package =
      dump_json_pretty(data_package(std::move(resources), seed_url, captures, written));
  entries.push_back({"datapackage.json", package});
  entries.push_back(
      {"datapackage-digest.json",
       dump_json_pretty({{"path", "datapackage.json"}, {"hash", warc_sha256(package)}})});
  return write_zip(path, entries);
}

}  // namespace

Result<> write_wacz(const UrlMonitor& monitor, const fs::path& path, WarcWriteOptions options,
                    const fs::path& temp_dir) {
  // Must live until `pack` returns, as the zip entries name files inside it.
  const auto staging = TempPath::create_directory(temp_dir, "wacz-");
  if (!staging) return fail("Failed to write WACZ file: {}", staging.error());
  // Overrides the caller's choice, since the member name of the WARC ends in ".gz".
  options.gzip = true;
  options.cdx_path = kIndex.staged_in(staging->path());
  QUOVIX_TRY_ASSIGN(const auto written,
                    write_warc(monitor, kWarc.staged_in(staging->path()), options));

  const auto packed = pack(path, staging->path(), monitor.page_url(), options.pages, written);
  if (!packed) return fail("Failed to write WACZ file: {}", packed.error());
  log::debug("Wrote WACZ file app_id={} path={} pages={}", monitor.app_id(), path, written.size());
  return {};
}

}  // namespace quovix
