#include "base/png.h"

#include <png.h>
#include <zlib.h>

#include "fuzz.h"

namespace quovix {
namespace {

std::string big_endian(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

uint32_t read_big_endian(std::string_view bytes) {
  uint32_t value = 0;
  for (const char byte : bytes.substr(0, 4)) value = value << 8 | static_cast<uint8_t>(byte);
  return value;
}

uint32_t checksum(std::string_view typed) {
  return crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size());
}

std::string chunk(std::string_view type, std::string_view body) {
  const std::string typed = std::string(type) + std::string(body);
  return big_endian(body.size()) + typed + big_endian(checksum(typed));
}

/// The input as a file whose every chunk has its right checksum, so that changes reach what the
/// checksums guard.
std::string with_checksums(std::string png) {
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = read_big_endian(std::string_view(png).substr(at));
    if (length > png.size() - at - 12) break;
    const auto sum = big_endian(checksum(std::string_view(png).substr(at + 4, 4 + length)));
    png.replace(at + 8 + length, 4, sum);
    at += 12 + length;
  }
  return png;
}

/// A file made from a header of 13 bytes, a byte that says where the pixels are split into two
/// chunks, and the rows to compress, so that changes reach the filters and the rows.
std::string from_rows(std::string_view input) {
  if (input.size() < 14) return "";
  const auto header = input.substr(0, 13);
  const auto split = static_cast<uint8_t>(input[13]);
  const auto rows = input.substr(14);
  std::string packed(compressBound(rows.size()), '\0');
  uLongf size = packed.size();
  compress(reinterpret_cast<Bytef*>(packed.data()), &size,
           reinterpret_cast<const Bytef*>(rows.data()), rows.size());
  packed.resize(size);
  const size_t middle = std::min<size_t>(split, packed.size());
  return "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + chunk("IDAT", packed.substr(0, middle)) +
         chunk("IDAT", packed.substr(middle)) + chunk("IEND", "");
}

}  // namespace
}  // namespace quovix

// The plain reader must agree with libpng on every picture that both take.
void quovix::fuzz(std::string_view input) {
  if (input.empty()) return;
  const std::string png =
      input[0] == 'R' ? from_rows(input.substr(1)) : with_checksums(std::string(input.substr(1)));
  const auto frame = decode_png(png);
  const auto plain = decode_plain_png(png);
  if (!plain) return;
  require(frame && frame->pixels == plain->pixels);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
      require(pixels == plain->pixels);
  }
  png_image_free(&image);
}
