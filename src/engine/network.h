#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quovix::engine {

/// Header fields in order; a name may repeat.
using Headers = std::vector<std::pair<std::string, std::string>>;

enum class ResourceType {
  MainFrame,
  PopUp,  ///< The document of a window that the page opened.
  SubFrame,
  Download,  ///< The target of a link with the download attribute.
  Stylesheet,
  Script,
  Image,
  Font,
  Media,
  Xhr,
  Ping,
  Other,
};

/// Whether the response would become a frame's document or a saved file.
constexpr bool is_navigation(ResourceType type) { return type <= ResourceType::Download; }

/// One network request. Each hop of a redirect is a request of its own.
struct Request {
  uint64_t id = 0;  ///< Unique within the page.
  /// Of the hop of a redirect that this request follows; 0 for the first.
  uint64_t previous_hop = 0;
  ResourceType type = ResourceType::Other;
  std::string url;
  std::string method;
  Headers headers;
};

struct Response {
  /// Whether the type says that the body is meant to stay open.
  bool never_ends() const {
    return mime_type == "text/event-stream" || mime_type == "multipart/x-mixed-replace";
  }

  uint16_t status = 0;
  std::string status_text;
  Headers headers;        ///< Set-Cookie fields are there only once the request has ended.
  std::string mime_type;  ///< In lower case and without parameters; empty when unknown.
  std::optional<uint64_t> content_length;  ///< As announced, before decompression.
  bool is_compressed = false;
  bool is_redirect = false;
};

/// How a request ended.
struct Completion {
  std::optional<Response> response;
  uint64_t bytes_received = 0;   ///< Of the body, after decompression.
  int error_code = 0;            ///< See net_errors.h.
  bool body_incomplete = false;  ///< A copy was asked for, and less than the whole body was given.
};

/// What an observer wants of a response's body.
enum class BodyTap {
  None,
  Copy,  ///< The exact bytes, after decompression; the page gets them too.
  /// A download in place of a document, for navigations with a 2xx status on a page that has a
  /// download directory. The request ends, with `kErrAborted`, when the download does.
  Save,
};

struct Download {
  enum class State { InProgress, Complete, Failed };

  /// Where the bytes are until the download is complete.
  std::filesystem::path partial_path() const { return path.native() + ".crdownload"; }

  std::optional<uint64_t> request_id;  ///< Of the request that `BodyTap::Save` was asked for.
  std::string url;
  std::filesystem::path path;
  /// Chromium's temporary file that is likely this download's, while it has no name yet, and only
  /// when no other download may own it.
  std::optional<std::filesystem::path> unnamed_path;
  /// It has no name yet, and which of Chromium's temporary files holds it is not known.
  bool is_file_unknown = false;
  State state = State::InProgress;
  uint64_t received_bytes = 0;
  uint64_t total_bytes = 0;  ///< 0 when unknown.
};

struct Verdict {
  bool allowed = false;
  Headers extra_headers = {};  ///< They replace fields of the same name, for this hop only.
  /// Where the request is sent in place of its URL, which the page and the records still see.
  /// Empty for its own.
  std::string url = {};
};

/// Releases a held request. To be called once, from any thread.
using Gate = std::move_only_function<void(Verdict)>;

/// Sees and decides every request of a page and of its frames, workers and pop-ups. WebSockets
/// do not pass here. Called on the engine thread, so it must not block.
class NetworkObserver {
 public:
  virtual ~NetworkObserver() = default;

  /// Nothing is sent until `gate` is called. A refused request is not heard of again.
  virtual void on_request(const Request& request, std::string upload, Gate gate) = 0;

  virtual BodyTap on_response(const Request& request, const Response& response) = 0;

  virtual void on_body(const Request& request, std::string_view chunk) = 0;

  /// Once for each allowed request, unless the page is closed first.
  virtual void on_end(const Request& request, const Completion& completion) = 0;

  /// Each change of a download. Returning false cancels it.
  virtual bool on_download(const Download& download) = 0;
};

}  // namespace quovix::engine
