#include "page/load_handler.h"

#include <algorithm>
#include <array>

#include "base/json.h"
#include "base/log.h"
#include "base/text.h"
#include "engine/net_errors.h"
#include "web/url.h"
#include "web/url_helpers.h"

namespace quovix {
namespace {

constexpr int kErrAccessDenied = -10;
constexpr std::array kInvalidUrlErrors{-300, -310};
constexpr std::array kConnectionErrors{-7,   -100, -101, -102, -103, -104, -105,
                                       -106, -107, -109, -118, -137, -324, -337};
constexpr std::array kCertificateErrors{-200, -201, -202, -203, -204, -205, -206, -207,
                                        -208, -210, -211, -212, -213, -214, -217, -219};

bool is_among(int code, const auto& codes) { return std::ranges::find(codes, code) != codes.end(); }

}  // namespace

std::optional<LoadError> fatal_load_error(const LoadFailure& failure) {
  int code = failure.code;
  if (failure.driver == PageDriver::Walk) return std::nullopt;
  if (!failure.allow_unsafe_ssl && is_among(code, kCertificateErrors))
    return LoadError{LoadError::InsecureSsl};
  if (is_among(code, kInvalidUrlErrors)) return LoadError{LoadError::InvalidUrl, code};
  if (!failure.main_frame || failure.driver == PageDriver::Navigator) return std::nullopt;
  // An error status with an empty body is an empty page; the status is judged like any other.
  if (code == engine::kErrHttpResponseCodeFailure) return std::nullopt;
  if (code == kErrAccessDenied) return LoadError{LoadError::AccessDenied};
  if (is_among(code, kConnectionErrors)) return LoadError{LoadError::ConnectionError, code};
  return LoadError{LoadError::GeneralError, code};
}

void LoadHandler::attach(engine::Page& page) {
  auto self = shared_from_this();
  auto main_frame = page.main_frame_id();
  page.subscribe("Page.frameNavigated", [self, main_frame](Json& params) {
    if (member(params, {"frame", "id"}) == main_frame)
      self->on_main_document(string_member(member(params, "frame"), "url"));
  });
  // Only the main frame's load event is told in the page's session.
  page.subscribe("Page.loadEventFired", [self](Json&) {
    self->loaded_ = true;
    self->tell_of_departure();
  });
  page.subscribe("Page.frameStartedNavigating", [self, main_frame](Json& params) {
    if (member(params, "frameId") == main_frame)
      self->on_navigation_started(string_member(params, "navigationType"),
                                  string_member(params, "url"));
  });
  page.subscribe("Page.frameStoppedLoading", [self, main_frame](Json& params) {
    if (member(params, "frameId") == main_frame) self->on_stopped_loading();
  });
}

void LoadHandler::on_load_error(std::string_view url, int code, bool main_frame) {
  log::info("Load state error: {} {}", engine::net_error_name(code).value_or("unknown"), url);
  if (code != engine::kErrAborted) {
    if (auto error = fatal_load_error({code, main_frame, driver_, allow_unsafe_ssl_}))
      mailbox_.send(Shutdown{*error});
  } else if (main_frame && download_render_) {
    // The navigation has become the download.
    mailbox_.send(RecordLoadComplete{});
  } else if (main_frame) {
    fail_without_document();
  }
}

void LoadHandler::on_navigation_started(std::string_view type, std::string_view url) {
  if (type == "sameDocument" || type == "historySameDocument") return;
  // Only these are paused before they are sent, and so are told of to `admits_navigation`. The
  // others, such as mailto: and an app's own scheme, may never end while the frame still loads.
  auto scheme = leading_scheme(url);
  if (scheme && (equals_ignore_case(*scheme, "http") || equals_ignore_case(*scheme, "https") ||
                 equals_ignore_case(*scheme, "file"))) {
    std::scoped_lock lock(navigations_mutex_);
    starting_ = true;
  }
  leaving_ = true;
  tell_of_departure();
}

void LoadHandler::on_navigation_blocked(std::string url, BlockReason reason) {
  {
    std::scoped_lock lock(navigations_mutex_);
    starting_ = false;
  }
  // Told only now, so that a capture waiting for the navigation to be decided sees it decided.
  mailbox_.send(NavigationBlocked{std::move(url), std::move(reason)});
  fail_without_document();
}

void LoadHandler::on_page_lost(std::string_view reason) {
  log::error("The page is lost: {}", reason);
  mailbox_.send(Shutdown{
      caused_by(LoadError{LoadError::GeneralError, engine::kErrFailed}, std::string(reason))});
}

void LoadHandler::hold_navigations(NavigationHold hold) {
  std::scoped_lock lock(navigations_mutex_);
  hold_ = hold;
  if (hold == NavigationHold::Off) moves_.clear();
}

bool LoadHandler::admits_navigation(uint64_t request_id, uint64_t previous_hop,
                                    std::string_view url) {
  std::scoped_lock lock(navigations_mutex_);
  // The later hops of a navigation go where its server sends them, and the page has not chosen
  // to go there.
  if (auto hop = std::ranges::find(navigations_under_way_, previous_hop);
      previous_hop != 0 && hop != navigations_under_way_.end()) {
    *hop = request_id;
    return true;
  }
  const bool was_starting = std::exchange(starting_, false);
  const bool refused =
      hold_ == NavigationHold::Document ||
      (hold_ == NavigationHold::Repeats &&
       !moves_.insert(fmt::format("{} {}", document_url_, without_fragment(url))).second);
  if (!refused) {
    navigations_under_way_.push_back(request_id);
  } else if (was_starting) {
    mailbox_.send(RecordNavigationGivenUp{});
  }
  return !refused;
}

bool LoadHandler::hold_document(uint64_t document) {
  std::scoped_lock lock(navigations_mutex_);
  if (documents_ != document || starting_ || !navigations_under_way_.empty() ||
      !navigations_committing_.empty())
    return false;
  hold_ = NavigationHold::Document;
  return true;
}

void LoadHandler::on_navigation_ended(uint64_t request_id, bool brings_document) {
  std::scoped_lock lock(navigations_mutex_);
  if (std::erase(navigations_under_way_, request_id) > 0 && brings_document)
    navigations_committing_.push_back(request_id);
}

bool LoadHandler::has_navigation_under_way() const {
  std::scoped_lock lock(navigations_mutex_);
  return starting_ || !navigations_under_way_.empty() || !navigations_committing_.empty();
}

void LoadHandler::on_main_document(std::string_view url) {
  if (documents_ == 0 && url == "about:blank") return;
  // Counted first, so that the capture never sees the old document with nothing under way.
  ++documents_;
  {
    std::scoped_lock lock(navigations_mutex_);
    document_url_ = without_fragment(url);
    // The navigation that brought the document is over, though its body may go on for ever, and
    // any other was given up for it.
    navigations_under_way_.clear();
    navigations_committing_.clear();
    starting_ = false;
  }
  loaded_ = stopped_loading_ = leaving_ = told_of_departure_ = false;
  mailbox_.send(RecordLoadStarted{std::string(url)});
}

void LoadHandler::on_stopped_loading() {
  if (documents_ > 0 && !std::exchange(stopped_loading_, true)) mailbox_.send(RecordLoadComplete{});
  // A navigation that goes on keeps the frame loading, so one whose document has not come by now
  // will bring none.
  std::scoped_lock lock(navigations_mutex_);
  const bool committing = !navigations_committing_.empty();
  navigations_committing_.clear();
  if (std::exchange(starting_, false) || committing) mailbox_.send(RecordNavigationGivenUp{});
}

void LoadHandler::tell_of_departure() {
  if (documents_ == 0 || !loaded_ || !leaving_) return;
  if (!std::exchange(told_of_departure_, true)) mailbox_.send(RecordLoadedByBrowser{documents_});
}

bool LoadHandler::restarts_after_crash() {
  ++crashes_;
  return driver_ == PageDriver::Walk;
}

/// A navigation that is refused, turns into a download or gives way to another leaves the present
/// document in place. That is a failure only when there is none.
void LoadHandler::fail_without_document() {
  if (documents_ == 0 && driver_ == PageDriver::Request)
    mailbox_.send(Shutdown{LoadError{LoadError::GeneralError, engine::kErrAborted}});
}

}  // namespace quovix
