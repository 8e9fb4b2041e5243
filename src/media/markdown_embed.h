#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quovix {

struct EmbeddableImage {
  std::string mime_type;
  std::string bytes;
};

using ImageLookup = std::function<std::optional<EmbeddableImage>(const std::string& url)>;

/// Rewrites each inline image whose URL `lookup` knows as a data: URI. All else, what only looks
/// like an image inside code included, stays byte for byte.
std::string embed_images(std::string markdown, const ImageLookup& lookup);

}  // namespace quovix
