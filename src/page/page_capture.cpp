#include "page/page_capture.h"

#include "accessibility/llm_ax_tree.h"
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
  const auto tree = co_await app.get_full_ax_tree(kTextTimeout);
  if (!tree) log::debug("Could not extract text for WARC: {}", tree.error());

  co_await on_pool([&] {
    const auto spill = [&](std::string_view bytes) -> std::optional<BodyRef> {
      if (bytes.empty()) return std::nullopt;
      return archiver.keep_capture(bytes);
    };
    if (screenshot) page.screenshot = spill(*screenshot);
    if (tree) page.text_content = spill(to_plain_text(*tree));
  });
  co_return page;
}

}  // namespace quovix
