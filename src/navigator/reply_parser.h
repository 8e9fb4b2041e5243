#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>

#include "navigator/navigator.h"

/// Reads a model's plain-text replies. The first line that is not blank is the answer, and the
/// lines after it are the rationale. Failures are `ParseError`s, worded to be shown to the model.
namespace quovix {

/// Numbers are read as a point only with `allow_coordinates`, for a model that sees the page.
NavigatorResult<ActionProposal> parse_action_proposal(std::string_view reply,
                                                      bool allow_coordinates);
NavigatorResult<ElementSelection> parse_element_selection(std::string_view reply,
                                                          bool allow_coordinates);

/// "@e7: value".
NavigatorResult<FillSelection> parse_fill_selection(std::string_view reply);

/// "@e7: Blue, Red". A comma within one of the dropdown's own options separates nothing.
NavigatorResult<OptionSelection> parse_option_selection(
    std::string_view reply, std::span<const SelectCandidate> candidates);

NavigatorResult<FormSelection> parse_form_selection(std::string_view reply);

/// The values that "label: value" lines give to any of `labels`, which may hold colons themselves.
std::map<std::string, FormFieldValue> parse_form_field_fills(std::string_view reply,
                                                             std::vector<std::string> labels);

}  // namespace quovix
