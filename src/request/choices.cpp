/*
 * Holds the spellings and help texts of the small option enums, one `enum_spec` overload for each
 * enum. The argument's value is ignored: its type alone picks the overload, so any enumerator will
 * do. Each table is a function-local static, built on the first call and shared afterwards, so the
 * returned reference stays valid until static objects are destroyed at exit. Entries stand in the
 * order of the enumerators in the header; add, remove or move both together.
 */
#include "request/choices.h"

namespace quovix {

const EnumSpec& enum_spec(BmpPixelFormat) {
  static const EnumSpec spec{
      "BmpPixelFormat",
      "Pixel format for BMP output, limited to the layouts FFmpeg's BMP encoder emits.",
      {
          {"bgr24", "24-bit blue, green, red — the byte order standard BMP stores."},
          {"rgb565le", "16-bit 5-6-5 red/green/blue, little-endian."},
          {"gray8", "8-bit grayscale.", "gray", true},
      }};
  return spec;
}

const EnumSpec& enum_spec(MarkdownFormat) {
  static const EnumSpec spec{
      "MarkdownFormat",
      "The markdown format to use for conversion.",
      {
          {"common", "CommonMark format (standard markdown without extensions).", "commonmark"},
          {"gfm", "GitHub Flavored Markdown (includes tables, strikethrough, autolinks, etc.).",
           "github", true},
      }};
  return spec;
}

const EnumSpec& enum_spec(SitemapFormat) {
  // `Auto` names no concrete format, so code that receives it has to settle on XML or text before
  // it can read the target.
  static const EnumSpec spec{
      "SitemapFormat",
      "How the target manifest is interpreted.\n\n"
      "`Auto` is the value of a bare `--crawl-url-is-sitemap`; the concrete format is\n"
      "then inferred from the target extension and Content-Type.",
      {
          {"auto", "Infer the format from the target extension, then its Content-Type."},
          {"xml", "XML sitemap: `<urlset>` page list or `<sitemapindex>` of child sitemaps."},
          {"text", "Plain text: one URL per line; blank lines and `#` comments ignored."},
      }};
  return spec;
}

const EnumSpec& enum_spec(AxtreeSidecarFormat) {
  static const EnumSpec spec{
      "AxtreeSidecarFormat",
      "The serialized form of an accessibility-tree sidecar.",
      {
          {"json", "Structured JSON tree with bounding boxes and full node detail."},
          {"text", "Indented text snapshot."},
      }};
  return spec;
}

const EnumSpec& enum_spec(VisionDeficiency) {
  // The camelCase spellings are the protocol's own, because the same text is handed to the
  // browser. Respelling one to suit the command line would also change what is sent over CDP.
  static const EnumSpec spec{
      "VisionDeficiency",
      "Vision deficiency types that can be emulated.\n\n"
      "These values correspond to the CDP `Emulation.setEmulatedVisionDeficiency`\n"
      "method's type parameter. The \"none\" value is excluded since it would have\n"
      "no effect and makes no sense as a CLI option.",
      {
          {"blurredVision", "Simulates blurred vision."},
          {"reducedContrast", "Simulates reduced contrast sensitivity."},
          {"achromatopsia", "Complete color blindness (monochromacy)."},
          {"deuteranopia", "Red-green color blindness (missing green cones)."},
          {"protanopia", "Red-green color blindness (missing red cones)."},
          {"tritanopia", "Blue-yellow color blindness (missing blue cones)."},
      }};
  return spec;
}

}  // namespace quovix
