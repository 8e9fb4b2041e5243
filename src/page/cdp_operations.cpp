#include "page/cdp_operations.h"

#include "base/json.h"

namespace quovix {
namespace {

Json by_value(std::string expression) {
  return {{"expression", std::move(expression)}, {"returnByValue", true}};
}

}  // namespace

std::string call_script(std::string_view function, const Json& arguments) {
  return fmt::format("({}\n)(...{})", function, dump_json(arguments));
}

PageTask<Json> CdpOperations::execute_dev_tools_method(std::string method, Json params,
                                                       Duration timeout) {
  return page_->call(std::move(method), std::move(params), timeout);
}

PageTask<Json> CdpOperations::evaluate_javascript(std::string expression, Duration timeout) {
  QUOVIX_CO_TRY_ASSIGN(auto reply,
                       co_await execute_dev_tools_method("Runtime.evaluate",
                                                         by_value(std::move(expression)), timeout));
  if (reply.contains("exceptionDetails")) co_return Json();
  co_return member(reply, {"result", "value"});
}

PageTask<std::string> CdpOperations::evaluate_text(std::string expression, std::string_view what,
                                                   Duration timeout) {
  QUOVIX_CO_TRY_ASSIGN(auto reply,
                       co_await execute_dev_tools_method("Runtime.evaluate",
                                                         by_value(std::move(expression)), timeout));
  if (const auto& details = member(reply, "exceptionDetails"); !details.is_null())
    co_return method_failed("JavaScript error: {}",
                            as_string(member(details, {"exception", "description"}))
                                .value_or("Unknown JavaScript error"));
  if (auto text = as_string(member(reply, {"result", "value"}))) co_return std::move(*text);
  co_return method_failed("No {} value in Runtime.evaluate response", what);
}

void CdpOperations::execute_javascript(std::string expression) {
  page_->send("Runtime.evaluate", {{"expression", std::move(expression)}});
}

PageTask<> CdpOperations::add_script_to_evaluate_on_new_document(std::string source,
                                                                 Duration timeout) {
  QUOVIX_CO_TRY(co_await execute_dev_tools_method("Page.addScriptToEvaluateOnNewDocument",
                                                  {{"source", std::move(source)}}, timeout));
  co_return kOk;
}

}  // namespace quovix
