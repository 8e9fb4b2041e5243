#pragma once

#include <optional>
#include <string>

namespace quovix {

/// The `--llm-info` report on the values of `--llm-format-model` and `--navigator-type`. It tries
/// both connections, and shows no key and no header value.
std::string generate_llm_info(const std::optional<std::string>& formatter,
                              const std::optional<std::string>& navigator);

/// The JSON Schema of that report.
std::string llm_info_spec_json();

}  // namespace quovix
