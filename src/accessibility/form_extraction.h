#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "accessibility/ax_node.h"
#include "accessibility/ax_tree.h"
#include "accessibility/dom_snapshot.h"
#include "request/selection_id.h"

namespace quovix {

class UrlAllowList;

enum class FormFieldType { TextInput, Checkbox, Radio, Select, Switch, SpinButton, FileInput };

/// The name under which a model is shown the kind.
std::string_view to_string(FormFieldType type);

struct FormField {
  BackendNodeId backend_dom_node_id = 0;
  FormFieldType field_type = FormFieldType::TextInput;
  std::optional<std::string> label;
};

struct FormButton {
  BackendNodeId backend_dom_node_id = 0;
  std::optional<std::string> label;
};

struct DetectedForm {
  FormId form_id;
  std::optional<std::string> identifier;  ///< Its name, else its aria-label, else its id.
  std::optional<std::string> action_url;  ///< As written.
  std::vector<FormField> fields;
  std::vector<FormButton> buttons;

  /// The first real submit control in document order, else the first of `buttons`.
  std::optional<FormButton> submit_button;
};

/// For example "[FORM0:form] 'login' (/login), fields(Email, Password)".
std::string to_string(const DetectedForm& form);

/// Every form element of the page, numbered in document order.
std::vector<DetectedForm> extract_forms(const AxTree& tree, const DomSnapshot& dom);

/// Drops the forms whose action leads outside `allowlist`. The others keep their ids.
void filter_forms_to_allowlist(std::vector<DetectedForm>& forms, std::string_view base_url,
                               const UrlAllowList& allowlist);

}  // namespace quovix
