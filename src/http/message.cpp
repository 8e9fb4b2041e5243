/*
 * Turns a handler's outcome into a response that a transport can send, with its body handed out in
 * pieces. respond() runs the handler through call(), which makes a 500 of an exception, then
 * checks the headers and adds the common ones. A body's size is fixed when it is made, so the
 * Content-Length taken from it holds while next() uses the body up.
 */
#include "http/message.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ranges>
#include <utility>

#include "base/log.h"
#include "base/text.h"

namespace quovix::http {
namespace {

class TextBody : public Body {
 public:
  // The size is read before the text is moved away, which relies on size_ being declared before
  // text_.
  explicit TextBody(std::string text) : size_(text.size()), text_(std::move(text)) {}

  std::optional<std::uint64_t> size() const override { return size_; }
  Task<Result<std::string>> next() override { co_return std::exchange(text_, {}); }

 private:
  std::uint64_t size_;
  std::string text_;
};

class FileBody : public Body {
 public:
  explicit FileBody(UniqueFd file) : file_(std::move(file)) {
    struct stat status{};
    if (fstat(file_.get(), &status) == 0) size_ = status.st_size;
  }

  std::optional<std::uint64_t> size() const override { return size_; }

  Task<Result<std::string>> next() override {
    // The end is judged by the size at opening, so bytes appended later are not sent.
    if (offset_ == size_) co_return "";
    co_return co_await on_pool([this] { return read_chunk(); });
  }

 private:
  Result<std::string> read_chunk() {
    // A file of 600 KiB comes as 256, 256 and 88 KiB.
    std::string chunk(std::min<std::uint64_t>(size_ - offset_, 256 * 1024), '\0');
    auto count = pread(file_.get(), chunk.data(), chunk.size(), static_cast<off_t>(offset_));
    // Zero bytes before size_ is a failure, as an empty chunk would pass for the end.
    if (count <= 0) return fail("{}", count < 0 ? os_error() : "the file has shrunk");
    offset_ += count;
    chunk.resize(count);
    return chunk;
  }

  UniqueFd file_;
  std::uint64_t size_ = 0;
  std::uint64_t offset_ = 0;
};

Task<Response> call(const Handler& handler, Request request) {
  // Kept outside the handler because co_await is not allowed inside a catch block.
  std::string fault;
  try {
    co_return co_await handler(std::move(request));
  } catch (const std::exception& error) {
    fault = error.what();
  }
  co_await throw_if_cancelled();
  log::error("Request handler failed: {}", fault);
  co_return Response(500);
}

}  // namespace

void Request::set_target(std::string_view target) {
  auto [resource, parameters] = split_once(target, "?").value_or(std::pair(target, ""));
  if (auto absolute = split_once(resource, "://"); absolute && !resource.starts_with('/')) {
    auto slash = absolute->second.find('/');
    resource = slash == std::string_view::npos ? "/" : absolute->second.substr(slash);
  }
  path = resource;
  query = parameters;
}

std::unique_ptr<Body> text_body(std::string text) {
  return std::make_unique<TextBody>(std::move(text));
}

std::unique_ptr<Body> file_body(UniqueFd file) {
  return std::make_unique<FileBody>(std::move(file));
}

Response Response::plain_text(int status, std::string text) {
  Response response(status, std::move(text));
  response.add_header("Content-Type", "text/plain; charset=utf-8");
  return response;
}

Task<Response> respond(const Handler& handler, Request request) {
  auto response = co_await call(handler, std::move(request));
  // Replaces the whole response, so its other headers and attachment go too.
  if (!std::ranges::all_of(response.headers | std::views::values, is_valid_header_value))
    response = Response(500, "Failed to build response");
  if (auto size = response.body->size(); size && response.has_content())
    response.add_header("Content-Length", std::to_string(*size));
  response.add_header("Date", format_http_date(SystemClock::now()));
  co_return response;
}

}  // namespace quovix::http
