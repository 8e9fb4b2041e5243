/*
 * Builds the JSON that a tool call returns: a `content` array of blocks and an `isError` flag. The
 * builders are layered: `result_of` makes the frame, `text_result` puts a text block in it, and
 * the error, structured and link results start from `text_result` and add to it.
 * `parse_render_uri` takes off again the prefix that `resource_link_result` puts before a name.
 */
#include "mcp/tool_result.h"

#include <cmath>

#include "base/encoding.h"
#include "base/json.h"
#include "base/log.h"
#include "base/text.h"
#include "server/asset_store.h"

namespace quovix {
namespace {

Json result_of(Json block) {
  Json result{{"content", Json::array()}, {"isError", false}};
  result["content"].push_back(std::move(block));
  return result;
}

std::string decode_text(std::string_view bytes, std::string_view kind) {
  if (const auto error = utf8_error(bytes))
    log::warn("{} output contained invalid UTF-8: {}", kind, *error);
  return to_valid_utf8(bytes);
}

std::string format_binary_size(std::uint64_t bytes) {
  constexpr std::string_view kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  auto value = static_cast<double>(bytes);
  std::size_t unit = 0;
  // 1536 is divided once to 1.5 and gives "1.50 KiB", while 2048 becomes a whole 2 and gives "2
  // KiB". The largest 64-bit count comes to 16 EiB after six divisions, so the index stays within
  // `kUnits`.
  for (; value >= 1024; value /= 1024) ++unit;
  return fmt::format("{:.{}f} {}", value, value == std::floor(value) ? 0 : 2, kUnits[unit]);
}

}  // namespace

Json text_result(std::string text) {
  return result_of({{"type", "text"}, {"text", std::move(text)}});
}

Json error_result(std::string message) {
  auto result = text_result(std::move(message));
  result["isError"] = true;
  return result;
}

Json structured_result(std::string text) {
  // Has to come before the next line, which moves `text` away. Text that does not parse still
  // gives a plain text result.
  auto value = parse_json(text);
  auto result = text_result(std::move(text));
  // MCP wants an object as structured content, and the parsed value may be an array or a scalar,
  // hence the wrapping.
  if (value) result["structuredContent"]["result"] = std::move(*value);
  return result;
}

Json inline_content_for_bytes(OutputType type, std::string_view bytes) {
  auto mime = mime_type(type);
  if (type == OutputType::Har || type == OutputType::AXTreeJson || type == OutputType::LlmJson)
    return structured_result(decode_text(bytes, "Structured JSON"));
  if (mime.starts_with("text/")) return text_result(decode_text(bytes, "Text"));
  if (mime.starts_with("image/"))
    return result_of({{"type", "image"}, {"data", base64_encode(bytes)}, {"mimeType", mime}});
  return result_of({{"type", "resource"},
                    {"resource",
                     {{"uri", fmt::format("quovix://render.{}", extension(type))},
                      {"mimeType", mime},
                      {"blob", base64_encode(bytes)}}}});
}

Json resource_link_result(const std::string& name, std::uint64_t size, OutputType type) {
  auto uri = std::string(kRenderUriPrefix) + name;
  auto title = fmt::format("Rendered {} ({})", mime_type(type), format_binary_size(size));
  auto result = text_result(fmt::format("{}; available at {}", title, uri));
  result["content"].push_back({{"type", "resource_link"},
                               {"uri", uri},
                               {"name", name},
                               {"title", title},
                               {"mimeType", mime_type(type)},
                               {"size", size}});
  return result;
}

std::optional<std::string_view> parse_render_uri(std::string_view uri) {
  auto name = strip_prefix(uri, kRenderUriPrefix);
  return name && is_render_filename(*name) ? name : std::nullopt;
}

}  // namespace quovix
