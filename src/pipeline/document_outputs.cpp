/*
 * Turns the loaded page into a PDF, MHTML, HTML, Markdown or text file. Apart from the PDF, whose
 * printer writes the file itself, each handler asks the page for a string within the document
 * time-out and passes it to one shared writer. Markdown can also carry its images inside the text,
 * which are then taken from the traffic that the monitor recorded and not fetched again.
 */
#include "pipeline/document_outputs.h"

#include <map>

#include "base/json.h"
#include "base/log.h"
#include "base/text.h"
#include "media/markdown_embed.h"
#include "page/markdown_js.h"
#include "page/pdf_printer.h"

namespace quovix {
namespace {

// Gives the handlers one way to report a page that yields no document: the browser's error goes to
// the log and travels along as the cause.
RenderStatus capture_failed(std::string_view what, const DevToolsError& error) {
  log::error("Failed to {}: {}", what, error);
  return caused_by(EncoderError::CouldNotOpenOutputFile, fmt::format("{}", error));
}

/// The images that the page received whole, by URL. A later answer replaces an earlier one.
std::map<std::string, RequestCompleteEvent> collect_embeddable_images(const UrlMonitor& monitor) {
  std::map<std::string, RequestCompleteEvent> images;
  // If the events cannot be read, the list is empty and the Markdown is still written, with no
  // images embedded.
  auto events = monitor.events_for_output(/*captures_navigation=*/false);
  if (!events) log::error("Embedding no images: {}", events.error());
  for (auto& [start, end] : events.value_or(std::vector<CorrelatedEvent>())) {
    // The division keeps statuses 200 to 299: 204 gives 2 and passes, 304 gives 3 and does not. An
    // absent content type counts as empty and fails the prefix test, so each image kept has a
    // type.
    if (end && end->has_whole_body() && end->http_status / 100 == 2 &&
        end->content_type.value_or("").starts_with("image/"))
      images.insert_or_assign(start.url, std::move(*end));
  }
  return images;
}

std::string with_embedded_images(std::string markdown, const UrlMonitor& monitor) {
  auto images = collect_embeddable_images(monitor);
  // An image that was not recorded, or whose body cannot be loaded, gives nothing and does not
  // stop the others. The type can be read without a check because the collection admits no entry
  // without one.
  auto load = [&](const std::string& url) -> std::optional<EmbeddableImage> {
    auto image = images.find(url);
    if (image == images.end()) return std::nullopt;
    auto bytes = image->second.body->load();
    if (!bytes) return std::nullopt;
    return EmbeddableImage{*image->second.content_type, std::move(*bytes)};
  };
  return embed_images(std::move(markdown), load);
}

}  // namespace

Task<RenderStatus> write_document(const RenderRequest& request, std::string_view kind,
                                  std::string contents) {
  // The contents belong to this coroutine, so the pool's thread can use them by reference until
  // the wait is over.
  auto written = co_await on_pool([&] { return write_file(request.output_path, contents); });
  if (!written) {
    log::error("Failed to write {} file: {}", kind, written.error());
    co_return unwritable_output(written.error());
  }
  // Only the first letter is raised, so "text" is logged as "Text written to" and "HTML" stays as
  // it is. The kind must not be empty.
  log::info("{}{} written to {}", ascii_upper(kind.front()), kind.substr(1),
            json_quote(request.output_path.native()));
  co_return RenderStatus::Successful;
}

Task<RenderStatus> handle_render_pdf(ActiveRequest& active) {
  const auto& request = active.request;
  auto written =
      co_await write_to_pdf(*active.app, request.pdf_output_instructions, request.output_path);
  if (!written) co_return written.error();
  co_return RenderStatus::Successful;
}

Task<RenderStatus> handle_render_mhtml(ActiveRequest& active) {
  auto mhtml = co_await active.app->capture_mhtml_snapshot(kDocumentTimeout);
  if (!mhtml) co_return capture_failed("capture MHTML snapshot", mhtml.error());
  co_return co_await write_document(active.request, "MHTML", std::move(*mhtml));
}

Task<RenderStatus> handle_render_html(ActiveRequest& active) {
  auto html = co_await active.app->html_source(kDocumentTimeout);
  if (!html) co_return capture_failed("capture HTML source", html.error());
  co_return co_await write_document(active.request, "HTML", std::move(*html));
}

Task<RenderStatus> handle_render_markdown(ActiveRequest& active) {
  const auto& request = active.request;
  // Embedding needs whole image bodies, so requests in flight may finish first. Plain Markdown
  // skips that wait.
  if (request.markdown_embed_content) co_await active.monitor->drain_archive_inflight();
  MarkdownOptions options{.include_title = !request.markdown_no_title,
                          .gfm = request.markdown_format == MarkdownFormat::Gfm,
                          .selector = request.markdown_selector};
  auto markdown = co_await active.app->markdown_content(options, kDocumentTimeout);
  // A selector that matches nothing is the page's answer, not a failure to convert it.
  if (!markdown && options.selector && markdown.error().kind == DevToolsError::Kind::MethodFailed &&
      markdown.error().detail.contains(kNoMatchingElements))
    co_return LoadError{
        .kind = LoadError::CaptureRegion,
        .region = {.kind = CaptureRegionError::SelectorNotFound, .selector = *options.selector}};
  if (!markdown) co_return capture_failed("convert to Markdown", markdown.error());
  // Loading and embedding images is slow work, so it leaves the event loop. The text is moved
  // through the step and back into place.
  if (request.markdown_embed_content)
    *markdown = co_await on_pool(
        [&] { return with_embedded_images(std::move(*markdown), *active.monitor); });
  co_return co_await write_document(request, "Markdown", std::move(*markdown));
}

Task<RenderStatus> handle_render_text(ActiveRequest& active) {
  auto text = co_await active.app->text_content(kDocumentTimeout);
  if (!text) co_return capture_failed("extract page text", text.error());
  // The file ends in a newline and no second one is added: "abc" becomes "abc\n", and an empty
  // page gives a single newline.
  if (!text->ends_with('\n')) *text += '\n';
  co_return co_await write_document(active.request, "text", std::move(*text));
}

}  // namespace quovix
