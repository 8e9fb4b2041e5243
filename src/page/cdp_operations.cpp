#include "page/cdp_operations.h"

#include "base/json.h"

namespace quovix {
namespace {

constexpr int kEvaluateAttempts = 3;

}  // namespace

std::string call_script(std::string_view function, const Json& arguments) {
  return fmt::format("({}\n)(...{})", function, dump_json(arguments));
}

PageTask<Json> CdpOperations::execute_dev_tools_method(std::string method, Json params,
                                                       Duration timeout) {
  return page_->call(std::move(method), std::move(params), timeout);
}

PageTask<Json> CdpOperations::evaluate_isolated(std::string expression, Duration timeout) {
  const Json world{{"frameId", page_->main_frame_id()}, {"worldName", "quovix"}};
  Json params{
      {"expression", std::move(expression)}, {"returnByValue", true}, {"awaitPromise", true}};
  for (int attempt = 1;; ++attempt) {
    // Chromium makes the world once for each document.
    QUOVIX_CO_TRY_ASSIGN(auto context,
                         co_await page_->call("Page.createIsolatedWorld", world, timeout));
    params["contextId"] = member(context, "executionContextId");
    auto reply = co_await page_->call("Runtime.evaluate", params, timeout);
    bool document_left = !reply && reply.error().detail.contains("Cannot find context");
    if (!document_left || attempt == kEvaluateAttempts) co_return reply;
  }
}

PageTask<Json> CdpOperations::evaluate_javascript(std::string expression, Duration timeout) {
  QUOVIX_CO_TRY_ASSIGN(auto reply, co_await evaluate_isolated(std::move(expression), timeout));
  if (reply.contains("exceptionDetails")) co_return Json();
  co_return member(reply, {"result", "value"});
}

PageTask<Json> CdpOperations::evaluate_strictly(std::string expression, Duration timeout) {
  QUOVIX_CO_TRY_ASSIGN(auto reply, co_await evaluate_isolated(std::move(expression), timeout));
  if (const auto& details = member(reply, "exceptionDetails"); !details.is_null())
    co_return method_failed("JavaScript error: {}",
                            as_string(member(details, {"exception", "description"}))
                                .value_or("Unknown JavaScript error"));
  co_return member(reply, {"result", "value"});
}

PageTask<std::string> CdpOperations::evaluate_text(std::string expression, std::string_view what,
                                                   Duration timeout) {
  QUOVIX_CO_TRY_ASSIGN(auto value, co_await evaluate_strictly(std::move(expression), timeout));
  if (auto text = as_string(value)) co_return std::move(*text);
  co_return method_failed("No {} value in Runtime.evaluate response", what);
}

void CdpOperations::execute_javascript(std::string expression, std::optional<int64_t> context) {
  Json params{{"expression", std::move(expression)}};
  if (context) params["contextId"] = *context;
  page_->send("Runtime.evaluate", std::move(params));
}

PageTask<> CdpOperations::add_script_to_evaluate_on_new_document(std::string source,
                                                                 Duration timeout) {
  QUOVIX_CO_TRY(co_await execute_dev_tools_method("Page.addScriptToEvaluateOnNewDocument",
                                                  {{"source", std::move(source)}}, timeout));
  co_return kOk;
}

}  // namespace quovix
