/*
 * Builds the image of a page from frames that may overlap, with one flag for each row to tell
 * whether it has been filled. The size limits are checked before the buffer is allocated, frames
 * then fill rows that are still empty, and finishing trims the unfilled tail and gives the pixels
 * away.
 */
#include "media/stitch_canvas.h"

#include <algorithm>

namespace quovix {
namespace {

constexpr uint32_t kMaxSegments = 100;
constexpr uint32_t kMaxWebpDimension = 16383;
constexpr uint64_t kMaxBytes = uint64_t{512} * 1024 * 1024;

}  // namespace

Result<StitchCanvas> StitchCanvas::create(uint32_t width, uint32_t height, uint32_t segments,
                                          OutputType type) {
  if (type == OutputType::WEBP && std::max(width, height) > kMaxWebpDimension)
    return fail("Stitched image {}x{} exceeds format max dimension {}", width, height,
                kMaxWebpDimension);
  if (segments > kMaxSegments)
    return fail("Page requires {} segments, max is {}", segments, kMaxSegments);
  if (uint64_t bytes = Frame::kBytesPerPixel * width * height; bytes > kMaxBytes)
    return fail("Buffer size {} bytes exceeds 512MB limit", bytes);
  return StitchCanvas(width, height);
}

void StitchCanvas::place(const Frame& frame, uint32_t top, uint32_t rows) {
  // The smaller stride keeps the copy within both rows when the widths differ.
  size_t row_bytes = std::min(frame.stride(), page_.stride());
  // `y - top < rows` is used because `top + rows` could wrap around for a large `rows`.
  for (uint32_t y = top; y < page_.height && y - top < rows; ++y) {
    if (filled_[y]) continue;
    std::copy_n(frame.row(std::min(y - top, frame.height - 1)), row_bytes, page_.row(y));
    filled_[y] = true;
  }
}

std::optional<uint32_t> StitchCanvas::first_missing_row() const {
  auto missing = std::ranges::find(filled_, false);
  if (missing == filled_.end()) return std::nullopt;
  return missing - filled_.begin();
}

Result<Frame> StitchCanvas::finish() && {
  uint32_t end = first_missing_row().value_or(page_.height);
  // With rows 0 to 899 of 1000 filled, `end` is 900 and the page is cut there. Were row 950 filled
  // as well, there would be a gap, and that fails.
  if (end == 0 || std::find(filled_.begin() + end, filled_.end(), true) != filled_.end())
    return fail("The page would not scroll to row {}", end);
  page_.height = end;
  page_.pixels.resize(page_.stride() * end);
  return std::move(page_);
}

}  // namespace quovix
