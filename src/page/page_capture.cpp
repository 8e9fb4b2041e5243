/*
 * Collects screenshot, title and text from the live page in turn, then hands the bytes to the
 * archiver in one job on the pool. A part that fails does not stop the others.
 */
#include "page/page_capture.h"

#include "base/log.h"

namespace quovix {
namespace {

constexpr auto kTitleTimeout = 5s;

}  // namespace

Task<PageCapture> capture_page(QuovixApp& app, Archiver& archiver, std::string url,
                               Duration timeout) {
  const auto screenshot = co_await app.capture_screenshot_as_png(timeout);
  if (!screenshot) log::error("Archiving {} without its screenshot: {}", url, screenshot.error());
  // `url` is moved from here, so later messages must use `page.url`.
  PageCapture page{.url = std::move(url), .page_title = co_await app.get_page_title(kTitleTimeout)};
  const auto text = co_await app.get_page_text(timeout);
  if (!text) log::error("Archiving {} without its page text: {}", page.url, text.error());
  // A missing title does not make the page partial.
  page.is_partial = !screenshot || !text;

  co_await on_pool([&] {
    const auto spill = [&](std::string_view bytes) -> std::optional<BodyRef> {
      // Empty bytes leave no reference, yet do not count as a failure: an empty page text is a
      // valid answer.
      if (bytes.empty()) return std::nullopt;
      return archiver.keep_capture(bytes);
    };
    if (screenshot) page.screenshot = spill(*screenshot);
    if (text) page.text_content = spill(*text);
  });
  co_return page;
}

}  // namespace quovix
