#include "server/file_response.h"

namespace quovix {

http::Response file_response(UniqueFd file, std::string_view content_type, bool as_attachment) {
  http::Response response(200);
  response.add_header("Content-Type", std::string(content_type));
  as_attachment |= content_type.starts_with("video/");
  response.add_header("Content-Disposition", as_attachment ? "attachment" : "inline");
  response.body = http::file_body(std::move(file));
  return response;
}

}  // namespace quovix
