/*
 * Puts a software tag into finished image files by editing their containers, without decoding a
 * pixel. A PNG gets a text chunk just before its end, while JPEG and WebP carry the same small
 * Exif block in a segment or chunk of their own, replacing any Exif found on the way. Each
 * container is walked by its declared sizes, and one whose sizes do not fit the data gives an
 * error.
 */
#include "media/metadata_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

#include "base/product.h"

namespace quovix {
namespace {

using namespace std::string_view_literals;

// Keeps the lowest `size` bytes: 0x0131 in two bytes is 31 01.
std::string little_endian(size_t value, size_t size) {
  std::string bytes;
  for (; size > 0; --size, value >>= 8) bytes += static_cast<char>(value);
  return bytes;
}

std::string big_endian(size_t value, size_t size) {
  auto bytes = little_endian(value, size);
  std::ranges::reverse(bytes);
  return bytes;
}

size_t read_big_endian(std::string_view bytes) {
  size_t value = 0;
  // Read as `uint8_t`, since a negative `char` would spread its sign over the higher bytes. 01 02
  // gives 258.
  for (uint8_t byte : bytes) value = value << 8 | byte;
  return value;
}

size_t read_little_endian(std::string_view bytes) {
  return read_big_endian(std::string(bytes.rbegin(), bytes.rend()));
}

/// A little-endian TIFF structure with one directory of one entry.
std::string create_minimal_exif_with_software() {
  constexpr size_t kDirectoryOffset = 8;
  constexpr size_t kSoftwareTag = 0x0131;
  constexpr size_t kAsciiType = 2;
  // Where the text starts: 8 bytes of header, 2 of entry count, 12 of entry and 4 of
  // next-directory offset make 26. It changes with the layout below.
  constexpr size_t kValueOffset = 26;
  // TIFF text ends in a zero byte that its count includes. At more than four bytes it does not fit
  // in the entry, which therefore holds an offset.
  auto value = provenance_text() + '\0';
  auto header = "II" + little_endian(42, 2) + little_endian(kDirectoryOffset, 4);
  auto entry = little_endian(kSoftwareTag, 2) + little_endian(kAsciiType, 2) +
               little_endian(value.size(), 4) + little_endian(kValueOffset, 4);
  return header + little_endian(1, 2) + entry + little_endian(0, 4) + value;
}

Result<std::string> tag_png(std::string_view png) {
  // The end chunk has no data, so its length, type and checksum are the same in every PNG and can
  // be matched whole.
  constexpr auto kEnd = "\0\0\0\0IEND\xae\x42\x60\x82"sv;
  if (!png.starts_with("\x89PNG\r\n\x1a\n") || !png.ends_with(kEnd)) return fail("not a whole PNG");
  png.remove_suffix(kEnd.size());
  auto data = std::string("Software\0"sv) + provenance_text();
  // The checksum covers the chunk's type and data but not its length.
  auto checked = "tEXt" + data;
  auto crc = crc32_z(0, reinterpret_cast<const Bytef*>(checked.data()), checked.size());
  return fmt::format("{}{}{}{}{}", png, big_endian(data.size(), 4), checked, big_endian(crc, 4),
                     kEnd);
}

Result<std::string> tag_jpeg(std::string_view jpeg) {
  constexpr auto kStart = "\xff\xd8"sv;
  constexpr auto kApp1 = "\xff\xe1"sv;
  constexpr auto kScan = "\xff\xda"sv;
  constexpr auto kExif = "Exif\0\0"sv;
  // The Exif goes behind up to this many of the leading segments. With one kept segment it follows
  // that one; with five it follows the third.
  constexpr size_t kSegmentsBeforeExif = 3;
  if (!jpeg.starts_with(kStart)) return fail("not a JPEG");

  std::string tagged(kStart);
  size_t kept = 0;
  size_t insert_at = tagged.size();
  for (jpeg.remove_prefix(kStart.size()); !jpeg.starts_with(kScan);) {
    // The length field counts itself but not the two marker bytes, so a length of 16 is a segment
    // of 18 bytes. Less than 4 cannot be a segment, and refusing it also ends the loop when the
    // data runs out.
    size_t size = jpeg.size() < 4 ? 0 : 2 + read_big_endian(jpeg.substr(2, 2));
    if (size < 4 || size > jpeg.size()) return fail("not a whole JPEG");
    // An older Exif segment is left out, so the result has just one.
    if (!jpeg.starts_with(kApp1) || !jpeg.substr(4).starts_with(kExif)) {
      tagged += jpeg.substr(0, size);
      if (++kept <= kSegmentsBeforeExif) insert_at = tagged.size();
    }
    jpeg.remove_prefix(size);
  }
  auto contents = std::string(kExif) + create_minimal_exif_with_software();
  tagged.insert(insert_at, std::string(kApp1) + big_endian(2 + contents.size(), 2) + contents);
  // From the scan on, the data is copied without being parsed.
  return tagged.append(jpeg);
}

// Data of odd length gets a zero byte that the size does not count: 5 bytes make a chunk of 8 + 5
// + 1 = 14 that says 5.
std::string riff_chunk(std::string_view id, std::string_view data) {
  return fmt::format("{}{}{}{}", id, little_endian(data.size(), 4), data,
                     std::string(data.size() % 2, '\0'));
}

/// Only WebP's extended layout has room for EXIF. This makes its header from a lossy frame's.
Result<std::string> extended_webp_header(std::string_view frame) {
  // The lower 14 bits are the dimension, the upper two a scaling hint. The extended header stores
  // one less, so a width of 800 is written as 799.
  constexpr size_t kSizeMask = 0x3fff;
  if (frame.size() < 10) return fail("not a whole WebP");
  size_t width = read_little_endian(frame.substr(6, 2)) & kSizeMask;
  size_t height = read_little_endian(frame.substr(8, 2)) & kSizeMask;
  return little_endian(0, 4) + little_endian(width - 1, 3) + little_endian(height - 1, 3);
}

Result<std::string> tag_webp(std::string_view webp) {
  constexpr char kHasExif = 0x08;
  if (webp.size() < 12 || !webp.starts_with("RIFF") || webp.substr(8, 4) != "WEBP")
    return fail("Failed to parse WebP as DynImage");

  std::string header;
  std::string chunks;
  for (webp.remove_prefix(12); !webp.empty();) {
    if (webp.size() < 8) return fail("not a whole WebP");
    auto id = webp.substr(0, 4);
    size_t size = read_little_endian(webp.substr(4, 4));
    auto data = webp.substr(8, size);
    if (data.size() < size) return fail("not a whole WebP");
    // Used for the simple layout only: in an extended file the `VP8X` chunk comes first and has
    // already set the header.
    if (id == "VP8 " && header.empty()) {
      QUOVIX_TRY_ASSIGN(header, extended_webp_header(data));
    }
    if (id == "VP8X") {
      header = data;
    } else if (id != "EXIF") {
      chunks += riff_chunk(id, data);
    }
    // The last chunk may lack its padding byte, so no more is removed than is left.
    webp.remove_prefix(std::min(8 + size + size % 2, webp.size()));
  }
  // A lossless file in the simple layout ends up here, as a header is made only from a lossy
  // frame.
  if (header.empty()) return fail("no lossy picture in the WebP");
  // Adds the one flag and keeps those already set, such as the one for transparency.
  header[0] |= kHasExif;
  return riff_chunk("RIFF", "WEBP" + riff_chunk("VP8X", header) + chunks +
                                riff_chunk("EXIF", create_minimal_exif_with_software()));
}

}  // namespace

std::string provenance_text() { return fmt::format("Created by {} {}", kProductName, kVersion); }

Result<std::string> with_provenance(std::string_view image, OutputType type) {
  switch (type) {
    case OutputType::PNG:
      return tag_png(image);
    case OutputType::JPG:
      return tag_jpeg(image);
    case OutputType::WEBP:
      return tag_webp(image);
    default:
      return std::string(image);
  }
}

}  // namespace quovix
