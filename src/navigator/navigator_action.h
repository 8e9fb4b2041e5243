#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "request/geometry.h"
#include "request/selection_id.h"

namespace quovix {

/// What goes into a field: a credential or a file, by name only, or a literal text.
using FormFieldValue = std::variant<CredentialKey, FileKey, std::string>;

/// "credential:" or "file:" and a name; anything else is literal.
FormFieldValue parse_field_value(std::string_view text);

/// Shows a literal by its length only.
std::string describe(const FormFieldValue& value);

/// As in `["Red", "Blue"]`.
std::string quoted_list(std::span<const std::string> texts);

namespace action {

struct Click {
  CssCoordinate point;  ///< On the screenshot.
};

/// Focuses a text input, and clicks anything else.
struct ActivateElement {
  AxElementId element;
};

struct Fill {
  AxElementId element;
  FormFieldValue value;
  bool confirm = false;  ///< Enter is pressed afterwards.
};

/// Fills a form and submits it.
struct FillForm {
  FormId form;
};

struct AttachFile {
  AxElementId element;
  FileKey file;
};

struct Select {
  AxElementId element;
  std::vector<std::string> options;  ///< Exactly one, unless `multiple`.
  bool multiple = false;
};

struct SetChecked {
  AxElementId element;
  bool checked = true;
};

struct Wait {
  uint32_t seconds = 0;
};

struct ReadPage {};
struct Restart {};
struct ReportGoalAchieved {};

struct ReportGoalImpossible {
  std::string reason;
};

}  // namespace action

using NavigatorAction =
    std::variant<action::Click, action::ActivateElement, action::Fill, action::FillForm,
                 action::AttachFile, action::Select, action::SetChecked, action::Wait,
                 action::ReadPage, action::Restart, action::ReportGoalAchieved,
                 action::ReportGoalImpossible>;

/// What logs, annotations and later prompts show. It holds neither a secret nor a typed text.
std::string describe(const NavigatorAction& action);

/// Of the actions that are carried out, whether the page may be another one afterwards.
bool may_cause_navigation(const NavigatorAction& action);

}  // namespace quovix
