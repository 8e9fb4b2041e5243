#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_fwd.h"
#include "request/output_type.h"

/// The results of tool calls.
namespace quovix {

Json text_result(std::string text);
Json error_result(std::string message);

/// `text` and, when it is JSON, its value as structured content under "result".
Json structured_result(std::string text);

/// An output as one block: an image, a text or an embedded blob, according to its type.
Json inline_content_for_bytes(OutputType type, std::string_view bytes);

/// A summary and a link for the staged artifact `name`.
Json resource_link_result(const std::string& name, std::uint64_t size, OutputType type);

inline constexpr std::string_view kRenderUriPrefix = "quovix://render/";

/// The name of the staged artifact that `uri` stands for, which is safe to join to a directory.
std::optional<std::string_view> parse_render_uri(std::string_view uri);

}  // namespace quovix
