#include "web/mime.h"

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "web/mime_types.txt.h"

namespace quovix {
namespace {

struct Mapping {
  std::string_view type;
  std::string_view extension;
};

/// Each line of the table is a type and its extensions. What comes first is preferred, so
/// aliases stand at the end.
const std::vector<Mapping>& mappings() {
  static const auto table = [] {
    std::vector<Mapping> rows;
    for (auto line : split(embedded::mime_types_txt, "\n")) {
      auto words = split(line, " ");
      for (std::size_t i = 1; i < words.size(); ++i) rows.push_back({words[0], words[i]});
    }
    return rows;
  }();
  return table;
}

std::string extension_of(const std::filesystem::path& path) {
  auto extension = ascii_lower(path.extension().native());
  return extension.erase(0, 1);
}

}  // namespace

std::string mime_essence(std::string_view content_type) {
  return ascii_lower(trim(content_type.substr(0, content_type.find(';'))));
}

std::optional<std::string> mime_charset(std::string_view content_type) {
  constexpr std::string_view kPrefix = "charset=";
  auto parts = split(content_type, ";");
  for (std::size_t i = 1; i < parts.size(); ++i) {
    auto parameter = ascii_lower(trim(parts[i]));
    if (parameter.starts_with(kPrefix)) return std::string(trim(parameter.substr(kPrefix.size())));
  }
  return std::nullopt;
}

std::optional<std::string_view> mime_for_extension(std::string_view extension) {
  auto row = std::ranges::find(mappings(), ascii_lower(extension), &Mapping::extension);
  return row == mappings().end() ? std::nullopt : std::optional(row->type);
}

std::optional<std::string_view> extension_for_mime(std::string_view essence) {
  // Under its own extension the browser would try to install the file.
  if (essence == "application/x-chrome-extension") return "bin";
  auto row = std::ranges::find(mappings(), essence, &Mapping::type);
  return row == mappings().end() ? std::nullopt : std::optional(row->extension);
}

std::string_view mime_for_path(const std::filesystem::path& path) {
  return mime_for_extension(extension_of(path)).value_or("text/html");
}

bool path_implies_mime(const std::filesystem::path& path, std::string_view essence) {
  auto extension = extension_of(path);
  return std::ranges::any_of(mappings(), [&](const Mapping& row) {
    return row.type == essence && row.extension == extension;
  });
}

std::string_view download_extension_for_content_type(std::string_view content_type) {
  return extension_for_mime(mime_essence(content_type)).value_or("bin");
}

std::optional<InputMimetype> parse_input_mimetype(std::string_view text) {
  auto essence = mime_essence(text);
  auto extension = extension_for_mime(essence);
  if (!extension) return std::nullopt;
  return InputMimetype{std::move(essence), mime_charset(text), *extension};
}

}  // namespace quovix
