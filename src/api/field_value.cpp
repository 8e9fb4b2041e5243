#include "api/field_value.h"

#include <algorithm>
#include <cmath>

#include "base/number.h"
#include "base/text.h"

namespace quovix {
namespace {

/// Reads one value into whichever kind of member it is given. A query holds only texts, so every
/// scalar is also read from its text.
struct FieldReader {
  std::unexpected<std::string> wrong_type(std::string_view expected) const {
    return fail("invalid type: {}, expected {}", value.type_name(), expected);
  }

  bool holds_only_texts() const { return std::ranges::all_of(value, &Json::is_string); }

  /// A number as its plain digits, so that one parser judges both spellings.
  std::optional<std::string> number_text() const {
    if (value.is_number_float()) return format_number(value.get<double>());
    if (value.is_number()) return dump_json(value);
    return as_string(value);
  }

  /// A switch or a choice as a lower-case word.
  std::optional<std::string> word() const {
    if (value.is_boolean()) return dump_json(value);
    if (value.is_number_unsigned()) return value == 0 ? "false" : "true";
    if (!value.is_string()) return std::nullopt;
    const auto text = ascii_lower(trim(value.get_ref<const std::string&>()));
    if (text.empty() || text == "1") return "true";
    return text == "0" ? "false" : text;
  }

  Result<> operator()(std::string& target) const {
    if (!value.is_string()) return wrong_type("a string");
    target = value.get<std::string>();
    return {};
  }

  Result<> operator()(bool& target) const {
    const auto text = word();
    if (!text) return wrong_type("a boolean");
    if (text != "true" && text != "false") return fail("invalid boolean value: {}", *text);
    target = text == "true";
    return {};
  }

  template <std::unsigned_integral T>
  Result<> operator()(T& target) const {
    const auto text = number_text();
    if (!text) return wrong_type("a whole number");
    const auto number = parse_integer<T>(*text);
    if (!number)
      return fail("invalid value `{}`, expected a whole number from 0 to {}", *text,
                  std::numeric_limits<T>::max());
    target = *number;
    return {};
  }

  Result<> operator()(double& target) const {
    const auto text = number_text();
    if (!text) return wrong_type("a number");
    const auto number = parse_double(*text);
    if (!number || !std::isfinite(*number))
      return fail("invalid value `{}`, expected a finite number", *text);
    target = *number;
    return {};
  }

  Result<> operator()(TextList& target) const {
    if (!value.is_array() || !holds_only_texts()) return wrong_type("an array of strings");
    target = value.get<TextList>();
    return {};
  }

  Result<> operator()(TextMap& target) const {
    if (!value.is_object() || !holds_only_texts()) return wrong_type("a JSON object of strings");
    target = value.get<TextMap>();
    return {};
  }

  Result<> operator()(Json& target) const {
    target = value;
    return {};
  }

  Result<> operator()(LoadWaitBoundary& target) const {
    if (!value.is_string()) return wrong_type("a string");
    QUOVIX_TRY_ASSIGN(target, LoadWaitBoundary::parse(value.get<std::string>()));
    return {};
  }

  template <NamedEnum T>
  Result<> operator()(T& target) const {
    // Some clients write a choice as {"name": null}.
    const bool tagged = value.is_object() && value.size() == 1 && value.front().is_null();
    const auto name = tagged ? value.begin().key() : as_string(value);
    const auto choice = name ? parse_enum<T>(*name, Dialect::Api) : std::nullopt;
    if (choice) {
      target = *choice;
      return {};
    }
    const auto expected =
        fmt::format("one of `{}`", join(enum_spec(target).names_and_aliases(), "`, `"));
    return name ? fail("unknown variant `{}`, expected {}", *name, expected) : wrong_type(expected);
  }

  /// Both a switch and a choice: off is absent, and on is JSON.
  Result<> operator()(std::optional<AxtreeSidecarFormat>& target) const {
    const auto text = value.is_null() ? "false" : word();
    if (!text) return wrong_type(R"(a boolean or one of "true", "false", "json", "text")");
    if (text == "true" || text == "json") target = AxtreeSidecarFormat::Json;
    if (text == "text" || text == "txt") target = AxtreeSidecarFormat::Text;
    if (!target && text != "false") return fail("invalid axtree value: {}", *text);
    return {};
  }

  template <class T>
  Result<> operator()(std::optional<T>& target) const {
    if (value.is_null()) return {};
    return (*this)(target.emplace());
  }

  const Json& value;
};

template <class T>
Json canonical(const T& value) {
  if constexpr (std::same_as<T, Json>) {
    return with_sorted_keys(value);
  } else if constexpr (NamedEnum<T> || std::same_as<T, LoadWaitBoundary>) {
    return to_string(value);
  } else {
    return value;
  }
}

template <class T>
Json canonical(const std::optional<T>& value) {
  return value ? canonical(*value) : Json();
}

}  // namespace

Result<> store_field(const Field& field, const Json& value, HttpRequestParams& params) {
  return std::visit([&](auto member) { return FieldReader{value}(params.*member); }, field.member);
}

Json field_value(const Field& field, const HttpRequestParams& params) {
  return std::visit([&](auto member) { return canonical(params.*member); }, field.member);
}

}  // namespace quovix
