#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quovix {

/// A Content-Type value without its parameters, trimmed and in lower case.
std::string mime_essence(std::string_view content_type);

/// The first "charset=" parameter of a Content-Type value, in lower case.
std::optional<std::string> mime_charset(std::string_view content_type);

/// The preferred type for a file extension (without the dot, in any case).
std::optional<std::string_view> mime_for_extension(std::string_view extension);

/// The preferred file extension, without the dot.
std::optional<std::string_view> extension_for_mime(std::string_view essence);

/// The type that the path's extension implies; "text/html" when it implies none.
std::string_view mime_for_path(const std::filesystem::path& path);

/// Whether `essence` is one of the types known for the path's extension.
bool path_implies_mime(const std::filesystem::path& path, std::string_view essence);

/// The extension under which a download is stored; "bin" for an unknown or empty type.
std::string_view download_extension_for_content_type(std::string_view content_type);

/// The declared type of a local input.
struct InputMimetype {
  std::string essence;
  std::optional<std::string> charset;
  std::string_view extension;  ///< For the temporary copy that is loaded in the input's place.
};

/// Absent when `text` is not a known MIME type.
std::optional<InputMimetype> parse_input_mimetype(std::string_view text);

}  // namespace quovix
