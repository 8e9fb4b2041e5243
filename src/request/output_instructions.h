#pragma once

#include <cstdint>
#include <optional>

#include "base/file.h"
#include "request/choices.h"
#include "request/output_type.h"

namespace quovix {

/// An absent width or height is the capture's own.
struct ImageOutputInstructions {
  std::optional<uint32_t> width;
  std::optional<uint32_t> height;
  BmpPixelFormat pixel_format = BmpPixelFormat::Bgr24;
};

/// For videos and animated images. An absent width or height is the capture's own.
struct VideoOutputInstructions {
  std::optional<uint32_t> width;
  std::optional<uint32_t> height;
  double duration = 5;  ///< Seconds.
  uint32_t framerate = 24;
};

struct PdfOutputInstructions {
  bool landscape = false;
  std::optional<double> width;  ///< Inches, like the height.
  std::optional<double> height;
  std::optional<double> scale;
  bool prefer_css_page_size = false;
  bool generate_tagged_pdf = false;
  bool generate_document_outline = false;
};

/// The video of a navigator's session.
struct NavigatorVideoInstructions {
  fs::path path;
  OutputType output_type = OutputType::WEBM;
  uint32_t framerate = 24;
  uint32_t width = 0;
  uint32_t height = 0;
};

/// An accessibility tree written beside the main output.
struct AxtreeSidecar {
  /// Text for the extensions "txt" and "text" in any letter case, otherwise JSON.
  static AxtreeSidecar from_path(fs::path path);

  fs::path path;
  AxtreeSidecarFormat format = AxtreeSidecarFormat::Json;
};

}  // namespace quovix
