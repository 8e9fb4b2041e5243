/*
 * Feeds the parsers replies as a model might phrase them, with prose, synonyms, brackets and code
 * fences, and compares what they extract. Proposals and targets are first flattened to text by the
 * two helpers, so that one table can cover the action, target, wait and rationale. The later tests
 * cover the follow-up answers: elements, forms, values, dropdown options and whole form fills.
 */
#include "navigator/reply_parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quovix {
namespace {

using testing::ElementsAre;
using testing::Pair;

std::string shown(const Target& target) {
  return std::visit([](const auto& place) { return to_string(place); }, target);
}

// Absent parts are left out of the text, so "CLICK" alone also asserts that no target, wait or
// rationale was found.
std::string proposal_of(std::string_view reply, bool allow_coordinates = true) {
  const auto proposal = parse_action_proposal(reply, allow_coordinates);
  if (!proposal) return "not understood";
  std::string text(to_string(proposal->action_type));
  if (proposal->target) text += " " + shown(*proposal->target);
  if (proposal->wait_seconds) text += fmt::format(" {}s", *proposal->wait_seconds);
  return proposal->rationale.empty() ? text : text + " | " + proposal->rationale;
}

TEST(ReplyParser, ReadsProposals) {
  // Synonyms such as "tap" and "press" count, but "clicked" is not CLICK. An element id needs a
  // small e, so @E5 gives no target, and a wait too large to hold loses its number but remains a
  // WAIT. Text after the first line becomes the rationale.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"\n tap [e3]\r\nIt opens\n\n the dialog. ", "CLICK @e3 | It opens the dialog."},
      {"FILL id: e4", "FILL @e4"},
      {"PAUSE 10s", "WAIT 10s"},
      {"WAIT 99999999999", "WAIT"},
      {"CLICK 120, 340", "CLICK (CSS: 120,340)"},
      {"CLICK @e12: 5 results", "CLICK @e12"},
      {"CLICK @E5", "CLICK"},
      {"Next, press Submit", "CLICK"},
      {"I will use fill_form here", "FILL_FORM"},
      {"I clicked it, DONE", "DONE"},
      {"Well.\nGoal achieved.", "DONE | Well.\nGoal achieved."},
      {"I refuse to do this. Sorry.", "IMPOSSIBLE | I refuse to do this"},
      {"@e9", "not understood"},
      {"", "not understood"},
      // A leading action word decides, whatever the prose says.
      {"DONE - no need to click again", "DONE"},
      {"**IMPOSSIBLE**: it was not successfully completed",
       "IMPOSSIBLE | it was not successfully completed"},
      {"CLICK @e2\nThen the task complete banner shows",
       "CLICK @e2 | Then the task complete banner shows"},
  };
  for (const auto& [reply, proposal] : cases) EXPECT_EQ(proposal_of(reply), proposal) << reply;
  // Without coordinates the action survives and just its target is dropped.
  EXPECT_EQ(proposal_of("CLICK 120, 340", false), "CLICK");
}

TEST(ReplyParser, ReadsElementsAndForms) {
  for (const auto* reply :
       {"@e7\nbecause", "The login button is @e7", "CLICK e7", "[@e7: 3 items]"})
    EXPECT_EQ(shown(parse_element_selection(reply, true).value().target), "@e7") << reply;
  // Plain numbers are not element ids, and with coordinates disallowed a point is no answer
  // either.
  for (const auto* reply : {"WAIT 5", "CLICK", "@e7 - press to continue", "412, 230"})
    EXPECT_FALSE(parse_element_selection(reply, false)) << reply;
  EXPECT_EQ(parse_form_selection("I pick form3, for its search field").value().form_id.text,
            "FORM3");
  // The number must follow the word directly; "form3" is accepted above in any case and returned
  // in capitals.
  EXPECT_FALSE(parse_form_selection("Form 0"));
}

TEST(ReplyParser, ReadsFills) {
  // The first colon ends the element id, so the one in "10:00" belongs to the value. The count is
  // in characters: "10:00 héllo" has 11, though it takes 12 bytes in UTF-8.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"@e7: Credential: PassWord\nwhy", "credential:password"},
      {"@e7: FILE:cv", "file:cv"},
      {"@e7: 10:00 héllo", "<11 chars>"},
      {"", "Fill selection: Empty model content"},
      {"@e7:", "Fill selection: Missing required argument for fill value"},
      {"@e7 name",
       "Fill selection: Missing required argument for fill value (expected format: 'element_id: "
       "value')"},
      {"Username: credential:username", "Fill selection: No action found in response"},
  };
  for (const auto& [reply, expected] : cases) {
    const auto fill = parse_fill_selection(reply);
    EXPECT_EQ(fill ? describe(fill->value) : fill.error().text, expected);
  }
}

TEST(ReplyParser, SplitsOptionsOnlyBetweenOptions) {
  // One option begins with another and two contain commas, so a plain split at commas would tear
  // them apart. The longest option wins, empty pieces vanish, and unknown text such as "Oslo" is
  // kept.
  const SelectCandidate cities[] = {{{.id = "e7"}, {"Paris", "Paris, France", "Rome, Italy"}}};
  const auto options = [&](std::string_view reply) {
    return parse_option_selection(reply, cities);
  };
  EXPECT_THAT(options("@e7: Paris, France")->options, ElementsAre("Paris, France"));
  EXPECT_THAT(options("@e7: Paris,, Rome, Italy , Oslo")->options,
              ElementsAre("Paris", "Rome, Italy", "Oslo"));
  // @e8 is not among the candidates, so there are no options to compare with and each comma
  // separates.
  EXPECT_THAT(options("@e8: Paris, France")->options, ElementsAre("Paris", "France"));
  EXPECT_FALSE(options("@e7: , ,"));
}

TEST(ReplyParser, MatchesFormLinesToTheLongestLabel) {
  // "Time: from: 9:00" fits two labels and goes to the longer. Labels may themselves end in a
  // colon. "notes" differs in case, "Notes:" has no value and the empty label matches nothing, so
  // none of them appears; the results come sorted by label.
  const auto fills = parse_form_field_fills(
      "```\nTime: from: 9:00\nTime: noon\nSecret: credential:pw\nPin:: 1\nnotes: x\nNotes:\n```",
      {"Time", "Time: from", "Secret: ", "Pin:", "Notes", ""});
  EXPECT_THAT(fills, ElementsAre(Pair("Pin:", FormFieldValue("1")),
                                 Pair("Secret: ", FormFieldValue(CredentialKey("pw"))),
                                 Pair("Time", FormFieldValue("noon")),
                                 Pair("Time: from", FormFieldValue("9:00"))));
}

}  // namespace
}  // namespace quovix
