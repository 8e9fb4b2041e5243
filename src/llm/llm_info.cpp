/*
 * Builds a JSON report on two optional model connections, together with the version and the prompt
 * templates. Each connection text is parsed, filled with the defaults of its role and then tried,
 * and what goes wrong on the way becomes fields of the report instead of an error to the caller.
 * The navigator is handled on a second thread while the formatter is handled on the caller's.
 */
#include "llm/llm_info.h"

#include <future>

#include "base/json.h"
#include "base/product.h"
#include "base/text.h"
#include "llm/llm_info_schema.json.h"
#include "llm/llm_validation.h"
#include "llm/prompt_engine.h"

namespace quovix {
namespace {

// The source names the rule that decided. An explicit option beats the rest, and the pattern match
// needs both a network provider and a model.
Json vision_info(const ConnectionString& connection) {
  if (const auto asked = connection.option<bool>("vision"))
    return {{"enabled", *asked}, {"source", "explicit"}};
  if (is_network_provider(connection.protocol) && connection.model())
    return {{"enabled", connection.supports_vision()}, {"source", "pattern_match"}};
  return {{"enabled", false}, {"source", "default_false"}};
}

void add_connection(Json& info, const ConnectionString& given, ConnectionRole role) {
  // The model, the vision entry and the check use the connection with defaults; the protocol,
  // options and header names are reported as given.
  const ConnectionString effective = given.with_provider_defaults(role);
  info["protocol"] = to_string(given.protocol);
  if (const auto model = effective.model()) info["model"] = *model;
  info["is_default_model"] = !given.model();
  info["options"] = given.options;
  for (const auto& [name, value] : given.headers) info["header_names"].push_back(name);
  info["vision"] = vision_info(effective);

  // The stub is not tried. Its default outcome is a success with an empty optional, so it is valid
  // and lists no models.
  const ValidationOutcome outcome =
      given.protocol == LlmProvider::Stub ? ValidationOutcome() : validate_remote(effective);
  info["valid"] = outcome.has_value();
  if (!outcome) info["validation_message"] = outcome.error();
  if (outcome && *outcome) info["available_models"] = **outcome;
}

Json connection_info(const std::optional<std::string>& text, ConnectionRole role) {
  Json info{{"configured", text.has_value()}, {"source", text ? "explicit" : "default"}};
  if (!text) {
    // Null instead of false tells "nothing to try" from "tried and failed".
    info["valid"] = nullptr;
    info["validation_message"] = role == ConnectionRole::Formatter ? "no formatter model configured"
                                                                   : "no navigator configured";
  } else if (const auto connection = ConnectionString::parse(*text, role)) {
    add_connection(info, *connection, role);
  } else {
    info["valid"] = false;
    info["validation_message"] = connection.error();
    info["parse_error"] = connection.error();
  }
  return info;
}

}  // namespace

std::string generate_llm_info(const std::optional<std::string>& formatter,
                              const std::optional<std::string>& navigator) {
  auto navigator_info =
      std::async(std::launch::async, connection_info, navigator, ConnectionRole::Navigator);
  Json prompts;
  for (const auto& [name, source] : prompt_templates()) prompts[name] = source;
  // The entries are evaluated from left to right, so the formatter is checked before get() waits,
  // and the two checks overlap.
  return dump_json_pretty({
      {"quovix_version", kVersion},
      {"formatter", connection_info(formatter, ConnectionRole::Formatter)},
      {"navigator", navigator_info.get()},
      {"prompts", with_sorted_keys(std::move(prompts))},
  });
}

std::string llm_info_spec_json() { return std::string(trim_end(embedded::llm_info_schema_json)); }

}  // namespace quovix
