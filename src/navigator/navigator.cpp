#include "navigator/navigator.h"

#include "base/log.h"
#include "navigator/remote_navigator.h"
#include "navigator/stub_navigator.h"

namespace quovix {

Result<std::unique_ptr<Navigator>> create_navigator(const ConnectionString& connection,
                                                    const NavigatorConfig& config,
                                                    LlmContext context) {
  if (connection.protocol == LlmProvider::Stub) return make_stub_navigator(connection, config);
  ConnectionString filled = connection.with_provider_defaults(ConnectionRole::Navigator);
  if (is_network_provider(filled.protocol) && !filled.model()) {
    return fail(
        "Remote LLM initialization failed: Missing model in connection string - specify the model "
        "with ?model= (e.g., openai://key@?model=gpt-4o)");
  }
  log::info("Created remote LLM navigator for {} with model: {}, vision: {}", filled.protocol,
            filled.model().value_or("(default)"), filled.supports_vision());
  return make_remote_navigator(std::move(filled), config, std::move(context));
}

}  // namespace quovix
