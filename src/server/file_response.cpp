#include "server/file_response.h"

#include <unistd.h>

#include <array>

#include "base/gzip.h"

namespace quovix {
namespace {

bool starts_compressed(int fd) {
  std::array<char, 2> magic{};
  const auto count = pread(fd, magic.data(), magic.size(), 0);
  return count == static_cast<ssize_t>(magic.size()) && is_gzip({magic.data(), magic.size()});
}

}  // namespace

http::Response file_response(UniqueFd file, std::string_view content_type, bool as_attachment) {
  http::Response response(200);
  response.add_header("Content-Type", std::string(content_type));
  // A trace is kept compressed under its JSON name. No JSON text begins with these bytes, so the
  // client is told how to read them rather than handed what the type does not describe.
  if (content_type == "application/json" && starts_compressed(file.get()))
    response.add_header("Content-Encoding", "gzip");
  as_attachment |= content_type.starts_with("video/");
  response.add_header("Content-Disposition", as_attachment ? "attachment" : "inline");
  response.body = http::file_body(std::move(file));
  return response;
}

}  // namespace quovix
