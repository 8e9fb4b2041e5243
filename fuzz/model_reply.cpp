/*
 * Gives one arbitrary reply to the parsers of actions, selections and form fills, then to the
 * answer validator, once wanting JSON and once wanting one of two texts. No result is checked: the
 * run only has to end normally.
 */
#include "fuzz.h"
#include "llm/answer_validation.h"
#include "navigator/reply_parser.h"

void quovix::fuzz(std::string_view reply) {
  const std::vector<SelectCandidate> dropdowns{{.options = {"Paris, France", "Rome"}}};
  std::ignore = parse_action_proposal(reply, /*allow_coordinates=*/true);
  std::ignore = parse_element_selection(reply, /*allow_coordinates=*/true);
  std::ignore = parse_fill_selection(reply);
  std::ignore = parse_option_selection(reply, dropdowns);
  std::ignore = parse_form_selection(reply);
  parse_form_field_fills(reply, {"Name", "Secret:"});

  for (const AnswerRequirements& wanted :
       {AnswerRequirements{.format_type = LlmFormatType::Json},
        AnswerRequirements{.expectation = TextMatches{{"valid", "invalid"}}}})
    std::ignore = validate_output(reply, wanted, ExpectationMatchMode::Loose, "model");
}
