/*
 * Holds the proxy's two calls that need more than a forwarded operation: one waits for a value,
 * the other only posts a command.
 */
#include "page/navigator_proxy.h"

namespace quovix {

std::optional<std::string> NavigatorProxy::get_page_title(Duration timeout) const {
  using Title = std::optional<std::string>;
  auto read = [timeout](QuovixApp& app) -> PageTask<Title> {
    co_return co_await app.get_page_title(timeout);
  };
  // A failed call and a page without a title both come out as `nullopt`.
  return run<Title>(read).value_or(std::nullopt);
}

void NavigatorProxy::reset_for_navigation() const {
  mailbox_.send(NavigatorCommand{[](QuovixApp* app) -> Task<> {
    app->reset_for_navigation();
    co_return;
  }});
}

}  // namespace quovix
