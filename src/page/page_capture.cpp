#include "page/page_capture.h"

#include "base/log.h"

namespace quovix {
namespace {

constexpr auto kTitleTimeout = 5s;
constexpr auto kTextTimeout = 10s;

}  // namespace

Task<PageCapture> capture_page(QuovixApp& app, Archiver& archiver, std::string url) {
  const auto screenshot = co_await app.capture_screenshot_as_png();
  if (!screenshot)
    log::debug("Could not capture screenshot for WARC output: {}", screenshot.error());
  PageCapture page{.url = std::move(url), .page_title = co_await app.get_page_title(kTitleTimeout)};
  const auto text = co_await app.get_page_text(kTextTimeout);
  if (!text) log::debug("Could not extract text for WARC: {}", text.error());

  co_await on_pool([&] {
    const auto spill = [&](std::string_view bytes) -> std::optional<BodyRef> {
      if (bytes.empty()) return std::nullopt;
      return archiver.keep_capture(bytes);
    };
    if (screenshot) page.screenshot = spill(*screenshot);
    if (text) page.text_content = spill(*text);
  });
  co_return page;
}

}  // namespace quovix
