/*
 * Tries a connection with a request that puts no question to a model, run on a worker thread while
 * the caller waits up to a time limit. The provider decides between two checks of the same
 * signature: one puts the key to the Hugging Face hub, the other lists the models. The worker's
 * stop token is handed down to the request, so a timeout can end it.
 */
#include "llm/llm_validation.h"

#include <future>
#include <thread>

#include "base/time.h"
#include "llm/chat_client.h"
#include "llm/chat_service.h"

namespace quovix {
namespace {

constexpr auto kTimeLimit = 5s;

/// Hugging Face lists its models to anyone, so the key is put to the hub instead.
ValidationOutcome check_hugging_face_key(ConnectionString connection, const std::stop_token& stop) {
  // A path meant for chat requests must not end up in front of the hub's own path below.
  connection.path.reset();
  const auto service = ChatService::create({connection, std::nullopt, {}},
                                           connection.base_url().value_or("https://huggingface.co"),
                                           {{"Authorization", "Bearer " + *connection.api_key}});
  if (!service) return fail("failed to build chat client: {}", service.error());
  QUOVIX_TRY_ASSIGN(const auto response, service->send("/api/whoami-v2", nullptr, {}, stop));
  if (response.ok()) return std::nullopt;
  if (response.status == 401 || response.status == 403)
    return fail("invalid HuggingFace API key ({})", status_text(response.status));
  return fail("HuggingFace whoami-v2 returned {}", status_text(response.status));
}

ValidationOutcome list_models(ConnectionString connection, const std::stop_token& stop) {
  // Listing needs no tools, and a client such as Ollama's is not built while any are set.
  connection.tools.clear();
  const auto client = build_chat_client({std::move(connection), std::nullopt, {}});
  if (!client) return fail("failed to build llm client: {}", client.error());
  QUOVIX_TRY_ASSIGN(auto models, (*client)->list_models(stop));
  return models;
}

}  // namespace

ValidationOutcome validate_remote(const ConnectionString& connection) {
  if (needs_api_key(connection.protocol) && !connection.api_key)
    return fail("missing api_key for {} (validation requires credentials)", connection.protocol);

  const auto check =
      connection.protocol == LlmProvider::HuggingFace ? check_hugging_face_key : list_models;
  std::promise<ValidationOutcome> promise;
  auto outcome = promise.get_future();
  // The worker must stay the last local declared. On a timeout its destructor asks it to stop and
  // joins it while the promise and `check`, which it uses by reference, still exist.
  const std::jthread worker(
      [&](const std::stop_token& stop) { promise.set_value(check(connection, stop)); });
  if (outcome.wait_for(kTimeLimit) == std::future_status::timeout)
    return fail("request timed out after {}s", kTimeLimit.count());
  return outcome.get();
}

}  // namespace quovix
