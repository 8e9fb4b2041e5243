#include "engine/encoded_frame.h"

#include <algorithm>

#include "base/encoding.h"
#include "base/png.h"

namespace quovix::engine {
namespace {

Frame fit(const Frame& source, uint32_t width, uint32_t height) {
  constexpr size_t kPixel = Frame::kBytesPerPixel;
  Frame frame(width, height);
  const size_t shared = std::min(source.stride(), frame.stride());
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* from = source.row(std::min(y, source.height - 1));
    std::copy_n(from, shared, frame.row(y));
    for (size_t x = shared; x < frame.stride(); x += kPixel) {
      std::copy_n(from + shared - kPixel, kPixel, frame.row(y) + x);
    }
  }
  return frame;
}

}  // namespace

Result<Frame> EncodedFrame::decode() const {
  QUOVIX_TRY_ASSIGN(const auto png, base64_decode(base64_png));
  QUOVIX_TRY_ASSIGN(auto frame, decode_png(png));
  if (frame.width == width && frame.height == height) return frame;
  return fit(frame, width, height);
}

}  // namespace quovix::engine
