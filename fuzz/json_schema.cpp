/*
 * Compiles the input's first line as a JSON schema and validates the rest, or the schema itself
 * where the rest is not JSON.
 */
#include "base/json.h"
#include "fuzz.h"
#include "json_schema/validator.h"

void quovix::fuzz(std::string_view input) {
  auto [schema_text, instance_text] = first_line_and_rest(input);
  auto schema = parse_json(schema_text);
  if (!schema) return;
  if (auto validator = json_schema::Validator::compile(*schema))
    validator->validate(parse_json(instance_text).value_or(*schema));
}
