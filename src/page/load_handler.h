#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/page.h"
#include "messages/frame_action.h"
#include "request/load_error.h"

namespace quovix {

/// Who decides where the page goes, which decides what a failed load means.
enum class PageDriver {
  Request,    ///< A failed main document fails the request.
  Navigator,  ///< The model sees an unreachable page and goes on.
  Walk,       ///< A crawl loses that page only.
};

/// Which of the page's own navigations of its main frame are refused before they are sent. The
/// later hops of a redirect go where its server sends them, and are always let through.
enum class NavigationHold {
  Off,  ///< None: a navigator or a film follows the page wherever it goes.
  /// One that repeats a move that the page has made since the hold was last off, from the URL of a
  /// document to the same URL as before (fragments aside). A page that reloads itself, refreshes to
  /// itself or goes round a circle of pages comes to rest on the second round, while one that
  /// returns to a page it has left, or goes on to new places, is followed.
  Repeats,
  Document,  ///< All: the present document is being captured.
};

struct LoadFailure {
  int code = 0;  ///< Chromium's network error.
  bool main_frame = false;
  PageDriver driver = PageDriver::Request;
  bool allow_unsafe_ssl = false;
};

/// The error with which a frame's failed load ends the request, if it does. An aborted load is not
/// judged here.
std::optional<LoadError> fatal_load_error(const LoadFailure& failure);

/// Turns the progress of a page's documents into actions. Safe to call from any thread.
class LoadHandler : public std::enable_shared_from_this<LoadHandler> {
 public:
  LoadHandler(Mailbox mailbox, bool download_render, bool allow_unsafe_ssl)
      : mailbox_(std::move(mailbox)),
        download_render_(download_render),
        allow_unsafe_ssl_(allow_unsafe_ssl) {}

  void attach(engine::Page& page);

  void on_main_response(int status) { http_status_ = status; }
  void on_load_error(std::string_view url, int code, bool main_frame);
  /// The gate has refused a navigation of the main frame: the present document stays.
  void on_navigation_blocked(std::string url, BlockReason reason);
  void on_page_lost(std::string_view reason);
  /// Only a crawl has a use for a page whose renderer has crashed.
  bool restarts_after_crash();

  /// How many documents the main frame has had, and how many renderers it has outlived.
  uint64_t documents() const { return documents_; }
  uint64_t crashes() const { return crashes_; }
  /// Of the newest main document; 0 when it has none.
  int http_status() const { return http_status_; }

  PageDriver driver() const { return driver_; }
  void set_driver(PageDriver driver) { driver_ = driver; }

  /// The hold is `NavigationHold::Repeats` from the start. Switching it off forgets the moves that
  /// the page has made.
  void hold_navigations(NavigationHold hold);
  /// Holds the present document, as `NavigationHold::Document` does, if it is the one numbered
  /// `document` (counted from 1) and no navigation has begun that may yet replace it. Gives whether
  /// it did.
  bool hold_document(uint64_t document);
  /// Asked of each request of a navigation of the main frame before it is sent: `previous_hop` is
  /// the hop of a redirect that it follows, 0 for the first. One that is let through is under way
  /// until it brings its document, or it ends neither with a document nor in a redirect.
  bool admits_navigation(uint64_t request_id, uint64_t previous_hop, std::string_view url);
  /// The last hop of a navigation has ended. One whose response `brings_document` stays under way
  /// until that document comes, as its body may end before it commits, or until the frame stops
  /// loading without it.
  void on_navigation_ended(uint64_t request_id, bool brings_document);
  /// A navigation has begun and has not yet been refused, ended or brought its document, and may
  /// yet replace the present one.
  bool has_navigation_under_way() const;
  /// The main frame has a new document from `url`.
  void on_main_document(std::string_view url);
  /// The main frame has stopped loading. Only the first time for a document is its load: the
  /// others come from navigations within it, or from ones that were refused or given up.
  void on_stopped_loading();

 private:
  void fail_without_document();
  void on_navigation_started(std::string_view type, std::string_view url);
  /// Once the main document has had its load event and a navigation has begun to replace it.
  void tell_of_departure();

  const Mailbox mailbox_;
  const bool download_render_;
  const bool allow_unsafe_ssl_;
  std::atomic<PageDriver> driver_ = PageDriver::Request;
  // A navigation is let through or refused as one step with the holding, so that one let through
  // just before is seen to be under way.
  mutable std::mutex navigations_mutex_;
  NavigationHold hold_ = NavigationHold::Repeats;
  std::vector<uint64_t> navigations_under_way_;  ///< By their latest hop.
  /// Those whose requests have ended with a response that their document has yet to follow.
  std::vector<uint64_t> navigations_committing_;
  bool starting_ = false;     ///< A navigation has begun and its request has not yet come.
  std::string document_url_;  ///< Without its fragment.
  /// Of the navigations that the page has made while its repeats were refused, each its document's
  /// URL and its own, without their fragments.
  std::unordered_set<std::string> moves_;
  std::atomic<int> http_status_ = 0;
  std::atomic<uint64_t> documents_ = 0;
  std::atomic<uint64_t> crashes_ = 0;
  // Of the main frame's present document, for the engine thread.
  bool loaded_ = false;
  bool stopped_loading_ = false;
  bool leaving_ = false;
  bool told_of_departure_ = false;
};

}  // namespace quovix
