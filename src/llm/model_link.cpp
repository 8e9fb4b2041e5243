/*
 * Carries a question to a model and brings back the answer, and draws element labels on the
 * screenshots that questions may hold. Opening a link builds the client that fits the protocol and
 * stores the request's context beside it; asking then turns the question into chat turns, sends
 * them and logs the result.
 */
#include "llm/model_link.h"

#include <cmath>
#include <vector>

#include "base/log.h"
#include "base/number.h"
#include "media/screenshot_annotation.h"

namespace quovix {
namespace {

// Only labels that are visible count towards this cap, so nodes outside the picture use up none of
// it.
constexpr size_t kMaxLabels = 75;

}  // namespace

Result<ModelLink> ModelLink::open(const ConnectionString& connection,
                                  std::optional<std::string> system_prompt, LlmContext context) {
  const ChatClientOptions options{connection, std::move(system_prompt), context.ip_filter};
  auto client = connection.protocol == LlmProvider::Stdio
                    ? build_stdio_chat_client(options, context.stop)
                    : build_chat_client(options);
  if (!client) return fail("Failed to build LLM client: {}", client.error());
  ModelLink link;
  link.client_ = std::move(*client);
  // The context is moved last, since the lines above still read its filter and stop token.
  link.context_ = std::move(context);
  return link;
}

Result<ChatResult> ModelLink::ask(const Question& question) {
  using enum ChatTurn::Kind;
  std::vector<ChatTurn> turns;
  if (question.screenshot != nullptr) {
    log::debug("Using screenshot + prompt structure for vision request image_size={}",
               question.screenshot->png.size());
    // Saved before the exchange, so the picture is kept even if the chat fails.
    if (context_.debug_log) context_.debug_log->log_screenshot(question);
    turns = {{Text, "Here is a screenshot of the current page:"}, {Png, question.screenshot->png}};
  }
  turns.push_back({Text, question.prompt});

  const Instant start = Clock::now();
  auto answer = client_->chat(turns, context_.stop);
  // The formatter reads the text without a check and relies on this line.
  if (answer && !answer->text) return fail("Empty response from LLM");
  if (!answer) answer = fail("Chat request failed: {}", answer.error());
  if (context_.debug_log) context_.debug_log->log(question, answer, Clock::now() - start);
  return answer;
}

Screenshot label_screenshot(std::string png, std::span<const LlmAxNode> nodes,
                            const ScreenshotView& view) {
  // Page lengths are in CSS pixels, but the view's width and height are already in screenshot
  // pixels and are not scaled. At a zoom of 2, a box at x 100 and 50 wide becomes 200 and 100.
  const auto zoomed = [&](int32_t length) {
    return saturate_cast<int32_t>(std::round(length * view.zoom));
  };
  const CssBoundingBox viewport{zoomed(view.scroll_offset.x), zoomed(view.scroll_offset.y),
                                view.width, view.height};
  std::vector<ScreenshotLabel> labels;
  for (const LlmAxNode& node : nodes) {
    if (!node.bounds || labels.size() == kMaxLabels) continue;
    const auto [x, y, width, height] = *node.bounds;
    const CssBoundingBox box{zoomed(x), zoomed(y), zoomed(width), zoomed(height)};
    if (auto label = visible_label("@" + node.id, box, viewport))
      labels.push_back(std::move(*label));
  }
  auto labelled = annotate_png(png, labels);
  // Failing to draw is no error: the plain picture goes back with the flag unset.
  if (!labelled) return {std::move(png), false};
  log::debug("Annotated screenshot with {} element tags", labels.size());
  return {std::move(*labelled), true};
}

}  // namespace quovix
