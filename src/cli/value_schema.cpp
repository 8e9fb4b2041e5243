/*
 * Turns a list of typed properties into one JSON Schema document. record_schema asks kind_keywords
 * for what each property's type implies, merges in the property's own keywords and gathers a
 * definition for each named type it meets. Objects are built as sorted maps, which
 * in_keyword_order copies out with the leading keywords in front. Named types are referred to by
 * path, so their definitions must stand in the root's $defs.
 */
#include "cli/value_schema.h"

#include <map>

namespace quovix {
namespace {

using enum ValueKind::Type;

/// Keywords are sorted by name, except that these lead.
constexpr std::string_view kLeadingKeywords[] = {"$schema", "title",  "description",
                                                 "type",    "format", "properties"};

using Keywords = std::map<std::string, Json>;

// Takes the map by value because extract removes each leading keyword, which keeps the second loop
// from writing it again.
Json in_keyword_order(Keywords keywords) {
  auto schema = Json::object();
  for (const auto name : kLeadingKeywords)
    if (auto entry = keywords.extract(std::string(name))) schema[entry.key()] = entry.mapped();
  for (const auto& [name, value] : keywords) schema[name] = value;
  return schema;
}

Json definition(const EnumSpec& spec) {
  // The first value decides for the whole list: if it has no description, as with the log levels,
  // the type takes the plain form.
  if (spec.values.empty() || spec.values.front().description.empty())
    return in_keyword_order(plain_definition(spec).get<Keywords>());
  Keywords keywords;
  keywords["description"] = spec.description;
  for (const auto& value : spec.values)
    keywords["oneOf"].push_back(
        {{"description", value.description}, {"type", "string"}, {"const", value.name}});
  return in_keyword_order(keywords);
}

Keywords kind_keywords(const ValueKind& kind) {
  const Json text = {{"type", "string"}};
  switch (kind.type) {
    case Text:
    case Boolean:
      return {{"type", kind.json_type()}};
    case U32:
      return {{"type", kind.json_type()}, {"format", "uint32"}, {"minimum", 0}};
    case U64:
      return {{"type", kind.json_type()}, {"format", "uint64"}, {"minimum", 0}};
    case Size:
      return {{"type", kind.json_type()}, {"format", "uint"}, {"minimum", 0}};
    case Float:
      return {{"type", kind.json_type()}, {"format", "double"}};
    case List:
      return {{"type", kind.json_type()}, {"items", text}};
    case Map:
      return {{"type", kind.json_type()}, {"additionalProperties", text}};
    case Geo:
      return {{"type", kind.json_type()}, {"format", "uri"}, {"pattern", "^geo:"}};
    case Any:
      return {};
    case Named:
      break;
  }
  // An optional named type becomes a choice between the reference and null, since the shared
  // definition does not admit null itself.
  const auto target = fmt::format("#/$defs/{}", kind.named->type_name);
  if (!kind.optional) return {{"$ref", Json(target)}};
  return {{"anyOf", Json::array({{{"$ref", target}}, {{"type", "null"}}})}};
}

std::string_view type_name(ValueKind::Type type) {
  switch (type) {
    case U32:
    case U64:
    case Size:
      return "integer";
    case Float:
      return "number";
    case Boolean:
      return "boolean";
    case List:
      return "array";
    case Map:
      return "object";
    default:
      return "string";
  }
}

}  // namespace

Json ValueKind::json_type() const {
  // An optional U32 gives ["integer", "null"], a required one plain "integer".
  return optional ? Json::array({type_name(type), "null"}) : Json(type_name(type));
}

const EnumSpec& load_wait_boundary_spec() {
  static const EnumSpec spec{
      "LoadWaitBoundary",
      "When the page is ready to capture. Time-based values are measured from the page's initial "
      "render (DOMContentLoaded), not the window load event. Values: a number (seconds after "
      "initial render), 'immediate' (capture at initial render), 'load' (window load event; may "
      "time out if a subresource hangs), 'networkidle0', 'networkidle0:N', 'networkidle2', "
      "'networkidle2:N' (require the load event), 'js:eventName', or 'css:selector'",
      {}};
  return spec;
}

const EnumSpec& log_level_spec() {
  static const EnumSpec spec{
      "LogLevelSchema", "", {{"off"}, {"error"}, {"warn"}, {"info"}, {"debug"}, {"trace"}}};
  return spec;
}

Json plain_definition(const EnumSpec& spec) {
  Json schema = {{"type", "string"}};
  if (!spec.description.empty()) schema["description"] = spec.description;
  // Compared by address, so callers must pass the shared object itself; a copy would fall to the
  // enum branch, though it lists no values.
  if (&spec == &load_wait_boundary_spec()) {
    schema["examples"] = Json::array({"networkidle0"});
  } else {
    schema["enum"] = spec.names();
  }
  return schema;
}

Json record_schema(std::string_view title, const std::vector<SchemaProperty>& properties,
                   const Json& keywords) {
  Keywords schemas;
  Keywords definitions;
  std::vector<std::string_view> required;
  for (const auto& property : properties) {
    auto schema = kind_keywords(property.kind);
    // insert leaves keys that are already there, so the kind's keywords win: a U32 given its own
    // "minimum" of 1 keeps 0. The description below is assigned, and does replace.
    schema.insert(property.keywords.begin(), property.keywords.end());
    if (!property.description.empty()) schema["description"] = property.description;
    schemas[std::string(property.name)] = in_keyword_order(std::move(schema));
    // Properties that share a type write the same entry, so it is defined once.
    if (const auto* spec = property.kind.named)
      definitions[std::string(spec->type_name)] = definition(*spec);
    if (!property.kind.optional) required.push_back(property.name);
  }

  auto root = keywords.get<Keywords>();
  // Set after the caller's keywords are copied, so these five replace any of the same name.
  root["$schema"] = "https://json-schema.org/draft/2020-12/schema";
  root["title"] = title;
  root["type"] = "object";
  root["properties"] = schemas;
  root["required"] = required;
  auto document = in_keyword_order(std::move(root));
  // Added after the ordering, so that the definitions close the document.
  document["$defs"] = definitions;
  return document;
}

}  // namespace quovix
