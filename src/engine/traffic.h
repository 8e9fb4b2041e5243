#pragma once

#include <boost/asio/steady_timer.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/connection.h"
#include "engine/folder_watch.h"
#include "engine/network.h"
#include "engine/options.h"

namespace quovix::engine {

class Tab;

/// Follows a tab's requests for its `NetworkObserver`. The Fetch domain holds each one before it
/// is sent and again when its response arrives; only the Network domain tells how it ends.
/// Engine thread only.
class Traffic {
 public:
  explicit Traffic(Tab& tab);

  void observe(std::shared_ptr<NetworkObserver> observer, const PageOptions& options);

  /// Has Chromium keep the latest bodies of a target, if the observer copies bodies.
  void keep_bodies(const std::string& session);

  void on_event(const ProtocolEvent& event);

  /// Ends the requests of a target that is gone.
  void abort_session(const std::string& session);
  /// Ends the requests of a pop-up that is gone, but for what it saves.
  void abort_pop_up(const std::string& frame_id);
  /// Whether a document request of the pop-up is paused or under way. Its other requests do not
  /// count: they are ended in the record when it goes.
  bool is_loading_pop_up(const std::string& frame_id) const;

  /// The observer hears nothing more.
  void stop();

 private:
  /// How far the copy of a body has come.
  enum class Copy { NotBegun, AwaitingWhole, GivenWhole, Streaming };

  struct Load {
    Request request;
    std::string fetch_id;
    std::string network_id;  ///< Empty when the Network domain does not follow this request.
    std::string frame_id;
    Completion completion;
    double header_bytes = 0;
    BodyTap tap = BodyTap::None;
    Copy copy = Copy::NotBegun;
    uint64_t bytes_copied = 0;
    bool allowed = false;
    bool offered_credentials = false;
    bool download_began = false;
    bool ended = false;
    std::optional<asio::steady_timer> patience;
  };
  using LoadPtr = std::shared_ptr<Load>;

  /// What the Network domain has said of a request, which may be before it is paused.
  struct Wire {
    std::string session;
    std::string loader_id;
    std::string document_url;
    Headers set_cookies;
    LoadPtr load;
  };

  // traffic.cpp
  void on_paused(const ProtocolEvent& event);
  void begin(const Json& paused);
  void end_given_up_documents(const Load& next);
  void release(const LoadPtr& load, const Verdict& verdict);
  void on_response(const LoadPtr& load, const Json& paused);
  void resume(const LoadPtr& load);
  void on_auth_required(const ProtocolEvent& event);
  void on_will_be_sent(const ProtocolEvent& event);
  void on_raw_headers(const ProtocolEvent& event);
  void on_response_received(const ProtocolEvent& event);
  void on_loading_ended(const ProtocolEvent& event);
  void on_frame_navigated(const ProtocolEvent& event);
  void on_frame_detached(const ProtocolEvent& event);
  void abort_if(const std::function<bool(const Load&, const Wire&)>& is_gone);
  void end(LoadPtr load, int error_code);
  void close_if_pop_up(const Load& load);
  LoadPtr load_of(const ProtocolEvent& network_event) const;
  ResourceType type_of(const Json& paused) const;

  /// `then` runs only while the load is still open.
  void call(const LoadPtr& load, const std::string& session, std::string_view method, Json params,
            OnReply then);
  void after(const LoadPtr& load, Duration delay, std::function<void()> then);

  // traffic_bodies.cpp
  void copy_body(const LoadPtr& load);
  void copy_whole_body(const LoadPtr& load);
  void stream_body(const LoadPtr& load);
  void on_data(const ProtocolEvent& event);
  void end_if_left_unread(const LoadPtr& load);
  void watch_whole_body(const LoadPtr& load, uint64_t resident_before);
  static bool has_body_escaped(const Load& load, const Json& finished);
  static void count_unseen_body(Load& load, const Json& finished);
  void recover_body(const LoadPtr& load, const std::string& session);
  void give_body(Load& load, std::string_view bytes);
  static bool is_copy_incomplete(const Load& load);
  void save_body(const LoadPtr& load);
  void on_download_began(const ProtocolEvent& event);
  void on_download_progress(const ProtocolEvent& event);
  void on_download_written();
  static std::optional<uint64_t> own_file_size(const Download& download);
  /// Chromium's temporary files, with their sizes.
  std::vector<std::pair<std::filesystem::path, uint64_t>> unnamed_files() const;
  /// Tells the observer of a change of the download of `guid`, and forgets it once it has ended.
  void follow_download(const std::string& guid);

  Tab& tab_;
  std::shared_ptr<NetworkObserver> observer_;
  std::optional<std::filesystem::path> download_dir_;
  bool copies_bodies_ = false;
  uint64_t last_id_ = 0;
  std::map<std::string, LoadPtr> loads_;                 ///< By Fetch id.
  std::unordered_map<std::string, Wire> wires_;          ///< By Network id.
  std::unordered_map<std::string, Download> downloads_;  ///< By GUID.
  /// Chromium tells of a download's progress only twice a second; the files tell at once.
  std::vector<std::unique_ptr<FolderWatch>> download_watches_;
  /// A download has ended before it was named. Its temporary file may linger, so that no such
  /// file can be told to be another's.
  bool has_ended_unnamed_ = false;
};

}  // namespace quovix::engine
