#include <cmath>

#include "base/json.h"
#include "base/log.h"
#include "base/number.h"
#include "base/text.h"
#include "page/cdp_operations.h"
#include "page/scripts/annotate.js.h"
#include "page/scripts/click_element.js.h"
#include "page/scripts/element_bounds.js.h"
#include "page/scripts/focus_element.js.h"
#include "page/scripts/select_options.js.h"
#include "page/scripts/set_checkbox.js.h"

namespace quovix {
namespace {

constexpr auto kSmoothScrollPause = 350ms;

int32_t rounded(double value) { return saturate_cast<int32_t>(std::round(value)); }

}  // namespace

PageTask<Json> CdpOperations::call_function_on(BackendNodeId node, std::string_view function,
                                               Json arguments, Duration timeout) {
  QUOVIX_CO_TRY_ASSIGN(auto resolved, co_await execute_dev_tools_method(
                                          "DOM.resolveNode", {{"backendNodeId", node}}, timeout));
  auto object = as_string(member(resolved, {"object", "objectId"}));
  if (!object) co_return method_failed("Failed to resolve node {} - no objectId in response", node);

  Json params{{"objectId", *object},
              {"functionDeclaration", function},
              {"arguments", Json::array()},
              {"returnByValue", true}};
  for (const auto& argument : elements(arguments))
    params["arguments"].push_back({{"value", argument}});
  QUOVIX_CO_TRY_ASSIGN(auto reply, co_await execute_dev_tools_method("Runtime.callFunctionOn",
                                                                     std::move(params), timeout));
  co_return member(reply, {"result", "value"});
}

PageTask<> CdpOperations::scroll_element_into_view(BackendNodeId node, Duration timeout) {
  const char* function =
      "function() { this.scrollIntoView({ behavior: 'smooth', block: 'center', inline: 'nearest' "
      "}) }";
  QUOVIX_CO_TRY(co_await call_function_on(node, function, {}, timeout));
  co_await sleep_for(kSmoothScrollPause);
  log::debug("Scrolled element into view via JS (backendNodeId={})", node);
  co_return kOk;
}

PageTask<CssBoundingBox> CdpOperations::get_element_bounds(BackendNodeId node, Duration timeout) {
  QUOVIX_CO_TRY_ASSIGN(auto box,
                       co_await call_function_on(node, embedded::element_bounds_js, {}, timeout));
  if (box.is_null()) co_return method_failed("No value in getBoundingClientRect result");
  auto side = [&](const char* name) { return rounded(as_number(member(box, name)).value_or(0)); };
  co_return CssBoundingBox{side("x"), side("y"), side("width"), side("height")};
}

PageTask<> CdpOperations::click_element(BackendNodeId node, Duration timeout) {
  QUOVIX_CO_TRY(co_await call_function_on(node, embedded::click_element_js, {}, timeout));
  log::debug("Clicked element via JS (backendNodeId={})", node);
  co_return kOk;
}

PageTask<> CdpOperations::focus_element(BackendNodeId node, Duration timeout) {
  QUOVIX_CO_TRY_ASSIGN(auto focused,
                       co_await call_function_on(node, embedded::focus_element_js, {}, timeout));
  if (focused != true) co_return method_failed("Element {} did not take the focus", node);
  log::debug("Focused and selected element via JS (backendNodeId={})", node);
  co_return kOk;
}

PageTask<> CdpOperations::set_checkbox(BackendNodeId node, bool checked, Duration timeout) {
  QUOVIX_CO_TRY(
      co_await call_function_on(node, embedded::set_checkbox_js, Json::array({checked}), timeout));
  log::debug("Set checkbox checked={} via JS (backendNodeId={})", checked, node);
  co_return kOk;
}

PageTask<> CdpOperations::select_options(BackendNodeId node, std::vector<std::string> wanted,
                                         bool multiple, Duration timeout) {
  QUOVIX_CO_TRY_ASSIGN(auto matches,
                       co_await call_function_on(node, embedded::select_options_js,
                                                 Json::array({wanted, multiple}), timeout));
  auto count = as_integer(matches).value_or(0);
  if (count == 0) {
    for (auto& text : wanted) text = json_quote(text);
    co_return method_failed("No matching option found for [{}] on element {}", join(wanted, ", "),
                            node);
  }
  log::debug("Selected {} option(s) via JS (backendNodeId={}, multiple={})", count, node, multiple);
  co_return kOk;
}

PageTask<> CdpOperations::set_file_input_files(BackendNodeId node, std::vector<fs::path> files,
                                               Duration timeout) {
  Json params{{"backendNodeId", node}, {"files", Json::array()}};
  for (const auto& file : files) {
    std::error_code ignored;
    if (!fs::is_regular_file(file, ignored))
      co_return method_failed("No such file: {}", file.filename());
    params["files"].push_back(fs::absolute(file, ignored).native());
  }
  QUOVIX_CO_TRY(co_await execute_dev_tools_method("DOM.setFileInputFiles", params, timeout));
  log::debug("Set {} file(s) on file input (backendNodeId={})", files.size(), node);
  co_return kOk;
}

PageTask<> CdpOperations::inject_action_annotation(std::string action, std::string rationale,
                                                   std::optional<CssCoordinate> point,
                                                   Duration timeout) {
  Json annotation{{"action", action}, {"rationale", rationale}};
  if (point) annotation["point"] = {{"x", point->x}, {"y", point->y}};
  auto script = call_script(embedded::annotate_js, Json::array({annotation}));
  QUOVIX_CO_TRY(co_await evaluate_javascript(script, timeout));
  log::debug("Injected action annotation: '{}' with click_coords: {}", action,
             point ? to_string(*point) : "None");
  co_return kOk;
}

PageTask<> CdpOperations::inject_action_annotation_for_node(std::string action,
                                                            std::string rationale,
                                                            BackendNodeId node, Duration timeout) {
  std::optional<CssCoordinate> centre;
  if (auto scrolled = co_await scroll_element_into_view(node, timeout); !scrolled) {
    log::debug("Failed to scroll element into view for annotation (backend_node_id={}): {}", node,
               scrolled.error());
  } else {
    co_await sleep_for(kSmoothScrollPause);
    if (auto box = co_await get_element_bounds(node, timeout)) {
      centre = {rounded(box->x + box->width / 2.0), rounded(box->y + box->height / 2.0)};
    } else {
      log::debug("Failed to get element bounds for annotation (backend_node_id={}): {}", node,
                 box.error());
    }
  }
  co_return co_await inject_action_annotation(action, rationale, centre, timeout);
}

}  // namespace quovix
