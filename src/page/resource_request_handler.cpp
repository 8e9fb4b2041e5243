/*
 * Follows each request of a page from the gate to its recorded end. The gate's answer becomes a
 * verdict in `decide`, the response then settles whether its body is tapped, the chunks are
 * spilled under the request's id, and `on_end` closes that spill and completes the record.
 * Requests of the main frame also report the course of their navigation through the callbacks and,
 * in a download render, feed the download tracker. The settings, the archiver and the tracker are
 * all reached through the shared `UrlMonitor`.
 */
#include "page/resource_request_handler.h"

#include "base/log.h"
#include "base/number.h"
#include "engine/net_errors.h"
#include "request/render_request.h"
#include "web/url_helpers.h"

namespace quovix {
namespace {

using engine::ResourceType;

// Without a response the status, its text, the headers and the content type keep their defaults.
// `as_download` relies on that: it takes a status of 0 for no response.
RequestCompleteEvent describe_end(const engine::Request& request,
                                  const engine::Completion& completion) {
  RequestCompleteEvent event{.request_id = request.id,
                             .url = request.url,
                             .bytes_received = completion.bytes_received,
                             .error_code = completion.error_code,
                             .body_incomplete = completion.body_incomplete};
  if (const auto& response = completion.response) {
    event.http_status = response->status;
    event.status_text = response->status_text;
    event.headers = response->headers;
    // The type that a redirect names is left out, so a content type that is set belongs to a final
    // response.
    if (!response->is_redirect && !response->mime_type.empty()) {
      event.content_type = response->mime_type;
    }
  }
  return event;
}

/// A document is read to its end before the page sees it, so the page's giving it up loses nothing.
DownloadTracker::Outcome as_download(const RequestCompleteEvent& document) {
  const int code = document.error_code;
  // These codes do not fail the download by themselves, but the next check still can. Code 0 with
  // a complete body and status 404 gives a candidate; an aborted load with no response has status
  // 0 and fails.
  const bool whole =
      code == 0 || code == engine::kErrAborted || code == engine::kErrHttpResponseCodeFailure;
  if (!whole || document.body_incomplete || document.http_status == 0) {
    return fail("download interrupted: {}", engine::net_error_name(code).value_or("no response"));
  }
  return DownloadCandidate{document.content_type, document.body, document.http_status};
}

}  // namespace

// The order of the members matters: `downloads_` is built from `monitor_` and `callbacks_`, not
// from the parameters, which have been moved from by then.
ResourceRequestHandler::ResourceRequestHandler(const RenderRequest& request,
                                               std::shared_ptr<UrlMonitor> monitor,
                                               TrafficCallbacks callbacks)
    : monitor_(std::move(monitor)),
      additional_headers_(request.additional_headers.begin(), request.additional_headers.end()),
      page_source_(request.page_file ? file_url(*request.page_file) : ""),
      callbacks_(std::move(callbacks)),
      downloads_(*monitor_, callbacks_.set_status) {}

std::optional<fs::path> ResourceRequestHandler::download_dir() const {
  if (!monitor_->settings().capture_bodies) return std::nullopt;
  return monitor_->archiver().spill_dir();
}

void ResourceRequestHandler::on_request(const engine::Request& request, std::string upload,
                                        engine::Gate gate) {
  // The answer may come later and on another thread, so the closure keeps this object alive and
  // holds copies rather than the reference to `request`. `describe_start` runs before the check,
  // so an upload is spilled even when the gate then refuses the request.
  monitor_->gate().check(request.url, request.type,
                         [self = shared_from_this(), start = describe_start(request, upload),
                          type = request.type, previous_hop = request.previous_hop,
                          gate = std::move(gate)](std::optional<BlockReason> reason) mutable {
                           start.block_reason = std::move(reason);
                           gate(self->decide(std::move(start), type, previous_hop));
                         });
}

RequestStartEvent ResourceRequestHandler::describe_start(const engine::Request& request,
                                                         std::string_view upload) {
  RequestStartEvent start{.request_id = request.id,
                          .url = request.url,
                          .method = request.method,
                          .headers = request.headers,
                          .body_size = upload.size()};
  const auto& settings = monitor_->settings();
  // `body_size` counts the whole upload, whatever limit its spilled copy is held to.
  if (settings.capture_bodies && !upload.empty()) {
    start.body = monitor_->archiver().spill_whole(upload, settings.body_size_limit);
  }
  return start;
}

// The order of the steps decides what is seen of a request. A navigation that is held off returns
// before it is recorded; a blocked one is recorded but never reaches `on_request_start`.
// `admits_navigation` is asked only about main-frame requests that the gate has let through.
engine::Verdict ResourceRequestHandler::decide(RequestStartEvent start, ResourceType type,
                                               uint64_t previous_hop) {
  const bool is_main_frame = type == ResourceType::MainFrame;
  // Refused before it is sent, it cannot replace the document that is being captured.
  if (is_main_frame && !start.block_reason &&
      !callbacks_.admits_navigation(start.request_id.value_or(0), previous_hop, start.url)) {
    log::debug("Navigation to {} held off: the page is being captured", start.url);
    return {.allowed = false};
  }
  monitor_->record_request_start(start);
  if (start.block_reason) {
    // When no redirect came before, `previous_hop` is 0 and `on_navigation_ended` is still called,
    // so it must cope with that id.
    if (is_main_frame) {
      // The redirect that led here goes no further.
      callbacks_.on_navigation_ended(previous_hop, false);
      callbacks_.on_navigation_blocked(start.url, *start.block_reason);
    }
    return {.allowed = false};
  }

  // `describe_start` always sets the id, so it can be dereferenced. Each hop of a redirect notes a
  // start here, but `on_end` notes no end for a hop that goes on.
  if (is_download_target(type)) monitor_->downloads().note_main_frame_start(*start.request_id);
  callbacks_.on_request_start();
  // They may hold credentials, so they go to no other site and to nothing that the page loads.
  const bool gets_headers = is_main_frame && !additional_headers_.empty() &&
                            same_registrable_domain(start.url, monitor_->page_url());
  // The gate lets a page that stands alone load no other file, so its URL spelt so is its own.
  const bool is_page = !page_source_.empty() && start.url == monitor_->page_url();
  return {.allowed = true,
          .extra_headers = gets_headers ? additional_headers_ : engine::Headers(),
          .url = is_page ? page_source_ : ""};
}

engine::BodyTap ResourceRequestHandler::on_response(const engine::Request& request,
                                                    const engine::Response& response) {
  if (response.is_redirect) return engine::BodyTap::None;
  if (request.type == ResourceType::MainFrame) callbacks_.on_main_document_status(response.status);
  // This stands before the look at `capture_bodies`, so that an endless response is noted even
  // when no bodies are kept.
  if (response.never_ends()) monitor_->record_endless(request.id);

  if (!monitor_->settings().capture_bodies) return engine::BodyTap::None;
  // A response is claimed only where bodies are captured, which is also the only case in which
  // `download_dir` names a directory.
  return downloads_.claim(request, response) ? engine::BodyTap::Save : engine::BodyTap::Copy;
}

void ResourceRequestHandler::on_body(const engine::Request& request, std::string_view chunk) {
  auto& archiver = monitor_->archiver();
  // The document of a download render is the wanted output, so it has a size limit of its own.
  // Both kinds of spill are closed by the same `finalize` in `on_end`.
  if (is_download_target(request.type)) {
    archiver.spill_output_chunk(request.id, chunk, monitor_->settings().download_size_limit);
  } else {
    archiver.spill_chunk(request.id, chunk, monitor_->settings().body_size_limit);
  }
}

void ResourceRequestHandler::on_end(const engine::Request& request,
                                    const engine::Completion& completion) {
  auto event = describe_end(request, completion);
  // The body must be in the event before `finish` and `as_download` are given it.
  event.body = monitor_->archiver().finalize(request.id);
  const bool was_saved = downloads_.finish(event);
  if (event.body && event.body->truncated) {
    log::warn("resource body truncated at size limit while spilling url={} len={} limit={}",
              request.url, event.body->len, monitor_->settings().body_size_limit);
  }
  const bool goes_on = completion.response && completion.response->is_redirect;
  if (is_download_target(request.type) && !goes_on && !was_saved) {
    auto outcome = as_download(event);
    // A document cut at the limit can still look whole, with code 0 and status 200, so the outcome
    // is replaced by a failure here.
    if (event.body && event.body->truncated) {
      const uint64_t bound = monitor_->settings().download_size_limit;
      monitor_->downloads().note_cut_at_bound(bound);
      outcome = fail("download larger than {}", format_bytes(bound));
    }
    monitor_->downloads().note_main_frame_end(request.id, std::move(outcome));
  }
  // The event is moved away here, so whatever reads it must stand above; the steps below use only
  // `request` and `completion`.
  monitor_->record_request_complete(std::move(event));

  const bool is_main_frame = request.type == ResourceType::MainFrame;
  // A redirect's navigation goes on in its next hop.
  if (is_main_frame && !(goes_on && completion.error_code == 0)) {
    // Chromium keeps the present document for a response without content, and one that fails or
    // becomes a download ends with an error.
    const auto status = completion.response ? completion.response->status : 0;
    // A 404 with code 0 brings a document, a 204 does not. A redirect that failed also gets here,
    // and its error code makes this false.
    const bool brings_document =
        completion.error_code == 0 && completion.response && status != 204 && status != 205;
    callbacks_.on_navigation_ended(request.id, brings_document);
  }
  if (completion.error_code != 0 && (is_main_frame || request.type == ResourceType::SubFrame)) {
    callbacks_.on_document_failed(request.url, is_main_frame, completion.error_code);
  }
  // This comes last, so the page object has heard how the navigation ended before the request
  // counts as over.
  callbacks_.on_request_end();
}

bool ResourceRequestHandler::on_download(const engine::Download& download) {
  return downloads_.on_download(download);
}

// The notes of start and end and the choice of size limit all ask this, so that they agree on
// which request is the download.
bool ResourceRequestHandler::is_download_target(ResourceType type) const {
  return type == ResourceType::MainFrame && monitor_->settings().is_download_render;
}

}  // namespace quovix
