#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quovix {

/// Escapes control characters, bytes above ASCII and the characters of `also`.
std::string percent_encode(std::string_view text, std::string_view also);

/// Escapes everything but letters, digits and "-._~".
std::string percent_encode_component(std::string_view text);

/// A "%" without two hexadecimal digits stays as it is, and so does "+".
std::string percent_decode(std::string_view text);

using FormPairs = std::vector<std::pair<std::string, std::string>>;

/// Reads application/x-www-form-urlencoded text, in order. The results are valid UTF-8.
FormPairs parse_form(std::string_view query);

/// One form name or value: letters, digits and "*-._" stay, and a space becomes "+".
std::string form_encode(std::string_view text);

std::string serialize_form(const FormPairs& pairs);

}  // namespace quovix
