#include "navigator/form_fill.h"

#include "base/log.h"
#include "navigator/reply_parser.h"

namespace quovix {
namespace {

std::optional<FormFieldFill> checked_fill(const FormField& field, const FormFieldValue& value,
                                          const NavigatorConfig& config) {
  const auto* file = std::get_if<FileKey>(&value);
  const auto* credential = std::get_if<CredentialKey>(&value);
  if ((file != nullptr) != (field.field_type == FormFieldType::FileInput)) {
    log::warn("LLM assigned {} value to '{}' ({}); skipped", file != nullptr ? "a file" : "a text",
              *field.label, field.field_type);
  } else if (file != nullptr) {
    if (config.files.contains(*file)) return FormFieldFill{field, value, "LlmInferredFile"};
    log::warn("LLM referenced unknown file '{}' for field '{}'", file->text, *field.label);
  } else if (credential != nullptr) {
    if (config.credentials.contains(*credential))
      return FormFieldFill{field, value, "LlmInferredCredential"};
    log::warn("LLM referenced unknown credential '{}' for field '{}'", credential->text,
              *field.label);
  } else {
    return FormFieldFill{field, value, "LlmInferredLiteral"};
  }
  return std::nullopt;
}

}  // namespace

FormFillPlan FormFillPlan::from_labels(const DetectedForm& form, const NavigatorConfig& config) {
  FormFillPlan plan{{}, {}, key_names(config.credentials), key_names(config.files)};
  for (const FormField& field : form.fields) {
    const bool takes_text = field.field_type == FormFieldType::TextInput;
    const bool takes_file = field.field_type == FormFieldType::FileInput;
    if (!field.label || !(takes_text || takes_file)) continue;

    if (const CredentialKey key(*field.label); takes_text && config.credentials.contains(key)) {
      plan.fills.push_back({field, key, "DirectCredentialMatch"});
      std::erase(plan.unused_credential_keys, key.text);
    } else if (const FileKey file(*field.label); takes_file && config.files.contains(file)) {
      plan.fills.push_back({field, file, "DirectFileMatch"});
      std::erase(plan.unused_file_keys, file.text);
    } else {
      plan.unfilled_fields.push_back(field);
    }
  }
  if (plan.unfilled_fields.empty()) {
    log::debug("All {} fields filled via direct matching", plan.fills.size());
  } else if (!plan.needs_model()) {
    log::debug("{} fields filled, {} unfilled (no remaining credentials or files)",
               plan.fills.size(), plan.unfilled_fields.size());
  }
  return plan;
}

bool FormFillPlan::needs_model() const {
  return !unfilled_fields.empty() && !(unused_credential_keys.empty() && unused_file_keys.empty());
}

void FormFillPlan::add_reply(std::string_view reply, const NavigatorConfig& config) {
  std::vector<std::string> labels;
  for (const FormField& field : unfilled_fields) labels.push_back(*field.label);
  const auto assigned = parse_form_field_fills(reply, std::move(labels));

  const size_t direct = fills.size();
  for (const FormField& field : unfilled_fields) {
    const auto value = assigned.find(*field.label);
    if (value == assigned.end()) continue;
    if (auto fill = checked_fill(field, value->second, config)) fills.push_back(std::move(*fill));
  }
  log::debug("Form fill complete: {} total fills ({} direct, {} LLM)", fills.size(), direct,
             fills.size() - direct);
}

}  // namespace quovix
