/*
 * Lets an external agent play the part of a chat model by exchanging text frames with it. `chat`
 * joins the turns into one frame, with screenshots saved as files and named by path, then hands it
 * to a `StdioTransport` and returns the reply. The transport may be shared with other clients,
 * while the preamble and the screenshot directory belong to one client.
 */
#include "base/file.h"
#include "base/json.h"
#include "base/text.h"
#include "llm/providers.h"
#include "llm/stdio_preamble.txt.h"
#include "llm/stdio_transport.h"

namespace quovix {
namespace {

constexpr uint64_t kDefaultTimeoutSeconds = 60;
constexpr std::string_view kImageLineStart = "<img src=\"file://";

/// Appends `text` as whole lines. It comes from the page, which must not be able to end the frame
/// or to point the agent at a local file.
void append_text(std::string& frame, std::string_view text) {
  // Noted before the loop uses up `text`. Empty text counts as not ended and so adds a blank line.
  const bool is_ended = text.ends_with('\n');
  while (!text.empty()) {
    // Many line readers take a lone carriage return for a line end.
    const auto line = text.substr(0, std::min(text.find_first_of("\r\n"), text.size() - 1) + 1);
    // Trimming first also catches a marker with spaces around it. The text "hi\r<<END>>" is taken
    // as two pieces, and the second goes out as "\<<END>>", which no longer equals the marker.
    if (trim(line) == kFrameEnd || starts_with_ignore_case(trim(line), kImageLineStart))
      frame += '\\';
    frame += line;
    text.remove_prefix(line.size());
  }
  if (!is_ended) frame += '\n';
}

std::chrono::seconds reply_timeout(const ConnectionString& connection) {
  // The default stands in only when the option has no value. A given 0 is kept, and the transport
  // takes it as no limit.
  const auto seconds = connection.option<uint64_t>("timeout").value_or(kDefaultTimeoutSeconds);
  return std::chrono::duration_cast<std::chrono::seconds>(
      duration_from_seconds(static_cast<double>(seconds)));
}

class StdioChatClient : public ChatClient {
 public:
  StdioChatClient(const ChatClientOptions& options, StdioTransport& transport, TempPath screenshots)
      : transport_(transport),
        screenshots_(std::move(screenshots)),
        timeout_(reply_timeout(options.connection)),
        preamble_(embedded::stdio_preamble_txt) {
    if (!options.system_prompt) return;
    preamble_ += "[system]\n";
    append_text(preamble_, *options.system_prompt);
  }

  Result<ChatResult> chat(std::span<const ChatTurn> turns, const std::stop_token& stop) override {
    std::string frame = std::exchange(preamble_, {});
    for (const ChatTurn& turn : turns) {
      if (turn.is_text()) {
        append_text(frame, turn.content);
      } else {
        QUOVIX_TRY_ASSIGN(const fs::path path, save_screenshot(turn.content));
        // Written straight to the frame, because `append_text` would put a backslash before a line
        // that starts like this.
        frame += fmt::format("{}{}\">\n", kImageLineStart, path);
      }
    }
    frame.append(kFrameEnd).push_back('\n');
    QUOVIX_TRY_ASSIGN(auto reply, transport_.exchange(frame, timeout_, stop));
    return ChatResult{std::move(reply), std::nullopt};
  }

  Result<std::vector<std::string>> list_models(const std::stop_token&) override {
    return std::vector<std::string>{"stdio"};
  }

 private:
  Result<fs::path> save_screenshot(std::string_view png) {
    // The number goes up with each screenshot and is not used again, so a file that an earlier
    // frame named is not overwritten by this client.
    auto path = screenshots_.path() / fmt::format("screenshot-{}.png", screenshot_count_++);
    if (const auto written = write_file(path, png); !written)
      return fail("cannot write stdio screenshot {}: {}", json_quote(path.native()),
                  written.error());
    return path;
  }

  StdioTransport& transport_;
  TempPath screenshots_;
  std::chrono::seconds timeout_;
  std::string preamble_;  ///< Goes out with the first frame only.
  uint64_t screenshot_count_ = 0;
};

}  // namespace

BuiltClient make_stdio_client(const StdioEndpoints& endpoints, const ChatClientOptions& options,
                              const std::stop_token& stop) {
  auto screenshots = TempPath::create_directory(system_temp_directory(), "quovix-stdio-nav-");
  if (!screenshots) return fail("cannot create stdio screenshot dir: {}", screenshots.error());
  // This can wait for the agent to open its end of a named pipe, or for another client's exchange
  // to finish; `stop` ends either wait. The client may keep a plain reference, since the transport
  // lives until the process ends.
  QUOVIX_TRY_ASSIGN(StdioTransport * transport, StdioTransport::shared(endpoints, stop));
  return std::make_unique<StdioChatClient>(options, *transport, std::move(*screenshots));
}

}  // namespace quovix
