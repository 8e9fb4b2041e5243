#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "navigator/navigator.h"

namespace quovix {

/// What is to go into a form. A field whose label is the name of a credential or a file gets that;
/// a model is asked about the rest.
struct FormFillPlan {
  static FormFillPlan from_labels(const DetectedForm& form, const NavigatorConfig& config);

  /// Whether fields remain, and something remains to put into them.
  bool needs_model() const;

  /// Adds what a model assigns to the remaining fields, as far as it makes sense.
  void add_reply(std::string_view reply, const NavigatorConfig& config);

  std::vector<FormFieldFill> fills;
  std::vector<FormField> unfilled_fields;  ///< All have a label.
  std::vector<std::string> unused_credential_keys;
  std::vector<std::string> unused_file_keys;
};

}  // namespace quovix
