/*
 * Holds the facts about each output type in one table, indexed by the enumerator, and answers
 * questions about types from it. Names and aliases go through an EnumSpec built from the same
 * rows, and the image and video tests read the MIME type. Guessing from a file name searches the
 * table's extensions, then a short list of other spellings.
 */
#include "request/output_type.h"

#include <iterator>
#include <string>

#include "base/text.h"

namespace quovix {
namespace {

using enum OutputType;

struct Facts {
  std::string_view name;
  std::string_view extension;
  std::string_view mime_type;
  std::string_view file_stem;
  std::string_view alias;
};

// Rows must stand in the order of OutputType, since both facts and the enumeration lookup go by
// position.
constexpr Facts kFacts[] = {
    {"pdf", "pdf", "application/pdf", "document"},
    {"png", "png", "image/png", "image"},
    {"apng", "apng", "image/apng", "image"},
    {"jpg", "jpg", "image/jpeg", "image", "jpeg"},
    {"webp", "webp", "image/webp", "image"},
    {"jpegxl", "jxl", "image/jxl", "image", "jxl"},
    {"tiff", "tiff", "image/tiff", "image"},
    {"bmp", "bmp", "image/bmp", "image"},
    {"webm", "webm", "video/webm", "video"},
    {"mkv", "mkv", "video/mkv", "video"},
    {"avif", "avif", "image/avif", "image"},
    {"gif", "gif", "image/gif", "image"},
    {"mp4", "mp4", "video/mp4", "video"},
    {"mhtml", "mhtml", "multipart/related", "document", "mht"},
    {"html", "html", "text/html", "document"},
    {"markdown", "md", "text/markdown", "document", "md"},
    {"txt", "txt", "text/plain", "document", "text"},
    {"har", "har", "application/json", "traffic"},
    {"warc", "warc", "application/warc", "archive"},
    {"wacz", "wacz", "application/wacz", "archive"},
    {"axtree", "axtree.txt", "text/plain", "accessibility"},
    {"axtree_json", "axtree.json", "application/json", "accessibility"},
    {"llm_text", "llm.txt", "text/plain", "llm_output"},
    {"llm_json", "llm.json", "application/json", "llm_output"},
    {"trace", "trace.json", "application/json", "trace"},
    {"pprof_cpu", "cpu.pprof", "application/octet-stream", "cpu_profile"},
    {"pprof_memory", "mem.pprof", "application/octet-stream", "memory_profile"},
    {"download", "bin", "application/octet-stream", "download"},
};
// Catches a missing or extra row as long as Download is the last enumerator, but not two rows that
// changed places.
static_assert(std::size(kFacts) == std::to_underlying(Download) + 1);

constexpr std::pair<std::string_view, OutputType> kOtherExtensions[] = {
    {"jpeg", JPG}, {"mht", MHTML}, {"markdown", Markdown}};

const Facts& facts(OutputType type) { return kFacts[std::to_underlying(type)]; }

std::optional<OutputType> type_with_extension(std::string_view dotted) {
  if (dotted.empty()) return std::nullopt;
  const auto wanted = dotted.substr(1);
  // Download is left out, so ".bin" implies no type.
  for (const auto type : all_output_types())
    if (type != Download && extension(type) == wanted) return type;
  for (const auto& [other, type] : kOtherExtensions)
    if (other == wanted) return type;
  return std::nullopt;
}

}  // namespace

// Built once, on first use. The command line flag of an alias keeps its default of false, so
// "jpeg" names JPG only in the API.
const EnumSpec& enum_spec(OutputType) {
  static const EnumSpec spec = [] {
    EnumSpec built{"OutputType", "", {}};
    for (const auto& row : kFacts) built.values.push_back({.name = row.name, .alias = row.alias});
    return built;
  }();
  return spec;
}

std::vector<OutputType> all_output_types() {
  std::vector<OutputType> types;
  for (size_t i = 0; i < std::size(kFacts); ++i) types.push_back(static_cast<OutputType>(i));
  return types;
}

std::string_view extension(OutputType type) { return facts(type).extension; }
std::string_view mime_type(OutputType type) { return facts(type).mime_type; }
std::string_view default_file_stem(OutputType type) { return facts(type).file_stem; }

bool is_image(OutputType type) { return mime_type(type).starts_with("image/"); }
bool can_animate(OutputType type) { return type == APNG || type == AVIF || type == GIF; }
bool is_video(OutputType type) { return mime_type(type).starts_with("video/"); }
bool is_web_archive(OutputType type) { return type == Warc || type == Wacz; }
bool is_llm_output(OutputType type) { return type == LlmText || type == LlmJson; }

std::optional<OutputType> guess_output_type(const fs::path& path) {
  fs::path name = ascii_lower(path.filename().string());
  while (name.extension() == ".gz") name = name.stem();
  // Repeated ".gz" endings are gone by now, so "a.warc.gz" is read as "a.warc".
  const auto last = name.extension().string();
  // The last two extensions are tried first, so that "a.llm.txt" gives LlmText and not Txt.
  // "a.v2.png" finds nothing as ".v2.png" and falls back to ".png".
  if (auto compound = type_with_extension(name.stem().extension().string() + last)) return compound;
  return type_with_extension(last);
}

}  // namespace quovix
