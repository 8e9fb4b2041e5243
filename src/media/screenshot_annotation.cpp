/*
 * Turns element bounds into labels in picture pixels and draws those labels on a decoded
 * screenshot. Clipping comes first: visible_label cuts an element's bounds to the viewport and
 * moves them to its origin. annotate_png then outlines each box, looks for a free place for its
 * tag and encodes the picture again. The boxes of tags already drawn are carried from label to
 * label, so earlier labels have first choice of place. All drawing ends in Canvas::fill, which
 * clips to the picture.
 */
#include "media/screenshot_annotation.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "base/png.h"

namespace quovix {
namespace {

using Box = CssBoundingBox;
using Colour = RgbPicture::Pixel;

// Labels take these in turn by index, so the fifth has the colour of the first again.
constexpr Colour kPalette[] = {{211, 47, 47}, {25, 118, 210}, {123, 31, 162}, {0, 121, 107}};
constexpr Colour kWhite = {255, 255, 255};

constexpr int kSmallestVisibleSide = 8;
constexpr int kOutline = 2;
constexpr int kCell = 3;
constexpr int kGlyphColumns = 5;
constexpr int kGlyphRows = 7;
// A blank column follows each glyph: (5 + 1) * 3 = 18 pixels for a character.
constexpr int kAdvance = (kGlyphColumns + 1) * kCell;
// One blank cell lies above the glyph and one below it: (7 + 2) * 3 = 27 pixels.
constexpr int kTagHeight = (kGlyphRows + 2) * kCell;

struct Glyph {
  char character;
  uint8_t rows[kGlyphRows];  ///< Top to bottom; bit 4 is the leftmost cell.
};

constexpr Glyph kFont[] = {
    {'0', {0x0e, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0e}},
    {'1', {0x04, 0x0c, 0x04, 0x04, 0x04, 0x04, 0x0e}},
    {'2', {0x0e, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1f}},
    {'3', {0x1f, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0e}},
    {'4', {0x02, 0x06, 0x0a, 0x12, 0x1f, 0x02, 0x02}},
    {'5', {0x1f, 0x10, 0x1e, 0x01, 0x01, 0x11, 0x0e}},
    {'6', {0x06, 0x08, 0x10, 0x1e, 0x11, 0x11, 0x0e}},
    {'7', {0x1f, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0e, 0x11, 0x11, 0x0e, 0x11, 0x11, 0x0e}},
    {'9', {0x0e, 0x11, 0x11, 0x0f, 0x01, 0x02, 0x0c}},
    {'@', {0x0e, 0x11, 0x01, 0x0d, 0x15, 0x15, 0x0e}},
    {'e', {0x00, 0x00, 0x0e, 0x11, 0x1f, 0x10, 0x0e}},
};

/// An RGB picture to draw on. What lies outside it is skipped.
struct Canvas {
  explicit Canvas(RgbPicture picture)
      : width(static_cast<int>(picture.width)),
        height(static_cast<int>(picture.height)),
        picture(std::move(picture)) {}

  void fill(const Box& box, Colour colour) {
    // The loop bounds are clamped, so a box wholly outside runs no step: x = -5 with width 3 would
    // go from 0 to below -2.
    for (int y = std::max(box.y, 0); y < std::min(box.y + box.height, height); ++y)
      for (int x = std::max(box.x, 0); x < std::min(box.x + box.width, width); ++x)
        picture
            .pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
            colour;
  }

  // Both sizes must stay declared before `picture`: members are initialised in that order, and
  // these read the parameter before it is moved from.
  int width = 0;
  int height = 0;
  RgbPicture picture;
};

// The strips lie inside the box, so the outline does not spill over its neighbours.
void draw_outline(Canvas& canvas, const Box& box, Colour colour) {
  canvas.fill({box.x, box.y, box.width, kOutline}, colour);
  canvas.fill({box.x, box.y + box.height - kOutline, box.width, kOutline}, colour);
  canvas.fill({box.x, box.y, kOutline, box.height}, colour);
  canvas.fill({box.x + box.width - kOutline, box.y, kOutline, box.height}, colour);
}

void draw_text(Canvas& canvas, std::string_view text, int left, int top) {
  for (const char character : text) {
    const Glyph* glyph = std::ranges::find(kFont, character, &Glyph::character);
    // A character without a glyph draws nothing but still moves `left`, which keeps the text as
    // wide as place_tag reckoned. Column 0 reads bit 4 of the row and column 4 reads bit 0.
    for (int row = 0; glyph != std::end(kFont) && row < kGlyphRows; ++row)
      for (int column = 0; column < kGlyphColumns; ++column)
        if ((glyph->rows[row] >> (kGlyphColumns - 1 - column) & 1) != 0)
          canvas.fill({left + column * kCell, top + row * kCell, kCell, kCell}, kWhite);
    left += kAdvance;
  }
}

// The comparisons are strict, so tags that only share an edge do not overlap.
bool overlap(const Box& a, const Box& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

/// The first of the element's corners, or else its centre, where the tag hides no other.
std::optional<Box> place_tag(const Canvas& canvas, const ScreenshotLabel& label,
                             std::span<const Box> taken) {
  // Two characters need 18 * 2 + 2 * 3 = 42 pixels.
  const int width = kAdvance * static_cast<int>(label.text.size()) + 2 * kCell;
  // This also keeps the upper limits of the clamps below from falling under 0, which std::clamp
  // does not allow.
  if (width > canvas.width || kTagHeight > canvas.height) return std::nullopt;
  // Negative when the tag is wider than the element: 20 - 42 = -22 still lines up the right edges,
  // and the clamp then holds the tag within the picture.
  const int right = label.box.width - width;
  const int bottom = label.box.height - kTagHeight;
  for (const auto [dx, dy] :
       {std::pair{0, 0}, {right, 0}, {0, bottom}, {right, bottom}, {right / 2, bottom / 2}}) {
    const Box tag{std::clamp(label.box.x + dx, 0, canvas.width - width),
                  std::clamp(label.box.y + dy, 0, canvas.height - kTagHeight), width, kTagHeight};
    if (std::ranges::none_of(taken, [&](const Box& other) { return overlap(tag, other); }))
      return tag;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ScreenshotLabel> visible_label(std::string text, const Box& bounds,
                                             const Box& viewport) {
  // The sums are done in 64 bits, so that extreme coordinates cannot overflow.
  const int64_t left = int64_t{bounds.x} - viewport.x;
  const int64_t top = int64_t{bounds.y} - viewport.y;
  const int64_t x = std::max<int64_t>(left, 0);
  const int64_t y = std::max<int64_t>(top, 0);
  // With the viewport at y 1000 and 800 high, an element at y 980 that is 50 high has top -20, y 0
  // and a visible height of min(800, 30) - 0 = 30.
  const int64_t width = std::min<int64_t>(viewport.width, left + bounds.width) - x;
  const int64_t height = std::min<int64_t>(viewport.height, top + bounds.height) - y;
  // An element wholly outside has a width or height of zero or less and is dropped by the same
  // test.
  if (width < kSmallestVisibleSide || height < kSmallestVisibleSide) return std::nullopt;
  return ScreenshotLabel{std::move(text),
                         {static_cast<int32_t>(x), static_cast<int32_t>(y),
                          static_cast<int32_t>(width), static_cast<int32_t>(height)}};
}

std::optional<std::string> annotate_png(std::string_view png,
                                        std::span<const ScreenshotLabel> labels) {
  auto picture = labels.empty() ? std::nullopt : decode_png_as_rgb(png);
  if (!picture) return std::nullopt;
  auto canvas = std::make_optional<Canvas>(std::move(*picture));
  std::vector<Box> tags;
  for (size_t i = 0; i < labels.size(); ++i) {
    const Colour colour = kPalette[i % std::size(kPalette)];
    draw_outline(*canvas, labels[i].box, colour);
    const auto tag = place_tag(*canvas, labels[i], tags);
    // A label without a free place keeps its outline and goes untagged.
    if (!tag) continue;
    canvas->fill(*tag, colour);
    draw_text(*canvas, labels[i].text, tag->x + kCell, tag->y + kCell);
    tags.push_back(*tag);
  }
  return encode_rgb_png(canvas->picture);
}

}  // namespace quovix
