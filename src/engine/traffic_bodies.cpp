// How `Traffic` gets at response bodies. No one way serves them all:
// - Fetch.getResponseBody is always exact, but holds the body whole and the page waits for it.
// - Network.streamResourceContent passes chunks as they come, but not those of a navigation or of
//   a body read into a Blob, and it needs a renderer that is not blocked on that very request.
// - A download goes straight to disk, but the page gets nothing.

#include <algorithm>

#include "base/encoding.h"
#include "base/json.h"
#include "base/log.h"
#include "engine/fetch_messages.h"
#include "engine/net_errors.h"
#include "engine/tab.h"
#include "engine/traffic.h"

namespace quovix::engine {
namespace {

constexpr uint64_t kLargestWholeBody = uint64_t{16} << 20;
constexpr auto kRendererPatience = 3s;
constexpr auto kDownloadPatience = 10s;

bool is_likely_a_blob(const Response& response) {
  constexpr std::string_view kTypes[] = {"image/", "font/", "application/pdf", "application/zip"};
  return std::ranges::any_of(kTypes,
                             [&](auto type) { return response.mime_type.starts_with(type); });
}

bool should_stream(const Request& request, const Response& response) {
  if (response.never_ends()) return true;
  if (response.content_length) return *response.content_length > kLargestWholeBody;
  // Only these are used piece by piece, so only these may stay open for good.
  return request.type == ResourceType::Media ||
         (request.type == ResourceType::Xhr && !is_likely_a_blob(response));
}

std::string decoded(const Json& message, std::string_view key) {
  return base64_decode(string_member(message, key)).value_or("");
}

Download::State download_state(std::string_view name) {
  if (name == "inProgress") return Download::State::InProgress;
  return name == "completed" ? Download::State::Complete : Download::State::Failed;
}

}  // namespace

void Traffic::copy_body(const LoadPtr& load) {
  const auto& response = *load->completion.response;
  if (is_navigation(load->request.type) || load->network_id.empty()) {
    return response.never_ends() ? resume(load) : copy_whole_body(load);
  }
  // A service worker hands most responses on unread, and then no chunk would be reported.
  const bool handed_on = tab_.is_service_worker(load->frame_id) && !response.never_ends();
  return !handed_on && should_stream(load->request, response) ? stream_body(load)
                                                              : copy_whole_body(load);
}

void Traffic::copy_whole_body(const LoadPtr& load) {
  load->body_requested_whole = true;
  call(load, "", "Fetch.getResponseBody", {{"requestId", load->fetch_id}},
       [this, load](DevToolsResult result) {
         if (result) {
           const auto body = result->value("base64Encoded", false) ? decoded(*result, "body")
                                                                   : string_member(*result, "body");
           load->completion.bytes_received = body.size();
           observer_->on_body(load->request, body);
         }
         resume(load);
       });
}

void Traffic::stream_body(const LoadPtr& load) {
  const auto fall_back = [this, load] {
    load->completion.response->never_ends() ? resume(load) : copy_whole_body(load);
  };
  after(load, kRendererPatience, fall_back);

  const auto& session = wires_[load->network_id].session;
  call(load, session.empty() ? tab_.session() : session, "Network.streamResourceContent",
       {{"requestId", load->network_id}}, [this, load, fall_back](DevToolsResult result) {
         if (!load->patience) return;
         load->patience.reset();
         if (!result) return fall_back();
         load->body_streaming = true;
         resume(load);
       });
}

void Traffic::on_data(const ProtocolEvent& event) {
  const auto load = load_of(event);
  if (!load || load->body_requested_whole) return;
  load->completion.bytes_received += event.params.value("dataLength", uint64_t{0});
  if (load->body_streaming && event.params.contains("data")) {
    load->body_seen = true;
    observer_->on_body(load->request, decoded(event.params, "data"));
  }
}

void Traffic::warn_if_body_escaped(const Load& load, const Json& finished) {
  // Without a body, only the header and an empty last chunk have crossed the wire.
  constexpr double kEmptyBodyBytes = 32;
  const double body_bytes = finished.value("encodedDataLength", 0.0) - load.header_bytes;
  if (load.body_streaming && !load.body_seen && body_bytes > kEmptyBodyBytes) {
    log::warn("The body of {} was not recorded: the page read it into a Blob", load.request.url);
  }
}

void Traffic::save_body(const LoadPtr& load) {
  const auto& response = *load->completion.response;
  const Headers attachment = {{"Content-Disposition", "attachment"}};
  tab_.call("", "Fetch.continueResponse",
            {{"requestId", load->fetch_id},
             {"responseCode", response.status},
             {"responsePhrase", response.status_text.empty() ? "OK" : response.status_text},
             {"responseHeaders", write_headers(merge_headers(response.headers, attachment))}});
  // A sandboxed frame may not download, and nothing says that it was refused.
  after(load, kDownloadPatience, [this, load] { end(load, kErrAborted); });
}

void Traffic::on_download_began(const ProtocolEvent& event) {
  if (!download_dir_ || !observer_) return;
  const std::string guid = string_member(event.params, "guid");
  auto& download = downloads_[guid];
  download.url = string_member(event.params, "url");
  download.path = *download_dir_ / guid;

  const auto address = download.url.substr(0, download.url.find('#'));
  for (const auto& [id, load] : loads_) {
    if (load->tap != BodyTap::Save || load->download_began || load->request.url != address)
      continue;
    load->download_began = true;
    load->patience.reset();
    download.request_id = load->request.id;
    break;
  }
}

void Traffic::on_download_progress(const ProtocolEvent& event) {
  const std::string guid = string_member(event.params, "guid");
  const auto found = downloads_.find(guid);
  if (found == downloads_.end()) return;
  auto& download = found->second;
  download.state = download_state(string_member(event.params, "state"));
  download.received_bytes = event.params.value("receivedBytes", uint64_t{0});
  download.total_bytes = event.params.value("totalBytes", uint64_t{0});

  const bool wanted = observer_->on_download(download);
  if (download.state == Download::State::InProgress) {
    if (wanted) return;
    tab_.call("", "Browser.cancelDownload",
              {{"guid", guid}, {"browserContextId", tab_.context_id()}});
  }
  const auto source = std::ranges::find_if(
      loads_, [&](const auto& entry) { return entry.second->request.id == download.request_id; });
  if (source != loads_.end()) {
    source->second->completion.bytes_received = download.received_bytes;
    end(source->second, kErrAborted);
  }
  downloads_.erase(found);
}

}  // namespace quovix::engine
