#include "request/llm_tools.h"

#include <re2/re2.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/number.h"
#include "base/text.h"
#include "web/data_uri.h"

namespace quovix {
namespace {

struct KnownTool {
  std::string_view name;
  std::string_view older_type;
  std::string_view newer_type;  ///< From Claude 4.6 on.
};

constexpr KnownTool kKnownTools[] = {
    {"web_search", "web_search_20250305", "web_search_20260209"},
    {"web_fetch", "web_fetch_20250910", "web_fetch_20260209"},
    {"code_execution", "code_execution_20250825", "code_execution_20260120"},
};

const KnownTool* find_known_tool(std::string_view name) {
  const auto* found = std::ranges::find(kKnownTools, name, &KnownTool::name);
  return found == std::end(kKnownTools) ? nullptr : found;
}

bool takes_newer_tools(std::string_view model) {
  if (!model.starts_with("claude-")) return false;
  constexpr size_t kDateLength = 8;
  std::vector<uint32_t> version;
  for (const std::string_view part : split(model, "-")) {
    const auto number = parse_integer<uint32_t>(part);
    if (number && part.size() < kDateLength) version.push_back(*number);
  }
  return version >= std::vector<uint32_t>{4, 6};
}

Result<Json> decode_tool_block(std::string_view uri) {
  const auto payload = decode_payload(uri);
  if (!payload) return fail("invalid tool data URI: {}", payload.error());
  auto block = parse_json(payload->bytes);
  if (!block) return fail("tool data URI is not valid JSON: {}", block.error());
  if (!block->is_object()) return fail("tool data URI must decode to a JSON object");
  return block;
}

std::string custom_display_value(const Json& block) {
  const auto type = block.find("type");
  if (type == block.end() || !type->is_string()) return "<custom>";
  return fmt::format("<custom:{}>", type->get<std::string>());
}

}  // namespace

ToolSpec::ToolSpec(std::string display_value, std::shared_ptr<const Json> block)
    : display_value_(std::move(display_value)), block_(std::move(block)) {}

Result<ToolSpec> ToolSpec::parse(std::string_view text) {
  const std::string value(trim(text));
  if (value.empty()) return fail("tool value is empty");
  if (find_known_tool(value) != nullptr) return ToolSpec(value);
  if (value.starts_with("data:")) {
    QUOVIX_TRY_ASSIGN(const auto block, decode_tool_block(value));
    return ToolSpec(custom_display_value(block), std::make_shared<const Json>(block));
  }

  static const RE2 kVersionedType("([a-z0-9_]+)_[0-9]{8}");
  if (std::string name; RE2::FullMatch(value, kVersionedType, &name))
    return ToolSpec(value, std::make_shared<const Json>(Json{{"name", name}, {"type", value}}));
  return fail(
      "unknown tool '{}': use web_search, web_fetch, code_execution, a versioned type like "
      "web_search_20250305, or a data:application/json;base64,... tool block",
      value);
}

Json ToolSpec::to_anthropic_block(std::string_view model) const {
  if (block_) return *block_;
  const KnownTool& tool = *find_known_tool(display_value_);
  return {{"name", tool.name},
          {"type", takes_newer_tools(model) ? tool.newer_type : tool.older_type}};
}

}  // namespace quovix
