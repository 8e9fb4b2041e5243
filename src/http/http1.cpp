#include "http/http1.h"

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <algorithm>
#include <functional>
#include <ranges>
#include <stdexcept>
#include <vector>

#include "base/log.h"
#include "base/text.h"
#include "http/host.h"
#include "web/http_client.h"

namespace quovix::http {
namespace {

namespace beast = boost::beast::http;

using Message = beast::request<beast::string_body>;

/// Whether the body's end can be told: a request with transfer codings must end in chunked, and
/// apply it only there. Otherwise its body would have no end but the connection's, and what
/// follows the head might be taken for another request; the parser reads a chunked that is given
/// twice as no body at all.
bool is_delimited(const Message& message) {
  std::vector<std::string_view> codings;
  bool has_codings = false;
  for (const auto& field : message) {
    if (field.name() != beast::field::transfer_encoding) continue;
    has_codings = true;
    for (auto coding : split(field.value(), ","))
      if (!trim(coding).empty()) codings.push_back(trim(coding));
  }
  const auto is_chunked = [](std::string_view coding) {
    return equals_ignore_case(coding, "chunked");
  };
  return !has_codings || (!codings.empty() && is_chunked(codings.back()) &&
                          std::ranges::count_if(codings, is_chunked) == 1);
}

/// HTTP/1.1 names exactly one host, and no version two: a reader that took the other Host, or
/// read the one field otherwise, would send the request elsewhere than the one that checked it.
bool names_one_host(const Message& message) {
  auto count = std::ranges::count(message | std::views::transform(&Message::value_type::name),
                                  beast::field::host);
  if (count == 0) return message.version() < 11;
  return count == 1 && HostField::parse(message[beast::field::host]).has_value();
}

/// One request and its response.
class Exchange {
 public:
  Exchange(Socket& socket, const Handler& handler, Occupancy& occupancy)
      : socket_(socket), handler_(handler), occupancy_(occupancy) {
    parser_.header_limit(kMaxHeadBytes);
    parser_.body_limit(kMaxBodyBytes);
    parser_.on_chunk_header(check_chunk_line_);
  }

  /// Whether the connection can carry another request.
  Task<bool> run() {
    auto error = co_await read_request();
    if (error == beast::error::partial_message) co_return false;
    if (error && error != beast::error::body_limit) {
      co_await send_head(Response(error == beast::error::header_limit ? 431 : 400));
      co_return false;
    }
    keep_alive_ = keep_alive_ && !error;
    // At work from now on, not from when the answer's coroutine first runs.
    occupancy_.enter(Occupancy::Phase::Answering);
    co_await race(answer(take_request(error.failed())), until_client_leaves());
    co_return answered_&& keep_alive_;
  }

 private:
  Task<boost::system::error_code> read_request() {
    using enum Occupancy::Phase;
    if (occupancy_.phase() == Idle) {
      if (socket_.received.empty() && !co_await socket_.receive(deadline_after(kClientPatience)))
        co_return beast::error::partial_message;
      occupancy_.enter(Receiving);
    }
    auto error = co_await parse_until([&] { return parser_.is_header_done(); },
                                      occupancy_.since() + kHeadPatience);
    // Trailer fields join the same message: what counts is taken from the head alone, which is
    // all that the parser, returning after each part, has read so far.
    head_fields_ = std::ranges::distance(parser_.get());
    if (parser_.is_header_done())
      keep_alive_ = parser_.get().version() == 11 && parser_.get().keep_alive();
    if (!error && !is_delimited(parser_.get())) co_return beast::error::bad_transfer_encoding;
    if (!error && !names_one_host(parser_.get())) co_return beast::error::bad_field;
    if (error || parser_.is_done()) co_return error;
    // Part of receiving the request: the connection still waits for its body.
    if (equals_ignore_case(parser_.get()[beast::field::expect], "100-continue"))
      co_await socket_.send("HTTP/1.1 100 Continue\r\n\r\n", kClientPatience);
    co_return co_await parse_until([&] { return parser_.is_done(); },
                                   deadline_after(kClientPatience));
  }

  Task<boost::system::error_code> parse_until(std::function<bool()> done, Instant deadline) {
    while (!done()) {
      auto error = parse_received();
      if (!error) continue;
      if (error != beast::error::need_more) co_return error;
      // The parser's own limit does not cover chunk extensions and trailers.
      if (socket_.received.size() > kMaxHeadBytes) co_return beast::error::header_limit;
      occupancy_.waits_for_client();
      if (!co_await socket_.receive(deadline)) co_return beast::error::partial_message;
    }
    co_return boost::system::error_code();
  }

  boost::system::error_code parse_received() try {
    if (socket_.received.empty()) return beast::error::need_more;
    if (!parser_.is_header_done() && head_has_folded_line()) return beast::error::bad_field;
    boost::system::error_code error;
    socket_.received.erase(0, parser_.put(asio::buffer(socket_.received), error));
    return error;
  } catch (const std::length_error&) {
    return beast::error::header_limit;  // One field of more than 64 KiB.
  }

  /// A field that goes on over lines is refused rather than joined up, as a reader that joins
  /// it otherwise would see other fields. Each byte of the head is looked at once.
  bool head_has_folded_line() {
    const std::string_view bytes = socket_.received;
    for (; !head_scanned_ && scanned_ + 1 < bytes.size(); ++scanned_) {
      if (bytes[scanned_] != '\n') continue;
      const char next = bytes[scanned_ + 1];
      if (next == ' ' || next == '\t') return true;
      head_scanned_ = next == '\r' || next == '\n';
    }
    return false;
  }

  /// Refuses a line break inside a chunk extension, where a quoted string might hide one, and a
  /// trailer field folded over lines. Trailers are otherwise ignored: none of them may stand in for
  /// a field of the head, which is all that a proxy in front would have looked at.
  void check_chunk_line(std::uint64_t size, std::string_view extensions,
                        boost::system::error_code& error) {
    if (extensions.find_first_of("\r\n") != std::string_view::npos) {
      error = beast::error::bad_chunk_extension;
      return;
    }
    if (size != 0) return;
    // The whole trailer section is in the buffer by now, after the line of the last chunk.
    const std::string_view bytes = socket_.received;
    auto line = static_cast<std::size_t>(extensions.data() + extensions.size() - bytes.data()) + 2;
    while (line < bytes.size() && !bytes.substr(line).starts_with("\r\n")) {
      auto end = bytes.find('\n', line);
      if (end == std::string_view::npos || end + 1 == bytes.size()) return;
      if (bytes[end + 1] == ' ' || bytes[end + 1] == '\t') {
        error = beast::error::bad_field;
        return;
      }
      line = end + 1;
    }
  }

  Request take_request(bool body_too_large) {
    auto& message = parser_.get();
    Request request;
    request.method = message.method_string();
    request.set_target(message.target());
    for (const auto& field : message | std::views::take(head_fields_))
      request.headers.emplace_back(field.name_string(), field.value());
    request.body = std::move(message.body());
    request.body_too_large = body_too_large;
    return request;
  }

  Task<> answer(Request request) {
    bool head_only = request.method == "HEAD";
    occupancy_.enter(Occupancy::Phase::Answering);
    auto response = co_await respond(handler_, std::move(request));
    // Without chunks, a body of unknown size ends with the connection.
    bool chunked = !response.body->size() && parser_.get().version() == 11;
    if (chunked) response.add_header("Transfer-Encoding", "chunked");
    if (!co_await send_head(response)) co_return;
    answered_ = head_only || !response.has_content() ||
                co_await send_body(*response.body, chunked, response.only_waits);
  }

  Task<bool> send_head(const Response& response) {
    auto head = fmt::format("HTTP/1.1 {} {}\r\n", response.status, reason_phrase(response.status));
    for (const auto& [name, value] : response.headers)
      head += fmt::format("{}: {}\r\n", name, value);
    co_return co_await send(head + (keep_alive_ ? "\r\n" : "Connection: close\r\n\r\n"));
  }

  Task<bool> send_body(Body& body, bool chunked, bool only_waits) {
    using enum Occupancy::Phase;
    for (bool ended = false; !ended;) {
      occupancy_.enter(only_waits ? Listening : Answering);
      auto piece = co_await body.next();
      if (!piece) {
        log::error("Could not read a response body: {}", piece.error());
        co_return false;
      }
      ended = piece->empty();
      if (chunked) piece = fmt::format("{:x}\r\n{}\r\n", piece->size(), *piece);
      if (!co_await send(*piece)) co_return false;
    }
    co_return true;
  }

  /// Keeps what the client sends meanwhile, which is its next request. A client that has only
  /// ended its sending side, as some do after a whole request, still waits for the answer.
  Task<> until_client_leaves() {
    while (co_await socket_.receive()) {
      if (socket_.received.size() > kMaxHeadBytes + kMaxBodyBytes) keep_alive_ = false;
      if (!keep_alive_) socket_.received.clear();
    }
    if (socket_.peer_has_ended()) co_await socket_.until_broken();
  }

  Task<bool> send(std::string_view bytes) {
    occupancy_.enter(Occupancy::Phase::Sending);
    return socket_.send(bytes, kClientPatience);
  }

  Socket& socket_;
  const Handler& handler_;
  Occupancy& occupancy_;
  beast::request_parser<beast::string_body> parser_;
  std::function<void(std::uint64_t, std::string_view, boost::system::error_code&)>
      check_chunk_line_ = std::bind_front(&Exchange::check_chunk_line, this);
  std::size_t head_fields_ = 0;
  std::size_t scanned_ = 0;  ///< Of the head, for folded lines.
  bool head_scanned_ = false;
  bool keep_alive_ = false;
  bool answered_ = false;
};

}  // namespace

Task<> serve_http1(Socket& socket, const Handler& handler, Occupancy& occupancy) {
  for (bool reusable = true; reusable; occupancy.enter(Occupancy::Phase::Idle)) {
    Exchange exchange(socket, handler, occupancy);
    reusable = co_await exchange.run();
  }
}

}  // namespace quovix::http
