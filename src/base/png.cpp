#include "base/png.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/utility.h"

namespace quovix {
namespace {

/// No byte that deflate makes stands for more than this many.
constexpr uint64_t kMostInflation = 1032;
/// A pixel of one bit becomes four bytes of BGRA.
constexpr uint64_t kMostExpansion = 32;

/// Whether `png` has too few bytes for a picture of this size. The size comes first in the file,
/// so without this a few bytes could claim gigabytes before a pixel is read.
bool is_too_large(std::string_view png, uint64_t width, uint64_t height) {
  const auto bytes = static_cast<unsigned __int128>(width) * height * Frame::kBytesPerPixel;
  return bytes > static_cast<unsigned __int128>(png.size()) * kMostInflation * kMostExpansion;
}

Result<Frame> decode_any_png(std::string_view png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  const ScopeExit release([&] { png_image_free(&image); });
  if (png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    if (is_too_large(png, image.width, image.height))
      return fail("Could not decode a frame: {}x{} pixels in {} bytes", image.width, image.height,
                  png.size());
    image.format = PNG_FORMAT_BGRA;
    Frame frame(image.width, image.height);
    if (png_image_finish_read(&image, nullptr, frame.pixels.data(), 0, nullptr)) return frame;
  }
  return fail("Could not decode a frame: {}", image.message);
}

uint32_t big_endian(std::string_view bytes) {
  uint32_t value = 0;
  for (const char byte : bytes.substr(0, 4)) value = value << 8 | static_cast<uint8_t>(byte);
  return value;
}

/// Undoes the filter of one row of `size` bytes in place, given the row above.
bool unfilter(uint8_t filter, uint8_t* row, const uint8_t* above, size_t size, size_t pixel) {
  switch (filter) {
    case 0:
      return true;
    case 1:
      for (size_t i = pixel; i < size; ++i) row[i] += row[i - pixel];
      return true;
    case 2:
      for (size_t i = 0; i < size; ++i) row[i] += above[i];
      return true;
    case 3:
      for (size_t i = 0; i < size; ++i) {
        const unsigned left = i < pixel ? 0 : row[i - pixel];
        row[i] += static_cast<uint8_t>((left + above[i]) >> 1);
      }
      return true;
    case 4:
      for (size_t i = 0; i < size; ++i) {
        const int left = i < pixel ? 0 : row[i - pixel];
        const int up = above[i];
        const int corner = i < pixel ? 0 : above[i - pixel];
        const int to_left = std::abs(up - corner);
        const int to_up = std::abs(left - corner);
        const int to_corner = std::abs(left + up - 2 * corner);
        const int guess = to_left <= to_up && to_left <= to_corner ? left
                          : to_up <= to_corner                     ? up
                                                                   : corner;
        row[i] += static_cast<uint8_t>(guess);
      }
      return true;
    default:
      return false;
  }
}

/// Turns one unfiltered row of RGB or RGBA into BGRA, a pixel at a time: read as a number, the
/// bytes R G B A reversed are A B G R, and shifted they are B G R and room for the alpha.
template <size_t kPixel>
void to_bgra(const uint8_t* in, uint32_t width, uint8_t* out) {
  static_assert(std::endian::native == std::endian::little);
  // The last RGB pixel is read by bytes, since a fourth byte would lie past the row.
  const uint32_t whole = kPixel == 4 ? width : width - 1;
  for (uint32_t x = 0; x < whole; ++x, in += kPixel, out += Frame::kBytesPerPixel) {
    uint32_t colour;
    std::memcpy(&colour, in, sizeof colour);
    colour = std::byteswap(colour);
    colour = kPixel == 4 ? std::rotr(colour, 8) : colour >> 8 | 0xff000000;
    std::memcpy(out, &colour, sizeof colour);
  }
  if (kPixel == 3) {
    const std::array<uint8_t, 4> last{in[2], in[1], in[0], 0xff};
    std::copy(last.begin(), last.end(), out);
  }
}

}  // namespace

std::optional<Frame> decode_plain_png(std::string_view png) {
  if (!png.starts_with("\x89PNG\r\n\x1a\n")) return std::nullopt;
  z_stream inflater{};
  if (inflateInit(&inflater) != Z_OK) return std::nullopt;
  const ScopeExit end([&] { inflateEnd(&inflater); });
  // Each chunk's checksum covers its compressed bytes already.
  inflateValidate(&inflater, 0);

  std::optional<Frame> frame;
  size_t pixel = 0;
  // The row being inflated and the one above it, each after its filter byte.
  std::array<std::vector<uint8_t>, 2> rows;
  uint8_t surplus = 0;
  uint32_t done = 0;
  bool ended = false;
  // Hands the inflater the next row, or after the last a byte that nothing may fill.
  const auto next_row = [&] {
    const bool more = done < frame->height;
    inflater.next_out = more ? rows[done % 2].data() : &surplus;
    inflater.avail_out = more ? static_cast<uInt>(rows[0].size()) : 1;
  };
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = big_endian(png.substr(at));
    if (length > png.size() - at - 12) return std::nullopt;
    const auto type = png.substr(at + 4, 4);
    const auto body = png.substr(at + 8, length);
    const auto* checked = reinterpret_cast<const Bytef*>(type.data());
    if (crc32(0, checked, 4 + length) != big_endian(png.substr(at + 8 + length)))
      return std::nullopt;
    at += 12 + length;

    if (type == "IHDR" && !frame && length == 13) {
      const uint32_t width = big_endian(body), height = big_endian(body.substr(4));
      const auto colour = body[9];
      const bool plain = body[8] == 8 && (colour == 2 || colour == 6) &&
                         body.ends_with(std::string_view("\0\0\0", 3));
      if (!plain || width == 0 || height == 0 || is_too_large(png, width, height))
        return std::nullopt;
      frame.emplace(width, height);
      pixel = colour == 2 ? 3 : 4;
      for (auto& row : rows) row.assign(1 + size_t{width} * pixel, 0);
      next_row();
    } else if (type == "IDAT" && frame && !ended) {
      inflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
      inflater.avail_in = length;
      while (true) {
        const int status = inflate(&inflater, Z_NO_FLUSH);
        if (status == Z_BUF_ERROR) break;
        if (status != Z_OK && status != Z_STREAM_END) return std::nullopt;
        if (inflater.avail_out == 0) {
          if (done == frame->height) return std::nullopt;
          auto& row = rows[done % 2];
          const auto& above = rows[(done + 1) % 2];
          if (!unfilter(row[0], row.data() + 1, above.data() + 1, row.size() - 1, pixel))
            return std::nullopt;
          (pixel == 3 ? to_bgra<3> : to_bgra<4>)(row.data() + 1, frame->width, frame->row(done));
          ++done;
          next_row();
        }
        ended = status == Z_STREAM_END;
        if (ended || inflater.avail_in == 0) break;
      }
    } else if (type == "IEND" && ended && done == frame->height) {
      return frame;
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

Result<Frame> decode_png(std::string_view png) {
  auto plain = decode_plain_png(png);
  return plain ? std::move(*plain) : decode_any_png(png);
}

std::optional<RgbPicture> decode_png_as_rgb(std::string_view png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  const ScopeExit release([&] { png_image_free(&image); });
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  RgbPicture picture{image.width, image.height,
                     std::vector<RgbPicture::Pixel>(size_t{image.width} * image.height)};
  if (png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr) == 0)
    return std::nullopt;
  return picture;
}

std::optional<std::string> encode_rgb_png(const RgbPicture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = picture.width;
  image.height = picture.height;
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  std::string png(size, '\0');
  if (png_image_write_to_memory(&image, png.data(), &size, 0, picture.pixels.data(), 0, nullptr) ==
      0)
    return std::nullopt;
  return png.substr(0, size);
}

/// Read as a number, the bytes B G R A reversed are A R G B, and shifted they are R G B.
void bgra_to_rgb(const uint8_t* in, uint32_t width, uint8_t* out) {
  static_assert(std::endian::native == std::endian::little);
  // Each pixel is written as four bytes, the last of which the next pixel overwrites; so the
  // last pixel is written by bytes, to stay within the row.
  for (uint32_t x = 1; x < width; ++x, in += Frame::kBytesPerPixel, out += 3) {
    uint32_t colour;
    std::memcpy(&colour, in, sizeof colour);
    colour = std::byteswap(colour) >> 8;
    std::memcpy(out, &colour, sizeof colour);
  }
  if (width > 0) {
    const std::array<uint8_t, 3> last{in[2], in[1], in[0]};
    std::copy(last.begin(), last.end(), out);
  }
}

}  // namespace quovix
