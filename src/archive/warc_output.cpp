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
  const auto events = monitor.events_for_output(options.captures_navigation || pages.size() > 1);
  QUOVIX_TRY(writer.write(warcinfo(monitor, options.pages)));
  QUOVIX_TRY(write_traffic_records(writer, events, pages));

  std::vector<WrittenPage> written;
  for (const auto& page : pages) {
    QUOVIX_TRY_ASSIGN(auto one, write_page_records(writer, page, events, write_time));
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
