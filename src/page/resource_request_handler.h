#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/network.h"
#include "page/download_handler.h"
#include "recording/url_monitor.h"

namespace quovix {

/// What the page object learns of its traffic. Every one must be set. They are called on the engine
/// thread, but for the first and the third, which may come from a thread that looked up a name.
struct TrafficCallbacks {
  std::function<void()> on_request_start;
  /// Once for each start.
  std::function<void()> on_request_end;
  /// The main frame stays where it is, and no `on_document_failed` follows.
  std::function<void(const std::string& url, const BlockReason& reason)> on_navigation_blocked;
  /// The main document's response has arrived. Redirects are not reported.
  std::function<void(uint16_t status)> on_main_document_status;
  /// The document of the main frame or of a sub-frame did not load. One that has become a download
  /// fails with `engine::kErrAborted`, once the download has ended.
  std::function<void(const std::string& url, bool is_main_frame, int code)> on_document_failed;
  std::function<void(std::string text)> set_status;
  /// Whether a request of a navigation of the main frame that the gate allows may be sent, given
  /// the hop of a redirect that it follows (0 for none). One that may not is refused unrecorded.
  /// `on_navigation_ended` follows a navigation that is sent, with the id of its last hop, when it
  /// ends other than in a redirect, or when the gate refuses the next hop of its redirect; it
  /// `brings_document` when its response is one that Chromium goes on to commit.
  std::function<bool(uint64_t request_id, uint64_t previous_hop, std::string_view url)>
      admits_navigation;
  std::function<void(uint64_t request_id, bool brings_document)> on_navigation_ended;
};

/// Gates and records every request of a page through its `UrlMonitor`, and gives the caller's
/// headers to main documents of the requested site. Must be owned by a `shared_ptr`.
class ResourceRequestHandler : public engine::NetworkObserver,
                               public std::enable_shared_from_this<ResourceRequestHandler> {
 public:
  ResourceRequestHandler(const RenderRequest& request, std::shared_ptr<UrlMonitor> monitor,
                         TrafficCallbacks callbacks);

  /// For `engine::PageOptions`. Downloads are let through only where bodies are wanted.
  std::optional<fs::path> download_dir() const;

  void on_request(const engine::Request& request, std::string upload, engine::Gate gate) override;
  engine::BodyTap on_response(const engine::Request& request,
                              const engine::Response& response) override;
  void on_body(const engine::Request& request, std::string_view chunk) override;
  void on_end(const engine::Request& request, const engine::Completion& completion) override;
  bool on_download(const engine::Download& download) override;

 private:
  RequestStartEvent describe_start(const engine::Request& request, std::string_view upload);
  engine::Verdict decide(RequestStartEvent start, engine::ResourceType type, uint64_t previous_hop);
  bool is_download_target(engine::ResourceType type) const;

  const std::shared_ptr<UrlMonitor> monitor_;
  const engine::Headers additional_headers_;
  /// Where the page is read from, when its URL does not say; empty when it does.
  const std::string page_source_;
  const TrafficCallbacks callbacks_;
  DownloadHandler downloads_;
};

}  // namespace quovix
