/*
 * Writes a recorded body as a JSON string without holding it whole in memory. lossless_encoding
 * reads the body once to choose between text and base64, and write_json_string streams it in that
 * form. Both send the chunks through a Regrouper, whose rest must be handled after the last chunk.
 */
#include "archive/body_text.h"

#include "base/encoding.h"
#include "base/json.h"
#include "base/text.h"

namespace quovix {
namespace {

/// Recuts a stream so that no piece ends inside a character, or inside a base64 group.
class Regrouper {
 public:
  explicit Regrouper(BodyEncoding encoding) : encoding_(encoding) {}

  std::string take(std::string_view chunk) {
    std::string piece = std::move(rest_).append(chunk);
    const size_t end = whole_length(piece);
    rest_ = piece.substr(end);
    piece.resize(end);
    return piece;
  }

  const std::string& rest() const { return rest_; }

 private:
  size_t whole_length(std::string_view bytes) const {
    // Base64 turns 3 bytes into 4 characters, so 4 bytes give a piece of 3 and leave 1. Padding
    // can then appear only at the very end.
    if (encoding_ == BodyEncoding::Base64) return bytes.size() - bytes.size() % 3;
    // Cuts before a lead byte among the last three, even if its character is complete. Three are
    // enough, because a lead byte four back already has its longest possible tail.
    for (size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
      const bool starts_long_character = static_cast<uint8_t>(bytes[bytes.size() - back]) >= 0xC0;
      if (starts_long_character) return bytes.size() - back;
    }
    return bytes.size();
  }

  BodyEncoding encoding_;
  std::string rest_;
};

std::string encode(std::string_view piece, BodyEncoding encoding) {
  if (encoding == BodyEncoding::Base64) return base64_encode(piece);
  const auto quoted = json_quote(to_valid_utf8(piece));
  // Drops the quotes of each piece, since write_json_string puts one pair around them all.
  return quoted.substr(1, quoted.size() - 2);
}

}  // namespace

Result<BodyEncoding, BodyLoadError> lossless_encoding(const BodyRef& body) {
  Regrouper characters(BodyEncoding::Text);
  bool is_text = true;
  QUOVIX_TRY(body.verify(
      [&](std::string_view chunk) { is_text = is_text && is_valid_utf8(characters.take(chunk)); }));
  // A character cut off by the end of the body is still in the rest, and makes it base64.
  return is_text && is_valid_utf8(characters.rest()) ? BodyEncoding::Text : BodyEncoding::Base64;
}

Result<> write_json_string(const BodyRef& body, BodyEncoding encoding, const ByteSink& sink) {
  Regrouper pieces(encoding);
  QUOVIX_TRY(sink("\""));
  QUOVIX_TRY(body.stream(
      [&](std::string_view chunk) { return sink(encode(pieces.take(chunk), encoding)); }));
  return sink(encode(pieces.rest(), encoding) + '"');
}

}  // namespace quovix
