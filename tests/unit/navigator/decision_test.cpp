/*
 * Exercises one navigator step from page state to chosen action, together with the prompts, form
 * filling, credential masking and summary around it. The Decision fixture holds a small page and a
 * configuration; its helpers build a navigator, run determine_action and flatten the action or
 * error to text for comparison. Replies come either from a file, through the stdio agent, or from
 * the rule-based stub. The mask tests need no navigator: they note secrets by field and then apply
 * the mask to a snapshot or to Markdown.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/text.h"
#include "navigator/form_fill.h"
#include "navigator/navigation_outcome.h"
#include "navigator/navigator_prompt.h"
#include "navigator/orchestrator.h"
#include "support/temp_dir.h"

namespace quovix {
namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;

class Decision : public testing::Test {
 protected:
  Decision() {
    config_.goal = "Buy a red shirt";
    config_.step_timeout_secs = 20;
    config_.viewport_width = config_.viewport_height = 100;
    config_.credentials = {{CredentialKey("Email"), "a@b"}, {CredentialKey("password"), "hunter2"}};
    config_.files = {{FileKey("cv"), "/cv.pdf"}};
    // The cases below depend on this mix: one link, one unchecked checkbox, one dropdown with two
    // options and one file input, but no text field. The line break in the first name tests how
    // names are printed.
    state_.nodes = {
        {.id = "e1", .role = "link", .name = "Log\nin"},
        {.id = "e2", .role = "checkbox"},
        {.id = "e3",
         .role = "combobox",
         .name = "Colour",
         .value = "Blue",
         .element = ElementKind::Select},
        {.id = "e4", .role = "option", .name = "Blue"},
        {.id = "e5", .role = "option", .name = "Red"},
        {.id = "e6", .role = "button", .element = ElementKind::FileInput},
    };
  }

  std::string decided_by(const std::string& connection) {
    const auto navigator = create_navigator(
        ConnectionString::parse(connection, ConnectionRole::Navigator).value(), config_, {});
    // Tests change history_, and this copies it into the state before every decision, so a value
    // set directly in state_.history would be lost here.
    state_.history = history_;
    const auto decision = determine_action(*navigator.value(), state_, config_);
    return decision ? describe(decision->action) : to_string(decision.error());
  }

  /// An agent whose replies lie ready in a file. One question too many is an error.
  std::string decided_from(const std::vector<std::string>& replies) {
    // A new number for each call gives every agent its own reply file, so a conversation cannot
    // pick up replies or frames left by an earlier one.
    const fs::path stem = directory_.path() / std::to_string(agents_++);
    EXPECT_TRUE(
        write_file(stem, replies.empty() ? "" : join(replies, "\n<<END>>\n") + "\n<<END>>\n"));
    return decided_by(fmt::format("stdio://?read={0}&write={0}.frames", stem));
  }

  NavigatorConfig config_;
  NavigatorState state_;
  std::vector<NavigatorDecision> history_;
  TempPath directory_ = make_temp_dir();
  int agents_ = 0;
};

TEST_F(Decision, AsksForATargetOnlyWhenItIsInDoubt) {
  // Each string answers one question, so a list of one reply proves that no second question was
  // asked. @e99 does not exist and x = 101 lies outside the 100-pixel viewport, so both lead to
  // another question, while 100 is still accepted. CHECK @e1 names a link; the lone checkbox is
  // then taken without asking. Waits are held between 1 second and the step timeout of 20. The
  // third reply without an action ends the attempts.
  const std::pair<std::vector<std::string>, std::string_view> cases[] = {
      {{"CLICK @e2"}, "ActivateElement(@e2)"},
      {{"CLICK @e99", "@e1"}, "ActivateElement(@e1)"},
      {{"CLICK 100, 100"}, "Click(100, 100)"},
      {{"CLICK 101, 5", "7, 8"}, "Click(7, 8)"},
      {{"CHECK @e1"}, "Check(@e2)"},
      {{"SELECT", "@e3: Red, Blue"}, "Select(@e3, \"Red\")"},
      {{"ATTACH_FILE", "@e6: file:CV"}, "AttachFile(@e6, file:cv)"},
      {{"WAIT 45"}, "Wait(20s)"},
      {{"WAIT 0"}, "Wait(1s)"},
      {{"Hm", "Er", "RESTART"}, "Restart"},
      {{"Hm", "Er", "Um"},
       "parse error: Action selection: Model response did not contain a valid action type"},
      {{"ATTACH_FILE", "@e6: file:id"},
       "parse error: Unknown file 'id'. Available: [FileKey(\"cv\")]"},
      {{"UNCHECK"},
       "ReportGoalImpossible(No checked checkbox elements available for UNCHECK action)"},
      {{"FILL_FORM"}, "ReportGoalImpossible(No forms available on page)"},
      {{},
       "LLM error: Chat request failed: stdio agent closed the connection before terminating its "
       "reply"},
  };
  for (const auto& [replies, action] : cases) EXPECT_EQ(decided_from(replies), action);
}

TEST_F(Decision, LimitsWaitingAndReading) {
  // Page text that is already in the state makes a further READ an error instead of an action.
  state_.page_markdown = "text";
  EXPECT_EQ(decided_from({"READ"}),
            "parse error: READ proposed again while page text is already shown");
  // Three waits at the end of the history use up the allowance, so a fourth is refused.
  history_.assign(3, {action::Wait{1}, ""});
  EXPECT_EQ(decided_from({"WAIT"}),
            "parse error: WAIT proposed after 3 consecutive waits - not available");
  // Without nodes the decision is made without the model, since an agent with no replies would
  // have produced an error. After three waits the goal is given up; with one wait removed, the
  // step waits 5 seconds.
  state_.nodes.clear();
  EXPECT_EQ(decided_from({}), "ReportGoalImpossible(Page has no interactive elements)");
  history_.pop_back();
  EXPECT_EQ(decided_from({}), "Wait(5s)");
}

TEST_F(Decision, TheStubFollowsItsRulesInOrder) {
  // Reading comes before waiting when both are requested; without read_first the same wait_steps
  // setting takes effect.
  EXPECT_EQ(decided_by("stub://?read_first=true&wait_steps=1"), "ReadPage");
  EXPECT_EQ(decided_by("stub://?wait_steps=1"), "Wait(1s)");
  EXPECT_EQ(decided_by("stub://?max_links_to_follow=0&wait_then_done=true"), "Wait(1s)");
  // The stub passes over FORM0, whose field is "Full name", and fills FORM1, whose field is
  // "Passcode".
  state_.forms = {{.form_id = {"FORM0"}, .fields = {{1, FormFieldType::TextInput, "Full name"}}},
                  {.form_id = {"FORM1"}, .fields = {{2, FormFieldType::TextInput, "Passcode"}}}};
  EXPECT_EQ(decided_by("stub"), "FillForm([FORM1])");
  // With FORM1 in the history the stub does not fill it again but moves on to the link. Under a
  // limit of 1, this single step is enough for it to report success, although no link was
  // followed.
  history_.push_back({action::FillForm{{"FORM1"}}, ""});
  EXPECT_EQ(decided_by("stub"), "ActivateElement(@e1)");
  EXPECT_EQ(decided_by("stub://?max_links_to_follow=1"), "ReportGoalAchieved");

  const auto stub =
      create_navigator(ConnectionString::parse("stub", ConnectionRole::Navigator).value(), config_,
                       {})
          .value();
  const auto candidates = std::span(state_.nodes).first(2);
  // Returns the rationale or the error text. The wording depends on the action type, and an empty
  // candidate list must give an error, not a choice.
  const auto reason = [&](ActionType type, std::span<const LlmAxNode> among) {
    const auto chosen = stub->select_element({state_, {type, ""}}, among);
    return chosen ? chosen->rationale : to_string(chosen.error());
  };
  EXPECT_EQ(reason(ActionType::Click, candidates), "First interactive element: link (Log\nin)");
  EXPECT_EQ(reason(ActionType::Check, candidates.last(1)), "First candidate: checkbox (unnamed)");
  EXPECT_THAT(reason(ActionType::Click, {}), HasSubstr("No candidate elements available"));
}

TEST_F(Decision, PromptsOfferOnlyWhatThePageAllows) {
  // The filled text must appear in the prompt as its length, 11 characters, and the 101 letters of
  // the reason are cut to 100 plus dots, which also drops the second line.
  history_.push_back({action::Fill{{"e5"}, "secret text"}, std::string(101, 'x') + "\nmore"});
  state_.history = history_;
  const std::string prompt = build_select_action_prompt(state_, config_).value();
  EXPECT_THAT(prompt,
              HasSubstr("1. Fill(@e5, <11 chars>)\n   Reason: " + std::string(100, 'x') + "...\n"));
  // The offers follow from the fixture: a dropdown, an unchecked checkbox, a file input with a
  // configured file, the 20-second timeout, and no page text yet. "- FILL" below also rules out
  // FILL_FORM, because the check is for a substring.
  for (const auto* offered : {"- SELECT -", "- CHECK -", "- ATTACH_FILE -", "(max 20)", "- READ -"})
    EXPECT_THAT(prompt, HasSubstr(offered));
  for (const auto* withheld : {"- FILL", "- MULTI_SELECT", "- UNCHECK"})
    EXPECT_THAT(prompt, Not(HasSubstr(withheld)));

  // The line break in "Log\nin" must become a space, since each element takes one line of the
  // prompt.
  const ActionProposal proposal{ActionType::Click, ""};
  EXPECT_THAT(
      build_select_node_prompt({state_, proposal}, std::span(state_.nodes).first(2), config_)
          .value(),
      HasSubstr("a CLICK action.\n\nNow select which element to target.\n\n## Goal\nBuy a red "
                "shirt\n\n## Available Elements\nChoose ONE element by its ID:\n\n"
                "@e1 [link] \"Log in\"\n@e2 [checkbox]\n\n\n## Your Response\n"));
  // The listbox has neither a name nor options, so its line shrinks to the reference and the mark
  // for multiple choice.
  const SelectCandidate dropdowns[] = {{state_.nodes[2], {"Blue", "Red"}},
                                       {{"e13", "listbox"}, {}}};
  EXPECT_THAT(
      build_select_option_prompt({state_, proposal}, dropdowns, config_).value(),
      HasSubstr("Dropdowns\n@e3 \"Colour\" current=\"Blue\"\n- Blue\n- Red\n@e13 (multiple)\n\n\n"
                "## Your Response\nRespond with: element_ref: option\nFor a dropdown marked"));
}

TEST_F(Decision, AFormTakesOnlyValuesThatFitItsFields) {
  using enum FormFieldType;
  const DetectedForm form{.fields = {{1, TextInput, "Pass"},
                                     {2, TextInput, "EMAIL"},
                                     {3, FileInput, "Scan"},
                                     {4, TextInput, "City"},
                                     {5, TextInput, "Pin"},
                                     {6, Checkbox, "Keep"}}};
  // Matching by label ignores case and already gives EMAIL its credential. The other fields remain
  // open, so the model is still needed.
  auto plan = FormFillPlan::from_labels(form, config_);
  ASSERT_TRUE(plan.needs_model());
  // The reply cannot replace EMAIL's value. Text for a file input, a file for a text field and an
  // unknown credential are dropped, which leaves Pass as the one addition.
  plan.add_reply(
      "Pass: credential:password\nEMAIL: x\nScan: text\nCity: file:cv\nPin: credential:pin\nKeep: "
      "1",
      config_);
  std::vector<std::string> fills;
  for (const auto& fill : plan.fills)
    fills.push_back(*fill.field.label + "=" + describe(fill.value));
  EXPECT_THAT(fills, ElementsAre("EMAIL=credential:email", "Pass=credential:password"));
  // With no credentials or files configured there is nothing for the model to assign.
  EXPECT_FALSE(FormFillPlan::from_labels(form, {}).needs_model());
}

TEST(CredentialMask, FollowsASecretThatThePageReformatsOrMoves) {
  AxSnapshot page{.nodes = {
                      {.ref = "e1", .role = "cell", .name = "Card 12 34"},
                      {.depth = 1,
                       .ref = "e2",
                       .role = "textbox",
                       .name = "Card 12 34",
                       .value = "12 34",
                       .backend_dom_node_id = 7},
                      {.depth = 2, .ref = "e3", .role = "StaticText", .name = "12 34"},
                      {.ref = "e4", .role = "textbox", .value = "1234", .backend_dom_node_id = 8},
                      {.ref = "e5", .role = "textbox", .value = "open", .backend_dom_node_id = 9},
                  }};
  CredentialMask mask;
  // Field 7 shows the secret as "12 34", so the mask has to learn that spelling from the field and
  // hide it in the cell before it and the text below it. Field 8 was not noted, but its value
  // equals the secret.
  mask.note_credential(7, CredentialKey("card"), "1234");
  mask.note_credential(9, CredentialKey("card"), "1234");
  // This later note overrides the credential noted for field 9, so its value "open" stays visible.
  mask.note_literal(9);
  mask.apply(page);
  EXPECT_EQ(page.to_text(), R"(@e1 [cell] "Card credential:card"
  @e2 [textbox] "Card credential:card": credential:card
    @e3 [StaticText] "credential:card"
@e4 [textbox]: credential:card
@e5 [textbox]: open
)");
}

TEST(CredentialMask, KnowsASecretThatMarkdownEscapes) {
  CredentialMask mask;
  mask.note_credential(1, CredentialKey("pin"), "a_b*");
  // Outside code the secret carries backslashes and inside the code span it does not; both
  // spellings must be found.
  EXPECT_EQ(mask.apply(R"(a\_b\* `a_b*`)"), "credential:pin `credential:pin`");
}

TEST(CredentialMask, HidesASecretWithinAnotherWhole) {
  CredentialMask mask;
  // The shorter secret is noted first on purpose. Replacing in that order would turn "adalovelace"
  // into "adacredential:shortlace" and reveal the rest of the longer one.
  mask.note_credential(1, CredentialKey("short"), "love");
  mask.note_credential(2, CredentialKey("name"), "adalovelace");
  EXPECT_EQ(mask.apply("adalovelace, lovely"), "credential:name, credential:shortly");

  AxSnapshot page{
      .nodes = {
          {.ref = "e1", .role = "cell", .name = "Hi adalovelace"},
          {.depth = 1, .ref = "e2", .role = "textbox", .value = "love", .backend_dom_node_id = 1},
          {.depth = 1,
           .ref = "e3",
           .role = "textbox",
           .value = "adalovelace",
           .backend_dom_node_id = 2},
      }};
  // The cell precedes both fields, and each field holds one of the secrets, so the longer one must
  // still win when the values are also read from the page.
  mask.apply(page);
  EXPECT_EQ(page.nodes[0].name, "Hi credential:name");
}

TEST(NavigationOutcome, SummarisesTheFirstTwentySteps) {
  NavigationOutcome outcome{.goal = "Find it"};
  EXPECT_EQ(outcome.render_summary(),
            "Navigation goal: Find it\nSteps: none\nOutcome: goal achieved");
  // Of 25 steps, 20 are listed and 5 are counted. Line breaks and runs of spaces in a reason
  // become single spaces, which keeps a step on one line.
  outcome.steps.assign(25, {action::Restart{}, " Once\n  more "});
  EXPECT_THAT(outcome.render_summary(),
              EndsWith("\n20. Restart — Once more\n… and 5 more step(s)\nOutcome: goal achieved"));
}

}  // namespace
}  // namespace quovix
