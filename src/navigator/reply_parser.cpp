#include "navigator/reply_parser.h"

#include <re2/re2.h>

#include <algorithm>
#include <functional>

#include "base/text.h"

namespace quovix {
namespace {

using enum NavigatorError::Kind;

constexpr size_t kLongestRefusal = 100;

struct Reply {
  explicit Reply(std::string_view text) {
    for (std::string_view line : split_lines(text)) {
      line = trim(line);
      if (first_line.empty()) {
        first_line = line;
      } else if (!line.empty()) {
        rationale.append(rationale.empty() ? "" : " ").append(line);
      }
    }
  }

  std::string_view first_line;
  std::string rationale;
};

std::optional<AxElementId> find_element_id(std::string_view text) {
  static const RE2 kReference(R"((?i)(e\d+))");
  std::string reference;
  return RE2::PartialMatch(text, kReference, &reference) ? AxElementId::parse(reference)
                                                         : std::nullopt;
}

std::optional<Target> find_target(std::string_view text, bool allow_coordinates) {
  // The digits of a reference start no point: "@e12: 5 results".
  static const RE2 kPoint(R"((?:^|[^\deE])(\d+)\s*[,:]\s*(\d+))");
  CssCoordinate point;
  if (allow_coordinates && RE2::PartialMatch(text, kPoint, &point.x, &point.y)) return point;
  return find_element_id(text);
}

/// The proposal of a reply that begins with an action word, whatever its prose goes on to say.
std::optional<ActionProposal> stated_proposal(const Reply& reply, bool allow_coordinates) {
  static const RE2 kLeadingWord(R"([*`]*([\pL\pN_]+)[*`]*(.*))");
  static const RE2 kNumber(R"((\d+))");
  std::string word;
  std::string rest;
  if (!RE2::FullMatch(reply.first_line, kLeadingWord, &word, &rest)) return std::nullopt;
  const auto type = parse_action_type(word);
  if (!type) return std::nullopt;

  ActionProposal proposal{*type, reply.rationale};
  if (*type != ActionType::Wait) {
    proposal.target = find_target(rest, allow_coordinates);
  } else if (uint32_t seconds = 0; RE2::PartialMatch(rest, kNumber, &seconds)) {
    proposal.wait_seconds = seconds;
  }
  // The user is told this reason, so one that stands on the first line is not lost.
  if (*type == ActionType::Impossible && proposal.rationale.empty())
    proposal.rationale = trim_chars(rest, " \t:-.");
  return proposal;
}

/// The two sides of "@e7: …". `what` and `format` word the error.
Result<std::pair<AxElementId, std::string_view>> split_assignment(const Reply& reply,
                                                                  std::string_view what,
                                                                  std::string_view format) {
  if (reply.first_line.empty()) return fail("Empty model content");
  const auto sides = split_once(reply.first_line, ":");
  if (!sides) return fail("Missing required argument for {} (expected format: '{}')", what, format);
  const auto element = find_element_id(sides->first);
  if (!element) return fail("No action found in response");
  if (trim(sides->second).empty()) return fail("Missing required argument for {}", what);
  return std::pair(*element, trim(sides->second));
}

std::vector<std::string> split_options(std::string_view text, std::span<const std::string> known) {
  std::vector<std::string> options;
  while (!text.empty()) {
    size_t length = std::min(text.find(','), text.size());
    for (const std::string& option : known) {
      const auto after = strip_prefix(text, option);
      if (after && (after->empty() || trim_start(*after).starts_with(',')))
        length = std::max(length, option.size());
    }
    if (const auto option = trim(text.substr(0, length)); !option.empty())
      options.emplace_back(option);
    text = trim_start(text.substr(std::min(length + 1, text.size())));
  }
  return options;
}

/// A label that ends in a colon may serve as its own separator.
std::optional<std::string_view> value_after_label(std::string_view line, std::string_view label) {
  const auto rest = label.empty() ? std::nullopt : strip_prefix(line, label);
  if (!rest) return std::nullopt;
  if (const auto value = strip_prefix(trim_start(*rest), ":")) return value;
  return label.ends_with(':') ? rest : std::nullopt;
}

}  // namespace

NavigatorResult<ActionProposal> parse_action_proposal(std::string_view text,
                                                      bool allow_coordinates) {
  const Reply reply(text);
  if (auto proposal = stated_proposal(reply, allow_coordinates)) return std::move(*proposal);

  const auto verdict = verdict_in_prose(text);
  if (verdict == ActionType::Done) return ActionProposal{*verdict, std::string(trim(text))};
  if (verdict) {
    return ActionProposal{
        *verdict, first_sentence(text, kLongestRefusal).value_or("Goal appears impossible")};
  }
  if (const auto type = find_action_word(reply.first_line))
    return ActionProposal{*type, reply.rationale};
  return fail(ParseError, "Action selection: Model response did not contain a valid action type");
}

NavigatorResult<ElementSelection> parse_element_selection(std::string_view text,
                                                          bool allow_coordinates) {
  const Reply reply(text);
  std::optional<Target> target;
  if (const auto proposal = stated_proposal(reply, allow_coordinates)) {
    target = proposal->target;
  } else if (!find_action_word(reply.first_line)) {
    target = find_target(reply.first_line, allow_coordinates);
  }
  if (target) return ElementSelection{std::move(*target), reply.rationale};
  return fail(
      ParseError,
      "Element selection: Model response did not contain a valid element ID or coordinates");
}

NavigatorResult<FillSelection> parse_fill_selection(std::string_view text) {
  const Reply reply(text);
  const auto sides = split_assignment(reply, "fill value", "element_id: value");
  if (!sides) return fail(ParseError, "Fill selection: {}", sides.error());
  return FillSelection{sides->first, parse_field_value(sides->second), reply.rationale};
}

NavigatorResult<OptionSelection> parse_option_selection(
    std::string_view text, std::span<const SelectCandidate> candidates) {
  const Reply reply(text);
  const auto sides = split_assignment(reply, "option", "element_ref: option");
  if (!sides) return fail(ParseError, "Option selection: {}", sides.error());

  std::span<const std::string> known;
  for (const SelectCandidate& candidate : candidates)
    if (candidate.dropdown.id == sides->first.text) known = candidate.options;
  auto options = split_options(sides->second, known);
  if (options.empty())
    return fail(ParseError, "Option selection: Missing required argument for option");
  return OptionSelection{sides->first, std::move(options), reply.rationale};
}

NavigatorResult<FormSelection> parse_form_selection(std::string_view text) {
  static const RE2 kFormId(R"((?i)(FORM\d+))");
  const Reply reply(text);
  if (reply.first_line.empty()) return fail(ParseError, "Target selection: Empty model content");
  if (std::string id; RE2::PartialMatch(reply.first_line, kFormId, &id))
    return FormSelection{FormId{to_upper(id)}, reply.rationale};
  return fail(ParseError, "Form selection: Model response did not contain a valid form ID");
}

std::map<std::string, FormFieldValue> parse_form_field_fills(std::string_view reply,
                                                             std::vector<std::string> labels) {
  std::ranges::sort(labels, std::greater(), &std::string::size);
  std::map<std::string, FormFieldValue> fills;
  for (const std::string_view line : split_lines(reply)) {
    for (const std::string& label : labels) {
      const auto value = value_after_label(trim(line), trim(label));
      if (!value) continue;
      if (!trim(*value).empty()) fills.insert_or_assign(label, parse_field_value(*value));
      break;
    }
  }
  return fills;
}

}  // namespace quovix
