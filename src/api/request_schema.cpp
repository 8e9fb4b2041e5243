#include "api/request_schema.h"

#include <map>

#include "api/field.h"
#include "cli/value_schema.h"

namespace quovix {
namespace {

using enum ValueKind::Type;

constexpr std::string_view kDescription =
    "Parameters for a render request.\n\n"
    "Unknown/misspelled fields are rejected (`deny_unknown_fields`) so a typo or an\n"
    "unsupported field (e.g. `proxy_server`, which is server-startup-only) fails\n"
    "loudly with a 4xx rather than being silently ignored.";

ValueKind field_kind(const Field& field) {
  return std::visit([&](auto member) { return kind_of(member, field.word_sized); }, field.member);
}

bool is_integer(const ValueKind& kind) {
  return kind.type == U32 || kind.type == U64 || kind.type == Size;
}

SchemaProperty schema_property(const Field& field) {
  SchemaProperty property{field.name, field_kind(field), field.description};
  auto& keywords = property.keywords;
  if (is_integer(property.kind) || field.holds<double>() || field.holds<bool>() ||
      field.holds<AxtreeSidecarFormat>())
    keywords.emplace_back("default", nullptr);
  if (field.holds<VisionDeficiency>())
    keywords.emplace_back("examples", property.kind.named->names());
  if (field.holds<OutputType>()) {
    keywords.emplace_back("default", "png");
    keywords.emplace_back(
        "examples",
        Json::array({"png",  "jpg",    "webp",  "gif",  "avif",     "jpegxl",   "tiff",
                     "apng", "pdf",    "mhtml", "html", "markdown", "llm_text", "llm_json",
                     "har",  "axtree", "warc",  "wacz", "webm",     "mkv",      "mp4"}));
  }
  return property;
}

/// A parameter carries the description itself, so only a component's schema is `documented`.
Json openapi_schema(const Field& field, bool documented) {
  const auto kind = field_kind(field);
  const Json text = {{"type", "string"}};
  auto schema = Json::object();
  if (kind.type == Named) {
    schema["$ref"] = fmt::format("#/components/schemas/{}", kind.named->type_name);
  } else if (kind.type != Any) {
    schema["type"] = kind.json_type();
  }
  if (kind.type == U32) schema["format"] = "int32";
  if (kind.type == U64) schema["format"] = "int64";
  if (kind.type == Float) schema["format"] = "double";
  if (kind.type == List) schema["items"] = text;
  if (documented) schema["description"] = field.description;
  if (kind.type == Map) schema.update({{"additionalProperties", text}, {"propertyNames", text}});
  if (documented && !field.example.empty()) schema["example"] = parse_json(field.example).value();
  if (is_integer(kind)) schema["minimum"] = 0;
  if (kind.type == Named) return {{"oneOf", Json::array({{{"type", "null"}}, schema})}};
  return schema;
}

}  // namespace

Json request_schema() {
  std::vector<SchemaProperty> properties;
  for (const auto& field : all_fields()) properties.push_back(schema_property(field));
  return record_schema("HttpRequestParams", properties,
                       {{"description", kDescription}, {"additionalProperties", false}});
}

Json tool_input_schema() {
  auto schema = request_schema();
  schema.erase("title");
  schema.erase("description");
  return with_sorted_keys(schema);
}

Json query_parameters() {
  auto parameters = Json::array();
  for (const auto& field : all_fields()) {
    parameters.push_back({
        {"name", field.name},
        {"in", "query"},
        {"description", field.description},
        {"required", !field_kind(field).optional},
        {"schema", openapi_schema(field, false)},
    });
  }
  return parameters;
}

Json component_schemas() {
  std::map<std::string, Json> schemas;
  std::map<std::string, Json> properties;
  for (const auto& field : all_fields()) {
    properties[std::string(field.name)] = openapi_schema(field, true);
    if (const auto* spec = field_kind(field).named)
      schemas[std::string(spec->type_name)] = plain_definition(*spec);
  }
  schemas["HttpRequestParams"] = {
      {"type", "object"},
      {"description", kDescription},
      {"required", Json::array({"url"})},
      {"properties", properties},
      {"additionalProperties", false},
  };
  return schemas;
}

}  // namespace quovix
