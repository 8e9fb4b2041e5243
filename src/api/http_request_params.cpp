#include "api/http_request_params.h"

#include <algorithm>

#include "api/field_value.h"
#include "base/text.h"
#include "web/percent_encoding.h"

namespace quovix {
namespace {

Result<const Field*> find_field(std::string_view name) {
  const auto fields = all_fields();
  const auto found = std::ranges::find(fields, name, &Field::name);
  if (found == fields.end()) return fail("unknown field `{}`", ellipsize(name, 100));
  return &*found;
}

Result<Json> query_as_object(std::string_view query) {
  auto object = Json::object();
  for (auto& [name, value] : parse_form(query)) {
    QUOVIX_TRY_ASSIGN(const auto* field, find_field(name));
    if (field->holds<TextMap>()) return fail("{}: accepted only in a JSON body", name);
    if (field->holds<TextList>()) {
      object[name].push_back(std::move(value));
    } else if (!object.emplace(name, std::move(value)).second) {
      return fail("duplicate field `{}`", name);
    }
  }
  return object;
}

Result<HttpRequestParams> read_object(const Json& object) {
  if (!object.is_object()) return fail("invalid type: {}, expected an object", object.type_name());
  HttpRequestParams params;
  for (const auto& [name, value] : object.items()) {
    QUOVIX_TRY_ASSIGN(const auto* field, find_field(name));
    if (auto stored = store_field(*field, value, params); !stored)
      return fail("{}: {}", name, stored.error());
  }
  if (!object.contains("url")) return fail("missing field `url`");
  return params;
}

}  // namespace

Result<HttpRequestParams> HttpRequestParams::from_query(std::string_view query) {
  QUOVIX_TRY_ASSIGN(const auto object, query_as_object(query));
  return read_object(object);
}

Result<HttpRequestParams> HttpRequestParams::from_json(const Json& object) {
  return read_object(object);
}

Json HttpRequestParams::to_json() const {
  auto object = Json::object();
  for (const auto& field : all_fields())
    object[std::string(field.name)] = field_value(field, *this);
  return object;
}

}  // namespace quovix
