// How `Traffic` gets at response bodies. No one way serves them all:
// - Fetch.getResponseBody is always exact, but Chromium holds the body whole and the page waits.
// - Network.streamResourceContent passes chunks as they come, but not those of a navigation or of
//   a body read into a Blob, and it needs a renderer that is not blocked on that very request.
// - Network.getResponseBody has what the network service kept: a few recent bodies, once ended.
// - A download goes straight to disk, but the page gets nothing.

#include <algorithm>

#include "base/encoding.h"
#include "base/json.h"
#include "base/log.h"
#include "base/text.h"
#include "engine/browser.h"
#include "engine/fetch_messages.h"
#include "engine/net_errors.h"
#include "engine/tab.h"
#include "engine/traffic.h"

namespace quovix::engine {
namespace {

constexpr uint64_t kLargestWholeBody = uint64_t{16} << 20;
constexpr uint64_t kLargestWholeFetch = uint64_t{256} << 20;
constexpr uint64_t kKeptBodyBytes = uint64_t{32} << 20;
constexpr uint64_t kLargestMemoryGrowth = uint64_t{512} << 20;
constexpr auto kMemoryCheckPeriod = 200ms;
constexpr auto kRendererPatience = 3s;
constexpr auto kDownloadPatience = 10s;
constexpr std::string_view kChromiumTempPrefix = ".org.chromium.Chromium.";

bool is_likely_a_blob(const Response& response) {
  constexpr std::string_view kTypes[] = {"image/", "font/", "application/pdf", "application/zip"};
  return std::ranges::any_of(kTypes,
                             [&](auto type) { return response.mime_type.starts_with(type); });
}

std::string_view origin_of(std::string_view url) {
  return url.substr(0, url.find('/', url.find("//") + 2));
}

/// A fetch from another origin without CORS. The page cannot read it, so no chunk of it flows.
bool is_opaque(const Request& request, std::string_view document_url) {
  const auto names_origin = [](const auto& field) {
    return equals_ignore_case(field.first, "origin");
  };
  return document_url.starts_with("http") && origin_of(document_url) != origin_of(request.url) &&
         std::ranges::none_of(request.headers, names_origin);
}

bool should_stream(const Request& request, const Response& response,
                   std::string_view document_url) {
  if (response.never_ends()) return true;
  const bool is_fetch = request.type == ResourceType::Xhr;
  if (response.content_length) {
    return *response.content_length > (is_fetch ? kLargestWholeFetch : kLargestWholeBody);
  }
  // Only these are used piece by piece, so only these may stay open for good.
  return request.type == ResourceType::Media ||
         (is_fetch && !is_likely_a_blob(response) && !is_opaque(request, document_url));
}

bool has_modest_size(const Response& response) {
  return !response.is_compressed && response.content_length &&
         *response.content_length <= kLargestWholeFetch;
}

bool is_short(const Request& request, const Response& response, uint64_t bytes) {
  return request.method != "HEAD" && !response.is_compressed && bytes < response.content_length;
}

/// Chromium's errors from -100 on are those of the connection and of HTTP.
bool broke_transfer(int error_code) {
  return error_code <= -100 && error_code != kErrHttpResponseCodeFailure;
}

std::string decoded(std::string_view base64) { return base64_decode(base64).value_or(""); }

std::string body_of(const Json& result) {
  auto body = string_member(result, "body");
  return member(result, "base64Encoded") == true ? decoded(body) : body;
}

Download::State download_state(std::string_view name) {
  if (name == "inProgress") return Download::State::InProgress;
  return name == "completed" ? Download::State::Complete : Download::State::Failed;
}

}  // namespace

void Traffic::keep_bodies(const std::string& session) {
  if (!copies_bodies_) return;
  tab_.call(
      session, "Network.configureDurableMessages",
      {{"maxTotalBufferSize", 2 * kKeptBodyBytes}, {"maxResourceBufferSize", kKeptBodyBytes}});
}

void Traffic::copy_body(const LoadPtr& load) {
  const auto& response = *load->completion.response;
  if (is_navigation(load->request.type) || load->network_id.empty()) {
    return response.never_ends() ? resume(load) : copy_whole_body(load);
  }
  // A service worker hands most responses on unread, and then no chunk would be reported.
  const bool handed_on = tab_.is_service_worker(load->frame_id) && !response.never_ends();
  const auto& document_url = wires_[load->network_id].document_url;
  if (!handed_on && should_stream(load->request, response, document_url)) return stream_body(load);
  copy_whole_body(load);
}

void Traffic::copy_whole_body(const LoadPtr& load) {
  load->copy = Copy::AwaitingWhole;
  if (!has_modest_size(*load->completion.response)) {
    watch_whole_body(load, tab_.browser().resident_bytes());
  }
  tab_.browser().connection().call_for_body(
      "Fetch.getResponseBody", {{"requestId", load->fetch_id}},
      [this, load](std::string_view piece) {
        if (load->ended) return;
        load->patience.reset();
        give_body(*load, decoded(piece));
      },
      [this, load](DevToolsResult result) {
        if (load->ended) return;
        load->patience.reset();
        if (result) give_body(*load, body_of(*result));
        load->copy = result ? Copy::GivenWhole : Copy::NotBegun;
        resume(load);
        if (result && load->request.type == ResourceType::Xhr) end_if_left_unread(load);
      });
}

// Chromium reports the end of a fetch only when the page has read it, which it need never do.
void Traffic::end_if_left_unread(const LoadPtr& load) {
  if (is_short(load->request, *load->completion.response, load->bytes_copied)) return;
  after(load, kRendererPatience, [this, load] { end(load, 0); });
}

// Chromium's main process, which all pages share, gathers the body without any limit and without
// reporting progress. Its size is the only sign of a body that has no end.
void Traffic::watch_whole_body(const LoadPtr& load, uint64_t resident_before) {
  const auto has_grown = [this, resident_before] {
    return tab_.browser().resident_bytes() > resident_before + kLargestMemoryGrowth;
  };
  const auto decide = [=, this](const DevToolsResult&) {
    if (load->copy != Copy::AwaitingWhole || load->bytes_copied > 0) return;
    if (!has_grown()) return watch_whole_body(load, resident_before);
    log::warn("Giving up {}: its body is too large to record", load->request.url);
    tab_.call("", "Fetch.failRequest", {{"requestId", load->fetch_id}, {"errorReason", "Failed"}});
    end(load, kErrFailed);
  };
  after(load, kMemoryCheckPeriod, [=, this] {
    if (!has_grown()) return watch_whole_body(load, resident_before);
    // Encoding a body that has ended takes several times its size, and delays this answer.
    call(load, "", "Browser.getVersion", {}, decide);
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
         if (!load->patience || load->copy != Copy::NotBegun) return;
         load->patience.reset();
         if (!result) return fall_back();
         load->copy = Copy::Streaming;
         resume(load);
       });
}

void Traffic::on_data(const ProtocolEvent& event) {
  const auto load = load_of(event);
  if (!load || load->copy == Copy::GivenWhole) return;
  load->completion.bytes_received += event.params.value("dataLength", uint64_t{0});
  if (load->copy == Copy::Streaming && event.params.contains("data")) {
    give_body(*load, decoded(string_member(event.params, "data")));
  }
}

bool Traffic::has_body_escaped(const Load& load, const Json& finished) {
  // Without a body, only the header and an empty last chunk have crossed the wire.
  constexpr double kLastChunkBytes = std::string_view("0\r\n\r\n").size();
  const double body_bytes = finished.value("encodedDataLength", 0.0) - load.header_bytes;
  return load.copy == Copy::Streaming && load.bytes_copied == 0 && body_bytes > kLastChunkBytes;
}

void Traffic::count_unseen_body(Load& load, const Json& finished) {
  // A body that the page reads into a Blob arrives without data events. When it came whole and
  // as announced, the announced length is what was received.
  auto& completion = load.completion;
  const auto& response = completion.response;
  if (completion.bytes_received > 0 || !response || response->is_compressed) return;
  const double body_bytes = finished.value("encodedDataLength", 0.0) - load.header_bytes;
  const auto announced = response->content_length.value_or(0);
  if (announced > 0 && body_bytes >= static_cast<double>(announced)) {
    completion.bytes_received = announced;
  }
}

void Traffic::recover_body(const LoadPtr& load, const std::string& session) {
  const auto finish = [this, load](const DevToolsResult& result) {
    if (result) {
      give_body(*load, body_of(*result));
    } else {
      log::warn("The body of {} was not recorded: the page read it into a Blob", load->request.url);
      load->completion.body_incomplete = true;
    }
    end(load, 0);
    wires_.erase(load->network_id);
  };
  // The network service would unpack it in one piece, however large that turned out to be.
  if (load->completion.response->is_compressed) {
    return finish(std::unexpected(DevToolsError::method_failed("The body is compressed")));
  }
  call(load, session, "Network.getResponseBody", {{"requestId", load->network_id}}, finish);
}

void Traffic::give_body(Load& load, std::string_view bytes) {
  load.bytes_copied += bytes.size();
  load.completion.bytes_received = std::max(load.completion.bytes_received, load.bytes_copied);
  observer_->on_body(load.request, bytes);
}

bool Traffic::is_copy_incomplete(const Load& load) {
  if (load.tap != BodyTap::Copy) return false;
  const auto& completion = load.completion;
  if (load.copy == Copy::GivenWhole) return broke_transfer(completion.error_code);
  // An image that cannot be decoded is dropped half-way, and reported as finished.
  return load.copy != Copy::Streaming || completion.error_code != 0 ||
         is_short(load.request, *completion.response, load.bytes_copied) ||
         load.bytes_copied < completion.bytes_received;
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
  if (download_watches_.empty()) {
    // Chromium makes the folder only when it opens the file, too late to be watched.
    std::error_code ignored;
    std::filesystem::create_directories(*download_dir_, ignored);
    for (const auto& folder : {*download_dir_, tab_.browser().temp_dir()}) {
      download_watches_.emplace_back(std::make_unique<FolderWatch>(
          tab_.executor(), folder, [this] { on_download_written(); }));
    }
  }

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
  const auto received = event.params.value("receivedBytes", uint64_t{0});
  // A download that breaks off is reported with no bytes, however many had arrived; and the file
  // may have told of more than Chromium has yet.
  download.received_bytes = download.state == Download::State::Complete
                                ? received
                                : std::max(download.received_bytes, received);
  download.total_bytes = event.params.value("totalBytes", uint64_t{0});
  follow_download(guid);
}

void Traffic::on_download_written() {
  // The size of each download's own file, if it has one yet. Downloads are named by their GUIDs,
  // since the observer, told of one, may change the map.
  std::vector<std::pair<std::string, std::optional<uint64_t>>> sizes;
  size_t unnamed_count = 0;
  for (auto& [guid, download] : downloads_) {
    download.unnamed_path.reset();
    download.is_file_unknown = false;
    sizes.emplace_back(guid, own_file_size(download));
    if (!sizes.back().second) ++unnamed_count;
  }

  // Until Chromium has settled on a download's name, which may take a good part of a second, it
  // writes the download to a temporary file of its own. Which download such a file belongs to is
  // not told, so each download that has no file yet is taken to be the largest. A file is given to
  // one only when nothing else can own it: two bodies of one file would each cut it short, and one
  // of them would keep the other's bytes.
  const auto files = unnamed_count > 0 ? unnamed_files() : decltype(unnamed_files())();
  uint64_t largest = 0;
  for (const auto& [file, size] : files) largest = std::max(largest, size);
  const bool has_one_owner = unnamed_count == 1 && files.size() == 1 && !has_ended_unnamed_;
  for (const auto& [guid, size] : sizes) {
    const auto entry = downloads_.find(guid);
    if (entry == downloads_.end()) continue;
    auto& download = entry->second;
    if (!size && largest > 0) {
      if (has_one_owner) download.unnamed_path = files.front().first;
      download.is_file_unknown = !has_one_owner;
    }
    const uint64_t known = size.value_or(largest);
    if (known <= download.received_bytes) continue;
    download.received_bytes = known;
    follow_download(guid);
  }
}

std::optional<uint64_t> Traffic::own_file_size(const Download& download) {
  std::error_code error;
  const auto size = std::filesystem::file_size(download.partial_path(), error);
  if (!error) return size;
  // Once complete, the file has its last name.
  const auto complete = std::filesystem::file_size(download.path, error);
  return error ? std::nullopt : std::optional(complete);
}

std::vector<std::pair<std::filesystem::path, uint64_t>> Traffic::unnamed_files() const {
  std::vector<std::pair<std::filesystem::path, uint64_t>> files;
  std::error_code error;
  for (const auto& file : std::filesystem::directory_iterator(tab_.browser().temp_dir(), error)) {
    if (!file.path().filename().native().starts_with(kChromiumTempPrefix)) continue;
    std::error_code gone;
    const uint64_t size = file.file_size(gone);
    if (!gone) files.emplace_back(file.path(), size);
  }
  return files;
}

// The observer is told of a copy, and the download is looked up again afterwards: what the
// observer is told may lead it to change the map, or to stop hearing altogether.
void Traffic::follow_download(const std::string& guid) {
  const auto found = downloads_.find(guid);
  if (found == downloads_.end() || !observer_) return;
  const Download download = found->second;
  const auto observer = observer_;  // Which may have this stop hearing, and let go of it.
  const bool wanted = observer->on_download(download);
  const bool is_running = download.state == Download::State::InProgress;
  // Refused, it is cancelled even when the observer has had this stop hearing of it.
  if (is_running && !wanted) {
    tab_.call("", "Browser.cancelDownload",
              {{"guid", guid}, {"browserContextId", tab_.context_id()}});
  }
  if ((is_running && wanted) || !downloads_.contains(guid)) return;
  downloads_.erase(guid);
  // The browser may go on writing its file for a while, and may even open it only now.
  if (!own_file_size(download)) has_ended_unnamed_ = true;
  const auto source = std::ranges::find_if(
      loads_, [&](const auto& entry) { return entry.second->request.id == download.request_id; });
  if (source != loads_.end()) {
    source->second->completion.bytes_received = download.received_bytes;
    end(source->second, kErrAborted);
  }
}

}  // namespace quovix::engine
