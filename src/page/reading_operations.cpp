/*
 * Reads facts and content out of the present page, mostly by evaluating a script and checking the
 * type of what comes back, otherwise through a DevTools method. Failures of the call itself are
 * passed on by the `QUOVIX_CO_TRY` macros. What an unexpected value means differs by method: some
 * report a failure, others fall back to zero, false or nothing. The page may change between two
 * calls, so results belong together only when they come from one reply.
 */
#include <cmath>

#include "base/json.h"
#include "base/log.h"
#include "base/number.h"
#include "base/text.h"
#include "page/base_href.h"
#include "page/cdp_operations.h"
#include "page/markdown_js.h"
#include "page/scripts/extract_links.js.h"
#include "page/scripts/fetch_media_sources.js.h"
#include "page/scripts/inner_scroller.js.h"

namespace quovix {
namespace {

// Rounds up so that a fraction of a pixel at the edge is not cut off: 1080.2 becomes 1081. A value
// that is not a number becomes 0, and one too large for the type is held at its maximum.
uint32_t whole_pixels(const Json& number) {
  return saturate_cast<uint32_t>(std::ceil(as_number(number).value_or(0)));
}

}  // namespace

PageTask<LayoutMetrics> CdpOperations::get_layout_metrics(Duration timeout) {
  QUOVIX_CO_TRY_ASSIGN(auto reply,
                       co_await execute_dev_tools_method("Page.getLayoutMetrics", {}, timeout));
  const auto& size = member(reply, "cssContentSize");
  if (size.is_null()) co_return method_failed("No cssContentSize in response");
  // Checked beforehand because `whole_pixels` would turn a missing side into 0, which looks like
  // an empty page.
  for (const char* side : {"width", "height"})
    if (!member(size, side).is_number()) co_return method_failed("No {} in cssContentSize", side);

  LayoutMetrics metrics{whole_pixels(member(size, "width")), whole_pixels(member(size, "height"))};
  // An absent scale compares as not greater than zero, so `metrics.zoom` then keeps its default,
  // as it does for a scale of 0.
  if (auto zoom = as_number(member(reply, {"cssVisualViewport", "scale"})); zoom > 0)
    metrics.zoom = *zoom;
  log::debug("Layout metrics: cssContentSize = {}x{}", metrics.content_width,
             metrics.content_height);
  co_return metrics;
}

PageTask<uint32_t> CdpOperations::measure_inner_scroll_height(Duration timeout) {
  // The same script serves `unclamp_inner_scroll_containers`; the flag is all that differs. With
  // false it is asked only to measure.
  auto script = call_script(embedded::inner_scroller_js, Json::array({/*unclamp=*/false}));
  QUOVIX_CO_TRY_ASSIGN(auto height, co_await evaluate_javascript(script, timeout));
  log::debug("Inner scroll probe: tallest inner scroller = {}", whole_pixels(height));
  co_return whole_pixels(height);
}

PageTask<bool> CdpOperations::unclamp_inner_scroll_containers(Duration timeout) {
  auto script = call_script(embedded::inner_scroller_js, Json::array({/*unclamp=*/true}));
  QUOVIX_CO_TRY_ASSIGN(auto height, co_await evaluate_javascript(script, timeout));
  // The script's height doubles as the sign of success: 0, or a value that is no number, means
  // that nothing was unclamped. Since heights round up, even 0.4 counts as applied.
  bool applied = whole_pixels(height) > 0;
  log::debug("Inner scroll unclamp applied: {}", applied);
  co_return applied;
}

PageTask<double> CdpOperations::get_scroll_position(Duration timeout) {
  QUOVIX_CO_TRY_ASSIGN(auto y, co_await evaluate_javascript("visualViewport.pageTop", timeout));
  if (auto position = as_number(y)) co_return *position;
  // A failure rather than 0, because 0 is a real position, the top of the page.
  co_return method_failed("Failed to extract scroll position");
}

PageTask<uint32_t> CdpOperations::get_running_animation_count(Duration timeout) {
  const char* script = "document.getAnimations().filter(a => a.playState === 'running').length";
  QUOVIX_CO_TRY_ASSIGN(auto count, co_await evaluate_javascript(script, timeout));
  // A value that is no number counts as no running animations, so this fails only when the
  // evaluation does.
  co_return saturate_cast<uint32_t>(as_number(count).value_or(0));
}

PageTask<std::string> CdpOperations::get_current_url(Duration timeout) {
  QUOVIX_CO_TRY_ASSIGN(auto url, co_await evaluate_javascript("window.location.href", timeout));
  if (auto text = as_string(url)) co_return std::move(*text);
  co_return method_failed("Failed to extract URL from response");
}

// The title is optional to callers, so a failed evaluation, a time-out and a title of nothing but
// white space all give `nullopt`.
Task<std::optional<std::string>> CdpOperations::get_page_title(Duration timeout) {
  auto title = (co_await evaluate_text("document.title || ''", "title", timeout)).value_or("");
  if (trim(title).empty()) co_return std::nullopt;
  // Copied into a string of its own, so that the result does not depend on the local `title`.
  co_return std::string(trim(title));
}

PageTask<bool> CdpOperations::is_document_ready(Duration timeout) {
  QUOVIX_CO_TRY_ASSIGN(auto state, co_await evaluate_javascript("document.readyState", timeout));
  // Stricter than `is_document_parsed`: "interactive" is not enough, as images and other
  // subresources may still be loading.
  bool complete = state == "complete";
  log::debug("document.readyState check: complete={}", complete);
  co_return complete;
}

PageTask<bool> CdpOperations::is_document_parsed(Duration timeout) {
  QUOVIX_CO_TRY_ASSIGN(auto state, co_await evaluate_javascript("document.readyState", timeout));
  // True for both "interactive" and "complete", that is, as soon as the parser is done.
  co_return state != "loading";
}

// Has three outcomes: true for a match, false for a valid selector without one, and a failure for
// a text that is no selector. The selector goes in as a JSON argument, so quotes within it need no
// care here.
PageTask<bool> CdpOperations::evaluate_css_selector(std::string selector, Duration timeout) {
  auto script = call_script("s => document.querySelector(s) !== null", Json::array({selector}));
  // A text that is no selector throws; read as no match, it would leave a goal that can never be
  // met without a word.
  QUOVIX_CO_TRY_ASSIGN(auto value, co_await evaluate_strictly(script, timeout));
  bool found = value == true;
  log::debug("CSS selector '{}' evaluation result: {}", selector, found);
  co_return found;
}

PageTask<std::vector<std::string>> CdpOperations::extract_links(std::string selector,
                                                                Duration timeout) {
  auto script = call_script(embedded::extract_links_js, Json::array({selector}));
  QUOVIX_CO_TRY_ASSIGN(auto found, co_await evaluate_javascript(script, timeout));
  // No array is a failure, whereas an empty array is a good answer and gives an empty list.
  if (!found.is_array()) co_return method_failed("extract_links: no value in response");
  std::vector<std::string> links;
  // Entries that are not strings are passed over without failing the rest. Order and duplicates
  // stay as the script returned them.
  for (const auto& link : found)
    if (auto url = as_string(link)) links.push_back(std::move(*url));
  co_return links;
}

PageTask<> CdpOperations::fetch_media_sources(Duration timeout) {
  auto script = call_script(embedded::fetch_media_sources_js, Json::array());
  // The value is dropped; only whether the script ran matters to the caller.
  QUOVIX_CO_TRY(co_await evaluate_javascript(script, timeout));
  co_return kOk;
}

PageTask<std::string> CdpOperations::text_content(Duration timeout) {
  // The root of an SVG document has no `innerText`.
  const char* script =
      "(root => root?.innerText ?? root?.textContent ?? '')"
      "(document.body ?? document.documentElement)";
  return evaluate_text(script, "text", timeout);
}

PageTask<std::string> CdpOperations::markdown_content(MarkdownOptions options, Duration timeout) {
  return evaluate_text(markdown_conversion_script(options), "markdown", timeout);
}

PageTask<std::string> CdpOperations::capture_mhtml_snapshot(Duration timeout) {
  QUOVIX_CO_TRY_ASSIGN(auto reply, co_await execute_dev_tools_method(
                                       "Page.captureSnapshot", {{"format", "mhtml"}}, timeout));
  // A reply without `data` is reported as a failure, so an empty archive is not mistaken for a
  // captured page.
  if (auto data = as_string(member(reply, "data"))) co_return std::move(*data);
  co_return method_failed("No data in MHTML response");
}

// Takes two calls: the first finds the root node and its URL, the second serialises that node.
// Depth 0 leaves the children out of the first reply, which would otherwise grow with the page for
// nothing.
PageTask<std::string> CdpOperations::html_source(Duration timeout) {
  QUOVIX_CO_TRY_ASSIGN(
      auto document, co_await execute_dev_tools_method("DOM.getDocument", {{"depth", 0}}, timeout));
  const auto& root = member(document, "root");
  QUOVIX_CO_TRY_ASSIGN(
      auto reply,
      co_await execute_dev_tools_method(
          "DOM.getOuterHTML", {{"backendNodeId", member(root, "backendNodeId")}}, timeout));
  // The markup alone does not say where its relative links start from, so the document's URL from
  // the first reply is handed on with it.
  co_return inject_base_href(string_member(reply, "outerHTML"), string_member(root, "documentURL"));
}

}  // namespace quovix
