#include "navigator/navigator_action.h"

#include "base/json.h"
#include "base/text.h"
#include "base/utility.h"

namespace quovix {
namespace {

constexpr std::string_view kCredentialPrefix = "credential:";
constexpr std::string_view kFilePrefix = "file:";

}  // namespace

FormFieldValue parse_field_value(std::string_view text) {
  text = trim(text);
  if (starts_with_ignore_case(text, kCredentialPrefix))
    return CredentialKey(trim(text.substr(kCredentialPrefix.size())));
  if (starts_with_ignore_case(text, kFilePrefix))
    return FileKey(trim(text.substr(kFilePrefix.size())));
  return std::string(text);
}

std::string describe(const FormFieldValue& value) {
  return std::visit(
      Overloaded{
          [](const CredentialKey& key) { return std::string(kCredentialPrefix) + key.text; },
          [](const FileKey& key) { return std::string(kFilePrefix) + key.text; },
          [](const std::string& text) { return fmt::format("<{} chars>", char_count(text)); },
      },
      value);
}

std::string quoted_list(std::span<const std::string> texts) {
  std::vector<std::string> quoted;
  for (const std::string& text : texts) quoted.push_back(json_quote(text));
  return "[" + join(quoted, ", ") + "]";
}

std::string describe(const NavigatorAction& action) {
  using namespace action;
  using fmt::format;
  return std::visit<std::string>(
      Overloaded{
          [](const Click& a) { return format("Click({}, {})", a.point.x, a.point.y); },
          [](const ActivateElement& a) { return format("ActivateElement({})", a.element); },
          [](const Fill& a) {
            return format("{}({}, {})", a.confirm ? "FillAndConfirm" : "Fill", a.element,
                          describe(a.value));
          },
          [](const FillForm& a) { return format("FillForm({})", a.form); },
          [](const AttachFile& a) {
            return format("AttachFile({}, file:{})", a.element, a.file.text);
          },
          [](const Select& a) {
            return a.multiple ? format("MultiSelect({}, {})", a.element, quoted_list(a.options))
                              : format("Select({}, {})", a.element, json_quote(a.options.front()));
          },
          [](const SetChecked& a) {
            return format("{}({})", a.checked ? "Check" : "Uncheck", a.element);
          },
          [](const Wait& a) { return format("Wait({}s)", a.seconds); },
          [](const ReadPage&) { return "ReadPage"; },
          [](const Restart&) { return "Restart"; },
          [](const ReportGoalAchieved&) { return "ReportGoalAchieved"; },
          [](const ReportGoalImpossible& a) {
            return format("ReportGoalImpossible({})", a.reason);
          },
      },
      action);
}

bool may_cause_navigation(const NavigatorAction& action) {
  if (const auto* fill = std::get_if<action::Fill>(&action)) return fill->confirm;
  return !std::holds_alternative<action::Wait>(action);
}

}  // namespace quovix
