#include "engine/encoded_frame.h"

#include <png.h>

#include <algorithm>

#include "base/encoding.h"
#include "base/utility.h"

namespace quovix::engine {
namespace {

Result<Frame> decode_png(std::string_view png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  const ScopeExit release([&] { png_image_free(&image); });
  if (png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    image.format = PNG_FORMAT_BGRA;
    Frame frame(image.width, image.height);
    if (png_image_finish_read(&image, nullptr, frame.pixels.data(), 0, nullptr)) return frame;
  }
  return fail("Could not decode a frame: {}", image.message);
}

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
