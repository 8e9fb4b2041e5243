/*
 * Tells which keywords a draft knows and what form their values must have. Small predicates are
 * combined into shapes, which add the wording for an error and the place where subschemas are
 * found, and a table ties shapes to keyword names and ranges of drafts. The checks go one level
 * deep: a nested schema need only be an object or a boolean here, and its own keywords are looked
 * up when the loader's walk reaches it.
 */
#include "json_schema/keyword_shapes.h"

#include <algorithm>

#include "base/json.h"
#include "json_schema/values.h"

namespace quovix::json_schema {
namespace {

using enum Shape::Subschemas;

bool is_schema(const Json& value) { return value.is_object() || value.is_boolean(); }

bool is_schema_list(const Json& value) {
  // An empty array is refused, so `allOf`, `anyOf` and `oneOf` have at least one branch.
  return value.is_array() && !value.empty() && std::ranges::all_of(value, is_schema);
}

bool is_name_list(const Json& value) {
  // The strings are checked before they are compared with each other. An empty list passes, so
  // `required` may name nothing.
  return value.is_array() && std::ranges::all_of(value, &Json::is_string) &&
         has_unique_items(value);
}

bool is_type(const Json& value) {
  // The test for a string comes first because `get_ref` throws on another type.
  return value.is_string() && is_type_name(value.get_ref<const std::string&>());
}

bool is_type_or_types(const Json& value) {
  // Adds to the rules of a name list that it is not empty and holds known types: ["string",
  // "null"] passes, while [] and ["string", "string"] fail.
  return is_type(value) ||
         (is_name_list(value) && !value.empty() && std::ranges::all_of(value, is_type));
}

bool is_dependency(const Json& value) { return is_schema(value) || is_name_list(value); }

// Iterating an object gives its values, so the member names are not judged. As a template
// argument, the predicate needs no capture, and the result is a plain function that a constant can
// hold.
template <bool (*Accepts)(const Json&)>
bool is_map_of(const Json& value) {
  return value.is_object() && std::ranges::all_of(value, Accepts);
}

// The description may be empty because it is printed only for a refused value, and this shape
// refuses none.
constexpr Shape kAnything{"", [](const Json&) { return true; }};
constexpr Shape kText{"a string", [](const Json& v) { return v.is_string(); }};
constexpr Shape kFlag{"a boolean", [](const Json& v) { return v.is_boolean(); }};
constexpr Shape kList{"an array", [](const Json& v) { return v.is_array(); }};
constexpr Shape kNumber{"a number", [](const Json& v) { return v.is_number(); }};
// Zero is refused, unlike in `kCount`, since nothing can be divided by a `multipleOf` of 0.
constexpr Shape kPositive{"a number above zero",
                          [](const Json& v) { return v.is_number() && number_of(v) > 0; }};
constexpr Shape kCount{"a non-negative integer",
                       [](const Json& v) { return has_type(v, "integer") && number_of(v) >= 0; }};
constexpr Shape kTypes{"a type name or an array of type names", is_type_or_types};
constexpr Shape kNames{"an array of distinct strings", is_name_list};
constexpr Shape kNamesMap{"an object of arrays of distinct strings", is_map_of<is_name_list>};
constexpr Shape kSchema{"a schema", is_schema, Value};
constexpr Shape kSchemas{"a non-empty array of schemas", is_schema_list, Children};
constexpr Shape kSchemaMap{"an object of schemas", is_map_of<is_schema>, Children};
// One object may mix both kinds of member, and the loader's walk skips those that are arrays.
constexpr Shape kDependencies{"an object of schemas or arrays of distinct strings",
                              is_map_of<is_dependency>, Children};
// The walk tells the two forms apart by whether the value is an array.
constexpr Shape kSchemaOrSchemas{"a schema or a non-empty array of schemas",
                                 [](const Json& v) { return is_schema(v) || is_schema_list(v); },
                                 ValueOrChildren};

// Both ends of the range are included, and a row that names neither holds for all drafts. The
// comparison relies on `Draft` being declared in order of age.
struct Keyword {
  std::string_view name;
  Shape shape;
  Draft first = Draft::Draft7;
  Draft last = Draft::Draft2020;
};

// The first matching row wins, so rows with the same name need ranges that do not overlap. The two
// for `items` split that way: an array of schemas passes up to `Draft2019` and is refused in
// `Draft2020`.
constexpr Keyword kKeywords[] = {
    {"$anchor", kText},
    {"$comment", kText},
    {"$defs", kSchemaMap},
    {"$dynamicAnchor", kText, Draft::Draft2020},
    {"$dynamicRef", kText, Draft::Draft2020},
    {"$id", kText},
    {"$recursiveAnchor", kFlag, Draft::Draft7, Draft::Draft2019},
    {"$recursiveRef", kText, Draft::Draft7, Draft::Draft2019},
    {"$ref", kText},
    {"$schema", kText},
    {"additionalItems", kSchema, Draft::Draft7, Draft::Draft2019},
    {"additionalProperties", kSchema},
    {"allOf", kSchemas},
    {"anyOf", kSchemas},
    {"const", kAnything},
    {"contains", kSchema},
    {"contentEncoding", kText},
    {"contentMediaType", kText},
    {"contentSchema", kSchema},
    {"definitions", kSchemaMap},
    {"dependencies", kDependencies, Draft::Draft7, Draft::Draft7},
    {"dependentRequired", kNamesMap},
    {"dependentSchemas", kSchemaMap},
    {"deprecated", kFlag},
    {"description", kText},
    {"else", kSchema},
    {"enum", kList},
    {"examples", kList},
    {"exclusiveMaximum", kNumber},
    {"exclusiveMinimum", kNumber},
    {"format", kText},
    {"if", kSchema},
    {"items", kSchema, Draft::Draft2020},
    {"items", kSchemaOrSchemas, Draft::Draft7, Draft::Draft2019},
    {"maxContains", kCount},
    {"maxItems", kCount},
    {"maxLength", kCount},
    {"maxProperties", kCount},
    {"maximum", kNumber},
    {"minContains", kCount},
    {"minItems", kCount},
    {"minLength", kCount},
    {"minProperties", kCount},
    {"minimum", kNumber},
    {"multipleOf", kPositive},
    {"not", kSchema},
    {"oneOf", kSchemas},
    {"pattern", kText},
    {"patternProperties", kSchemaMap},
    {"prefixItems", kSchemas, Draft::Draft2020},
    {"properties", kSchemaMap},
    {"propertyNames", kSchema},
    {"readOnly", kFlag},
    {"required", kNames},
    {"then", kSchema},
    {"title", kText},
    {"type", kTypes},
    {"unevaluatedItems", kSchema},
    {"unevaluatedProperties", kSchema},
    {"uniqueItems", kFlag},
    {"writeOnly", kFlag},
};

}  // namespace

// A keyword outside its drafts gives the same empty result as an unknown one. `dependencies` ends
// with `Draft7`, so under `Draft2019` its value is not checked at all.
std::optional<Shape> shape_of(std::string_view keyword, Draft draft) {
  for (const Keyword& row : kKeywords)
    if (row.name == keyword && row.first <= draft && draft <= row.last) return row.shape;
  return std::nullopt;
}

}  // namespace quovix::json_schema
