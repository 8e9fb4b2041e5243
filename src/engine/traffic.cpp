#include "engine/traffic.h"

#include <boost/asio/post.hpp>

#include <algorithm>

#include "base/json.h"
#include "base/log.h"
#include "engine/browser.h"
#include "engine/fetch_messages.h"
#include "engine/net_errors.h"
#include "engine/tab.h"

namespace quovix::engine {

Traffic::Traffic(Tab& tab) : tab_(tab) {}

void Traffic::observe(std::shared_ptr<NetworkObserver> observer, const PageOptions& options) {
  observer_ = std::move(observer);
  download_dir_ = options.download_dir;
  download_watches_.clear();
  has_ended_unnamed_ = false;
  copies_bodies_ = options.copies_bodies;
  Json behaviour = {{"behavior", "deny"}, {"browserContextId", tab_.context_id()}};
  if (download_dir_ && observer_) {
    behaviour["behavior"] = "allowAndName";
    behaviour["downloadPath"] = download_dir_->string();
  }
  // This switch is the session's and not the context's, so no page may turn it off.
  behaviour["eventsEnabled"] = true;
  tab_.call("", "Browser.setDownloadBehavior", std::move(behaviour));
}

void Traffic::on_event(const ProtocolEvent& event) {
  static const std::unordered_map<std::string_view, void (Traffic::*)(const ProtocolEvent&)>
      kHandlers = {
          {"Fetch.requestPaused", &Traffic::on_paused},
          {"Fetch.authRequired", &Traffic::on_auth_required},
          {"Network.requestWillBeSent", &Traffic::on_will_be_sent},
          {"Network.responseReceivedExtraInfo", &Traffic::on_raw_headers},
          {"Network.responseReceived", &Traffic::on_response_received},
          {"Network.dataReceived", &Traffic::on_data},
          {"Network.loadingFinished", &Traffic::on_loading_ended},
          {"Network.loadingFailed", &Traffic::on_loading_ended},
          {"Page.frameNavigated", &Traffic::on_frame_navigated},
          {"Page.frameDetached", &Traffic::on_frame_detached},
          {"Browser.downloadWillBegin", &Traffic::on_download_began},
          {"Browser.downloadProgress", &Traffic::on_download_progress},
      };
  const auto handler = kHandlers.find(event.method);
  if (handler != kHandlers.end() && tab_.is_usable()) (this->*handler->second)(event);
}

void Traffic::abort_session(const std::string& session) {
  abort_if([&](const Load&, const Wire& wire) { return wire.session == session; });
}

// None of a pop-up's requests has a wire, so the session's end does not reach them. What it saves
// goes on without it.
void Traffic::abort_pop_up(const std::string& frame_id) {
  std::vector<LoadPtr> gone;
  for (const auto& [id, load] : loads_) {
    if (load->frame_id == frame_id && load->tap != BodyTap::Save) gone.push_back(load);
  }
  for (const auto& load : gone) end(load, kErrAborted);
}

bool Traffic::is_loading_pop_up(const std::string& frame_id) const {
  return std::ranges::any_of(loads_, [&](const auto& entry) {
    return entry.second->frame_id == frame_id && entry.second->request.type == ResourceType::PopUp;
  });
}

void Traffic::stop() {
  for (const auto& [id, load] : loads_) {
    load->ended = true;
    load->patience.reset();
  }
  loads_.clear();
  wires_.clear();
  downloads_.clear();
  download_watches_.clear();
  has_ended_unnamed_ = false;
  observer_.reset();
}

void Traffic::on_paused(const ProtocolEvent& event) {
  const auto& paused = event.params;
  const bool answered = paused.contains("responseStatusCode");
  if (!answered && !paused.contains("responseErrorReason")) return begin(paused);

  const auto found = loads_.find(string_member(paused, "requestId"));
  if (found == loads_.end()) {
    return tab_.call("", "Fetch.continueRequest",
                     {{"requestId", string_member(paused, "requestId")}});
  }
  const LoadPtr load = found->second;
  if (answered) return on_response(load, paused);
  if (load->network_id.empty()) load->completion.error_code = kErrFailed;
  resume(load);
}

void Traffic::begin(const Json& paused) {
  const auto load = std::make_shared<Load>();
  load->request = read_request(paused);
  load->request.id = ++last_id_;
  load->request.type = type_of(paused);
  load->fetch_id = string_member(paused, "requestId");
  load->network_id = string_member(paused, "networkId");
  load->frame_id = string_member(paused, "frameId");
  if (load->request.type == ResourceType::PopUp) tab_.note_pop_up_request(load->frame_id);

  if (!load->network_id.empty()) {
    // The hops of a redirect share their Network id.
    auto& wire = wires_[load->network_id];
    if (const auto previous_hop = wire.load) {
      load->request.previous_hop = previous_hop->request.id;
      end(previous_hop, 0);
    }
    wire.load = load;
  }
  loads_[load->fetch_id] = load;
  if (load->request.type == ResourceType::PopUp) end_given_up_documents(*load);

  if (!observer_) return release(load, {.allowed = true});
  auto gate = [io = tab_.browser().io(), tab = tab_.weak_from_this(), load](Verdict verdict) {
    const auto running = io.lock();
    if (!running) return;
    asio::post(*running, [tab, load, verdict = std::move(verdict)] {
      const auto open = tab.lock();
      if (open && open->is_usable()) open->traffic().release(load, verdict);
    });
  };
  observer_->on_request(load->request, read_upload(paused), std::move(gate));
}

// A frame loads one document at a time, so a pop-up's new document request means that Chromium
// gave up the one before if it was sent and not answered. A pop-up has no network domain, and the
// Fetch domain does not tell of that. A hop of a redirect has had its response, and one held at
// the gate ends as it is let through.
void Traffic::end_given_up_documents(const Load& next) {
  std::vector<LoadPtr> given_up;
  for (const auto& [id, load] : loads_) {
    if (load.get() != &next && load->frame_id == next.frame_id &&
        load->request.type == ResourceType::PopUp && load->allowed && !load->completion.response) {
      given_up.push_back(load);
    }
  }
  for (const auto& load : given_up) end(load, kErrAborted);
}

void Traffic::release(const LoadPtr& load, const Verdict& verdict) {
  if (!verdict.allowed) {
    tab_.call("", "Fetch.failRequest", {{"requestId", load->fetch_id}, {"errorReason", "Aborted"}});
    return end(load, kErrAborted);
  }
  load->allowed = true;

  Json params = {{"requestId", load->fetch_id}, {"interceptResponse", true}};
  if (!verdict.url.empty()) params["url"] = verdict.url;
  if (!verdict.extra_headers.empty()) {
    params["headers"] = write_headers(merge_headers(load->request.headers, verdict.extra_headers));
  }
  call(load, "", "Fetch.continueRequest", std::move(params), [this, load](DevToolsResult sent) {
    if (sent) return;
    // Either the page has given the request up, or Chromium will not send one of the headers.
    const bool given_up = sent.error().detail.contains("InterceptionId");
    if (!given_up) log::warn("Could not send {}: {}", load->request.url, sent.error().detail);
    tab_.call("", "Fetch.failRequest", {{"requestId", load->fetch_id}, {"errorReason", "Failed"}});
    end(load, given_up ? kErrAborted : kErrFailed);
  });
  // It was given up while the observer was deciding.
  if (load->ended && observer_) observer_->on_end(load->request, load->completion);
}

void Traffic::on_response(const LoadPtr& load, const Json& paused) {
  const auto& response = load->completion.response.emplace(read_response(paused));
  if (observer_) load->tap = observer_->on_response(load->request, response);
  if (response.is_redirect) load->tap = BodyTap::None;
  switch (load->tap) {
    case BodyTap::None:
      return resume(load);
    case BodyTap::Copy:
      return copy_body(load);
    case BodyTap::Save:
      return save_body(load);
  }
}

void Traffic::resume(const LoadPtr& load) {
  tab_.call("", "Fetch.continueRequest", {{"requestId", load->fetch_id}});
  if (load->network_id.empty()) end(load, load->completion.error_code);
}

void Traffic::on_auth_required(const ProtocolEvent& event) {
  const auto& credentials = tab_.browser().options().proxy_credentials;
  const auto load = loads_.find(string_member(event.params, "requestId"));
  const bool from_proxy = string_member(member(event.params, "authChallenge"), "source") == "Proxy";

  Json answer = {{"response", "CancelAuth"}};
  // Credentials that were refused once would be refused for ever.
  if (from_proxy && credentials && load != loads_.end() &&
      !std::exchange(load->second->offered_credentials, true)) {
    answer = {{"response", "ProvideCredentials"},
              {"username", credentials->username},
              {"password", credentials->password}};
  }
  tab_.call(
      "", "Fetch.continueWithAuth",
      {{"requestId", string_member(event.params, "requestId")}, {"authChallengeResponse", answer}});
}

void Traffic::on_will_be_sent(const ProtocolEvent& event) {
  auto& wire = wires_[string_member(event.params, "requestId")];
  wire.session = event.session;
  wire.loader_id = string_member(event.params, "loaderId");
  wire.document_url = string_member(event.params, "documentURL");
}

void Traffic::on_raw_headers(const ProtocolEvent& event) {
  auto set_cookies = read_set_cookies(member(event.params, "headers"));
  if (!set_cookies.empty())
    wires_[string_member(event.params, "requestId")].set_cookies = std::move(set_cookies);
}

void Traffic::on_response_received(const ProtocolEvent& event) {
  const auto load = load_of(event);
  if (!load || !load->completion.response) return;
  const auto& response = member(event.params, "response");
  load->header_bytes = response.value("encodedDataLength", 0.0);
  // By now Chromium has sniffed the type of a response that declared none.
  auto& type = load->completion.response->mime_type;
  if (type.empty()) type = string_member(response, "mimeType");
}

void Traffic::on_loading_ended(const ProtocolEvent& event) {
  const auto load = load_of(event);
  const auto error = event.params.find("errorText");
  const int code = error == event.params.end() ? 0 : net_error_code(error->get<std::string>());
  // A navigation is aborted when it turns into a download.
  if (load && load->tap == BodyTap::Save && code == kErrAborted) return;
  if (load && code == 0 && has_body_escaped(*load, event.params)) {
    return recover_body(load, event.session);
  }
  if (load && code == 0) count_unseen_body(*load, event.params);
  if (load) end(load, code);
  wires_.erase(string_member(event.params, "requestId"));
}

// Chromium does not report the end of what a departing document was still loading.
void Traffic::on_frame_navigated(const ProtocolEvent& event) {
  const std::string frame_id = string_member(member(event.params, "frame"), "id");
  const std::string loader_id = string_member(member(event.params, "frame"), "loaderId");
  abort_if([&](const Load& load, const Wire& wire) {
    const bool in_frame = load.frame_id == frame_id;
    const bool is_next_page = in_frame && is_navigation(load.request.type) &&
                              (!load.completion.response || load.completion.response->is_redirect);
    const bool replaced =
        in_frame || (frame_id == tab_.main_frame_id() && !tab_.is_pop_up(load.frame_id));
    return replaced && !is_next_page && !wire.loader_id.empty() && wire.loader_id != loader_id;
  });
}

void Traffic::on_frame_detached(const ProtocolEvent& event) {
  if (string_member(event.params, "reason") == "swap") return;
  const std::string frame_id = string_member(event.params, "frameId");
  abort_if([&](const Load& load, const Wire&) { return load.frame_id == frame_id; });
}

void Traffic::abort_if(const std::function<bool(const Load&, const Wire&)>& is_gone) {
  std::vector<LoadPtr> gone;
  for (const auto& [id, wire] : wires_) {
    if (wire.load && wire.load->tap != BodyTap::Save && is_gone(*wire.load, wire)) {
      gone.push_back(wire.load);
    }
  }
  for (const auto& load : gone) {
    // A beacon outlives its document, and must not be left paused.
    if (load->copy == Copy::AwaitingWhole || load->patience) resume(load);
    end(load, kErrAborted);
  }
}

void Traffic::end(LoadPtr load, int error_code) {
  if (std::exchange(load->ended, true)) return;
  load->patience.reset();
  loads_.erase(load->fetch_id);

  auto& completion = load->completion;
  completion.error_code = error_code;
  completion.body_incomplete |= is_copy_incomplete(*load);
  if (const auto wire = wires_.find(load->network_id); wire != wires_.end()) {
    auto set_cookies = std::exchange(wire->second.set_cookies, {});
    if (completion.response) {
      std::ranges::move(set_cookies, std::back_inserter(completion.response->headers));
    }
    wire->second.load.reset();
  }
  if (load->allowed && observer_) observer_->on_end(load->request, completion);
  close_if_pop_up(*load);
}

// A pop-up is let load its document, which may be a download, and nothing is gained by more. One
// sent on before its document came gives that document up, and is kept for the next one.
void Traffic::close_if_pop_up(const Load& load) {
  const auto& completion = load.completion;
  const bool goes_on =
      completion.error_code == 0 && completion.response && completion.response->is_redirect;
  if (load.request.type == ResourceType::PopUp && !goes_on && tab_.is_pop_up(load.frame_id) &&
      !is_loading_pop_up(load.frame_id)) {
    tab_.close_pop_up(load.frame_id);
  }
}

Traffic::LoadPtr Traffic::load_of(const ProtocolEvent& network_event) const {
  const auto wire = wires_.find(string_member(network_event.params, "requestId"));
  return wire == wires_.end() ? nullptr : wire->second.load;
}

ResourceType Traffic::type_of(const Json& paused) const {
  const std::string name = string_member(paused, "resourceType");
  if (name != "Document") return subresource_type(name);
  const std::string frame_id = string_member(paused, "frameId");
  // A pop-up's network domain is off, so none of its requests has a network id.
  if (tab_.is_pop_up(frame_id)) return ResourceType::PopUp;
  if (!paused.contains("networkId")) return ResourceType::Download;
  return frame_id == tab_.main_frame_id() ? ResourceType::MainFrame : ResourceType::SubFrame;
}

// Every load is ended before this object goes, so an open load vouches for `this` in `then`.
void Traffic::call(const LoadPtr& load, const std::string& session, std::string_view method,
                   Json params, OnReply then) {
  tab_.call(session, method, std::move(params),
            [load, then = std::move(then)](DevToolsResult result) mutable {
              if (!load->ended) then(std::move(result));
            });
}

void Traffic::after(const LoadPtr& load, Duration delay, std::function<void()> then) {
  load->patience.emplace(tab_.executor(), delay);
  load->patience->async_wait([load, then = std::move(then)](boost::system::error_code error) {
    if (error || load->ended || !load->patience) return;
    load->patience.reset();
    then();
  });
}

}  // namespace quovix::engine
