/*
 * Builds the JSON schema of the command line from the option table, with one property for each
 * option.
 */
#include "cli/cli_schema.h"

#include "cli/option.h"
#include "cli/value_schema.h"

namespace quovix {

std::string cli_schema_json() {
  std::vector<SchemaProperty> properties;
  for (const auto& option : all_options()) {
    // The kind follows from the type of the option's member, together with its `word_sized` trait.
    auto kind = std::visit([&](auto member) { return kind_of(member, option.traits.word_sized); },
                           option.member);
    // The published schema lists the location as required.
    if (kind.type == ValueKind::Geo) kind.optional = false;
    properties.push_back({option.id, kind, option.help});
  }
  return dump_json_pretty(record_schema("QuovixArgs", properties, Json::object()));
}

}  // namespace quovix
