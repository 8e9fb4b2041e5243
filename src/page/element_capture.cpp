#include "page/element_capture.h"

#include <cmath>

#include "base/json.h"
#include "base/log.h"
#include "base/number.h"
#include "page/scripts/selector_box.js.h"

namespace quovix {
namespace {

/// One axis of a box, in whole device pixels and within the frame.
struct Span {
  Span(double start, double length, double scale, uint32_t limit) {
    auto end = saturate_cast<uint32_t>(std::ceil((start + length) * scale));
    first = std::min(saturate_cast<uint32_t>(std::floor(start * scale)), limit);
    size = length > 0 ? std::min(end, limit) - first : 0;
    clamped = end > limit;
  }

  uint32_t first;
  uint32_t size;
  bool clamped;
};

}  // namespace

Task<Result<CaptureRect, CaptureRegionError>> resolve_capture_region(CdpOperations& page,
                                                                     std::string selector) {
  using enum CaptureRegionError::Kind;
  auto failure = [&](CaptureRegionError::Kind kind, std::string reason = {}) {
    return std::unexpected(CaptureRegionError{kind, selector, std::move(reason)});
  };
  auto box = co_await page.evaluate_javascript(
      call_script(embedded::selector_box_js, Json::array({selector})), 5s);
  if (!box) co_return failure(EvaluationFailed, to_string(box.error()));
  if (box->is_null())
    co_return failure(EvaluationFailed,
                      "Runtime.evaluate returned no value (selector may be syntactically invalid)");
  if (auto error = as_string(member(*box, "error"))) co_return failure(EvaluationFailed, *error);
  if (member(*box, "found") != true) co_return failure(SelectorNotFound);

  auto number = [&](const char* name) { return as_number(member(*box, name)).value_or(0); };
  auto quoted = json_quote(selector);
  if (number("count") > 1)
    log::warn("capture selector {} matched {} elements; using the first", quoted, number("count"));

  const auto& viewport = page.page().viewport();
  Span across(number("x"), number("width"), viewport.scale, viewport.device_width());
  Span down(number("y"), number("height"), viewport.scale, viewport.device_height());
  if (across.clamped || down.clamped)
    log::warn(
        "capture selector {} resolved to rect {:.1f}×{:.1f} at ({:.1f},{:.1f}) (CSS px) which "
        "extends past the viewport; clamped to {}×{} at ({},{}) (physical px)",
        quoted, number("width"), number("height"), number("x"), number("y"), across.size, down.size,
        across.first, down.first);
  if (across.size == 0 || down.size == 0) co_return failure(ZeroArea);

  const CaptureRect rect{across.first, down.first, across.size, down.size};
  log::info(
      "capture selector {} resolved to physical-pixel rect CaptureRect {{ x: {}, y: {}, "
      "width: {}, height: {} }}",
      quoted, rect.x, rect.y, rect.width, rect.height);
  co_return rect;
}

}  // namespace quovix
