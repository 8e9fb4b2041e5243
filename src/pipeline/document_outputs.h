#pragma once

#include "pipeline/active_request.h"

namespace quovix {

/// How long the page may take to give a document.
inline constexpr auto kDocumentTimeout = 30s;

/// Writes the request's output file whole. `kind` names it in the log, such as "HTML".
Task<RenderStatus> write_document(const RenderRequest& request, std::string_view kind,
                                  std::string contents);

Task<RenderStatus> handle_render_pdf(ActiveRequest& active);
Task<RenderStatus> handle_render_mhtml(ActiveRequest& active);
Task<RenderStatus> handle_render_html(ActiveRequest& active);
Task<RenderStatus> handle_render_markdown(ActiveRequest& active);
Task<RenderStatus> handle_render_text(ActiveRequest& active);

}  // namespace quovix
