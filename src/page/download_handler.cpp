#include "page/download_handler.h"

#include <algorithm>

#include "base/log.h"
#include "base/number.h"
#include "base/text.h"

namespace quovix {
namespace {

using engine::ResourceType;
using State = engine::Download::State;

// Beyond this, a page that is wanted only as a file is not worth holding in memory to show it.
constexpr uint64_t kLargestShownDownload = uint64_t{16} << 20;

constexpr std::string_view kShownTypes[] = {
    "text/",           "image/",           "audio/",
    "video/",          "multipart/",       "message/",
    "application/xml", "application/json", "application/javascript",
};

bool is_attachment(const engine::Response& response) {
  const auto disposition = find_header(response.headers, "content-disposition");
  return disposition && starts_with_ignore_case(trim(*disposition), "attachment");
}

/// A response without a type is sniffed, and may well be a page.
bool can_be_shown(std::string_view type) {
  return type.empty() || type.ends_with("+xml") || type.ends_with("+json") ||
         std::ranges::any_of(kShownTypes, [&](auto shown) { return type.starts_with(shown); });
}

/// A page may lead on to the file that is really wanted.
bool is_small_page(const engine::Response& response) {
  return (response.mime_type == "text/html" || response.mime_type == "application/xhtml+xml") &&
         response.content_length.value_or(0) <= kLargestShownDownload;
}

bool has_file(const engine::Response& response) {
  return response.status / 100 == 2 && response.status != 204 && response.status != 205;
}

}  // namespace

DownloadHandler::DownloadHandler(UrlMonitor& monitor, std::function<void(std::string)> set_status)
    : monitor_(monitor), set_status_(std::move(set_status)) {}

bool DownloadHandler::claim(const engine::Request& request, const engine::Response& response) {
  if (!is_navigation(request.type) || !has_file(response)) return false;
  const bool wants_file = monitor_.settings().is_download_render;
  const bool offered_as_file = request.type == ResourceType::Download || is_attachment(response);
  const bool is_target = wants_file && request.type == ResourceType::MainFrame;
  if (!offered_as_file && can_be_shown(response.mime_type) &&
      (!is_target || is_small_page(response))) {
    return false;
  }

  auto& saving = by_request_[request.id];
  if (!response.mime_type.empty()) saving.result.content_type = response.mime_type;
  // A document embedded in the page is part of the page, even when it cannot be shown.
  saving.is_output = wants_file && (offered_as_file || request.type != ResourceType::SubFrame);
  if (saving.is_output) monitor_.downloads().note_browser_download_started();
  return true;
}

bool DownloadHandler::on_download(const engine::Download& download) {
  auto& saving = saving_of(download);
  if (saving.result.content_type == "application/x-chrome-extension") {
    log::warn("Canceling chrome-extension download app_id={}", monitor_.app_id());
    settle(saving, fail("chrome extension downloads are not supported"));
    return false;
  }
  return saving.is_output ? follow_output(saving, download) : follow_capture(saving, download);
}

bool DownloadHandler::finish(RequestCompleteEvent& completion) {
  auto entry = by_request_.extract(completion.request_id);
  if (!entry) return false;
  auto& saving = entry.mapped();
  if (!saving.settled) settle(saving, fail("download canceled"));
  completion.body = std::move(saving.result.body);
  completion.body_incomplete = !completion.body;
  // Only the navigation was aborted; the transfer was not.
  if (completion.body) completion.error_code = 0;
  return true;
}

DownloadHandler::Saving& DownloadHandler::saving_of(const engine::Download& download) {
  if (download.request_id) return by_request_[*download.request_id];
  const auto [entry, is_new] = without_request_.try_emplace(download.path);
  if (is_new && monitor_.settings().is_download_render) {
    entry->second.is_output = true;
    monitor_.downloads().note_browser_download_started();
  }
  return entry->second;
}

bool DownloadHandler::follow_output(Saving& saving, const engine::Download& download) {
  const uint64_t bound = monitor_.settings().download_size_limit;
  switch (download.state) {
    case State::InProgress:
      if (download.received_bytes > bound) {
        log::warn("Download cut at the bound of {} bytes with {} bytes saved app_id={}", bound,
                  download.received_bytes, monitor_.app_id());
        monitor_.downloads().note_cut_at_bound(bound);
        settle(saving, fail("download larger than {}", format_bytes(bound)));
        // The browser may write on for a moment; the space goes back when it lets go.
        remove_quietly(download.partial_path());
        return false;
      }
      report_progress(download);
      break;
    case State::Complete:
      set_status_(
          fmt::format("Downloaded {} — {}", download.url, format_bytes(download.received_bytes)));
      saving.result.body = BodyRef{.path = download.path, .len = download.received_bytes};
      settle(saving, saving.result);
      break;
    case State::Failed:
      log::warn("Browser download interrupted app_id={}", monitor_.app_id());
      settle(saving,
             fail("download interrupted: {} received", format_bytes(download.received_bytes)));
      break;
  }
  return true;
}

bool DownloadHandler::follow_capture(Saving& saving, const engine::Download& download) {
  if (!download.request_id) {
    // It is no traffic, so no archive has a place for it.
    remove_quietly(download.path);
    return false;
  }
  auto& archiver = monitor_.archiver();
  const uint64_t id = *download.request_id;
  if (download.state == State::Failed) {
    archiver.forget_download(id);
    return false;
  }
  // What the browser saves counts towards what the render may spill while it is saved.
  const uint64_t limit = monitor_.settings().body_size_limit;
  const bool fits = archiver.note_download(id, download.received_bytes);
  if (download.state == State::InProgress && download.received_bytes <= limit && fits) return true;

  // The browser renames the file some time between its last byte and saying so, and names it only
  // a while after it has begun to write it.
  for (const auto& file :
       {download.partial_path(), download.path, download.unnamed_path.value_or(fs::path())}) {
    if (saving.result.body || file.empty()) break;
    saving.result.body = archiver.adopt(id, file, download.received_bytes, limit);
  }
  // Taking a file that may be another download's would cut that one short, or keep its bytes.
  if (!saving.result.body && download.is_file_unknown) {
    saving.result.body = archiver.cut_unknown_download(id, download.received_bytes, limit);
  }
  return !saving.result.body;
}

void DownloadHandler::settle(Saving& saving, DownloadTracker::Outcome outcome) {
  saving.settled = true;
  if (saving.is_output) monitor_.downloads().note_browser_download_end(std::move(outcome));
}

void DownloadHandler::report_progress(const engine::Download& download) {
  if (Clock::now() < next_progress_report_) return;
  next_progress_report_ = deadline_after(1s);
  auto text =
      fmt::format("Downloading {} — {}", download.url, format_bytes(download.received_bytes));
  if (download.total_bytes > 0) {
    text += fmt::format(" of {} ({}%)", format_bytes(download.total_bytes),
                        download.received_bytes * 100 / download.total_bytes);
  }
  set_status_(std::move(text));
}

}  // namespace quovix
