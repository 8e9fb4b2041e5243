#include "archive/warc_output.h"

#include "archive/warc_traffic.h"
#include "base/log.h"
#include "base/product.h"
#include "base/text.h"
#include "recording/url_monitor.h"

namespace quovix {
namespace {

WarcRecord warcinfo(const UrlMonitor& monitor, std::span<const PageCapture> pages) {
  auto text = fmt::format(
      "software: {}/{}\r\n"
      "format: WARC File Format 1.1\r\n"
      "conformsTo: https://iipc.github.io/warc-specifications/specifications/warc-format/"
      "warc-1.1-annotated/\r\n",
      kProductName, kVersion);
  if (monitor.gate().honours_robots_txt(monitor.page_url())) text += "robots: classic\r\n";
  if (!pages.empty() && pages.front().page_title) {
    // A page chooses its title, and a line break in it would forge further fields.
    text += fmt::format("title: {}\r\n", join(split_white_space(*pages.front().page_title), " "));
  }
  text += fmt::format("description: Web archive of {}\r\n", monitor.page_url());

  WarcBlock block(std::move(text));
  HttpHeaders fields = {{"Content-Type", "application/warc-fields"},
                        {"WARC-Block-Digest", block.digest()}};
  return {"warcinfo", std::move(block), std::move(fields)};
}

Result<std::vector<WrittenPage>> write_records(WarcWriter& writer, const UrlMonitor& monitor,
                                               const WarcWriteOptions& options) {
  const auto write_time = SystemClock::now();
  const auto pages = pages_from_captures(options.pages);
  QUOVIX_TRY(writer.write(warcinfo(monitor, options.pages)));

  // A long crawl's requests are read back from disk one at a time.
  TrafficWriter traffic(writer, pages);
  std::vector<PageTraffic> loaded(pages.size());
  const bool captures_navigation = options.captures_navigation || pages.size() > 1;
  QUOVIX_TRY(monitor.for_each_event_for_output(captures_navigation, [&](const auto& event) {
    // Refused requests and those that only asked the browser's cache are no traffic.
    if (event.start.block_reason || event.is_cache_probe()) return Result<>();
    for (size_t i = 0; i < pages.size(); ++i) {
      if (pages[i].owns(event)) loaded[i].add(event);
    }
    return traffic.write(event);
  }));
  traffic.log_omissions();

  std::vector<WrittenPage> written;
  for (size_t i = 0; i < pages.size(); ++i) {
    QUOVIX_TRY_ASSIGN(auto one, write_page_records(writer, pages[i], loaded[i], write_time));
    written.push_back(std::move(one));
  }
  return written;
}

}  // namespace

Result<std::vector<WrittenPage>> write_warc(const UrlMonitor& monitor, const fs::path& path,
                                            const WarcWriteOptions& options) {
  auto file = OutputFile::create(path);
  if (!file) return fail("Failed to create WARC file: {}", file.error());
  WarcWriter writer(std::move(*file), options.gzip);
  auto pages = write_records(writer, monitor, options);
  if (!pages) return fail("Failed to write WARC file: {}", pages.error());
  if (const auto finished = writer.finish(); !finished) {
    return fail("Failed to finalize gzip compression: {}", finished.error());
  }

  if (options.cdx_path) {
    const auto indexed =
        write_file(*options.cdx_path, render_cdxj(writer.index(), path.filename().native()));
    if (!indexed) return fail("Failed to write CDXJ index: {}", indexed.error());
  }
  log::debug("Wrote WARC file app_id={} path={} record_count={} gzip={}", monitor.app_id(), path,
             writer.record_count(), options.gzip);
  return pages;
}

}  // namespace quovix
