#pragma once

#include <optional>
#include <vector>

#include "base/frame.h"
#include "base/result.h"
#include "request/output_type.h"

namespace quovix {

/// The image of a whole page, filled in from frames of its viewport.
class StitchCanvas {
 public:
  /// Fails, before allocating anything, when the page is too large for `type` or for memory.
  static Result<StitchCanvas> create(uint32_t width, uint32_t height, uint32_t segments,
                                     OutputType type);

  /// Copies the first `rows` rows of a frame whose top lies at row `top` of the page. Rows that an
  /// earlier frame gave are kept; rows beyond the frame repeat its last one.
  void place(const Frame& frame, uint32_t top, uint32_t rows);

  uint32_t height() const { return page_.height; }
  std::optional<uint32_t> first_missing_row() const;

  /// The page, cut off where the frames ended. Fails when they left a gap above that.
  Result<Frame> finish() &&;

 private:
  StitchCanvas(uint32_t width, uint32_t height) : page_(width, height), filled_(height) {}

  Frame page_;
  std::vector<bool> filled_;
};

}  // namespace quovix
