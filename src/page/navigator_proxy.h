#pragma once

#include <functional>
#include <stop_token>
#include <string>

#include "messages/frame_action.h"
#include "page/quovix_app.h"

namespace quovix {

/// How a navigator's or a crawl's thread uses the page, which only the event loop may touch. Each
/// call is carried out there in its turn, and blocks until it is answered or `stop` is requested.
class NavigatorProxy {
 public:
  NavigatorProxy(Mailbox mailbox, std::stop_token stop)
      : mailbox_(std::move(mailbox)), stop_(std::move(stop)) {}

  /// Runs an operation of the page: `call(&QuovixApp::click_element, node, timeout)`.
  template <class T, class Page, class... Params>
  PageResult<T> call(PageTask<T> (Page::*operation)(Params...),
                     std::decay_t<Params>... arguments) const {
    return run<T>([=](QuovixApp& app) { return (app.*operation)(arguments...); });
  }

  /// Runs any work on the page. It owns what it captures, since it may outlast the wait.
  template <class T>
  PageResult<T> run(std::function<PageTask<T>(QuovixApp&)> work) const {
    Oneshot<PageResult<T>> reply;
    auto command = [work, sender = reply.sender()](QuovixApp* app) mutable {
      return answer(work(*app), std::move(sender));
    };
    if (!mailbox_.send(NavigatorCommand{std::move(command)}))
      return method_failed("Failed to send navigator command: channel closed");
    if (auto result = reply.receive_blocking(stop_)) return std::move(*result);
    return method_failed("Navigator command response channel closed");
  }

  std::optional<std::string> get_page_title(Duration timeout) const;
  /// Forgets the load state of the present document, before a step that may replace it.
  void reset_for_navigation() const;

  // These two do not wait.
  void set_status(std::string text) const { mailbox_.send(SetStatus{std::move(text)}); }
  void report_blocked(std::string url, BlockReason reason) const {
    mailbox_.send(NavigationBlocked{std::move(url), std::move(reason)});
  }

  const std::stop_token& stop_token() const { return stop_; }

 private:
  template <class T>
  static Task<> answer(Task<T> work, OneshotSender<T> sender) {
    sender.send(co_await std::move(work));
  }

  Mailbox mailbox_;
  std::stop_token stop_;
};

}  // namespace quovix
