#include "base/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "base/format.h"

namespace quovix {
namespace {

/// The value with the type of each of its parts, which equality alone does not tell apart.
std::string typed(const Json& value) {
  std::string text = fmt::format("{}", static_cast<int>(value.type()));
  if (value.is_structured()) {
    text += '(';
    for (const auto& part : value) text += typed(part) + ' ';
    text += ')';
  }
  return text + dump_json(value);
}

Result<Json> streamed(std::string_view text, size_t piece) {
  JsonBuilder builder(kMaxJsonDepth);
  JsonStream stream(builder, kMaxJsonDepth);
  for (size_t at = 0; at < text.size(); at += piece)
    QUOVIX_TRY(stream.feed(text.substr(at, piece)));
  QUOVIX_TRY(stream.finish());
  return builder.take();
}

// What a stream builds is what the parser makes of the same text, down to the type of each
// number, and what the parser refuses it refuses too.
TEST(JsonBuilder, BuildsWhatTheParserMakes) {
  const std::string many_keys = [] {
    std::string object = "{";
    for (int i = 0; i < 40; ++i) object += fmt::format(R"("k{}":{},)", i % 35, i);
    return object + R"("last":[]})";
  }();
  const std::string deep =
      std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
  const std::array<std::string_view, 17> texts{
      R"([0, -0, 5, -5, 9223372036854775807, 9223372036854775808, 18446744073709551615])",
      R"([18446744073709551616, -9223372036854775808, -9223372036854775809, 1.5, 1e2, 1E-2])",
      R"([5e-324, 1.7976931348623157e308, -0.0, 100000000000000000000000])",
      R"({"a":1,"b":{"c":[true,false,null]},"a":3})",
      many_keys,
      R"(["\u00e9\ud83d\ude00\n\"\\\/", "caf)"
      "\xC3\xA9"
      R"(", "\u0000"])",
      R"({"\u00e9": "key", "": ""})",
      "[\"\xFF\"]",
      "[\"\xC0\x80\"]",
      "[\"\xED\xA0\x80\"]",
      "{\"\xF4\x90\x80\x80\":1}",
      R"([1,])",
      R"([01])",
      R"({"a":1)",
      R"([1e400])",
      "",
      deep,
  };
  for (auto text : texts) {
    const auto parsed = parse_json(text);
    for (size_t piece : {size_t{3}, text.size() + 1}) {
      const auto built = streamed(text, piece);
      ASSERT_EQ(built.has_value(), parsed.has_value()) << text;
      if (parsed) EXPECT_EQ(typed(*built), typed(*parsed)) << text;
    }
  }
}

TEST(JsonBuilder, HearsADocumentBackAsItsText) {
  const auto value = parse_json(R"({"a":[1,-2,2.5,"x\u00e9",null,true],"b":{},"c":[]})");
  ASSERT_TRUE(value);
  JsonBuilder builder;
  emit_json(*value, builder);
  EXPECT_EQ(typed(builder.take().value()), typed(*value));
}

// A placeholder is written as its text would be in its place, broken UTF-8 included, wherever
// the pieces in which a long text is escaped end.
TEST(JsonDump, WritesTextsInPlaceOfTheirPlaceholders) {
  constexpr size_t kPiece = size_t{64} * 1024;  // As the writer escapes a long text.
  const std::string filled(kPiece - 1, 'a');
  constexpr std::string_view kBytes =
      "a \"\\\n\x01\x7F\x80\xBF\xC2\xC3\xA9\xE2\x82\xAC\xED\xA0\xF0\x9F\x98\xF4\x90\xFF";
  std::string noise(5 * kPiece, ' ');
  std::mt19937 random(7);
  for (char& byte : noise) byte = kBytes[random() % kBytes.size()];
  noise[kPiece] = '\0';
  const std::string texts[] = {
      "",
      "plain",
      "\"quoted\" \\ and\ttabbed\r\n\x1F",
      "caf\xC3\xA9 \xF0\x9F\x98\x80",
      "\xFF lone \x80 \xC3 cut \xE2\x82",
      "\xED\xA0\x80 \xC0\x80 \xF4\x90\x80\x80",
      "ends cut \xF0\x9F\x98",
      filled + "\xE2\x82\xAC after a piece",
      filled + "\xF0\x9F\x98\x80 after a piece",
      filled + "\xE2\x82" + "b",
      filled + "\xF0\x9F\x98",
      noise,
      std::string(2 * kPiece, '\x80'),
  };
  const auto body = [](Json content) {
    const Json message{{"content", std::move(content)}, {"role", "user"}};
    return Json{{"messages", {message, Json::object(), Json::array()}},
                {"model", "m\xC3"},
                {"temperature", 0.7},
                {"stream", false},
                {"stop", nullptr}};
  };
  for (const std::string& text : texts) {
    const std::string_view views[] = {"other", text};
    const std::string written = dump_json(body(text_placeholder(1)), views);
    const std::string expected = dump_json(body(text));
    const auto differing = std::ranges::mismatch(written, expected).in1 - written.begin();
    EXPECT_TRUE(written == expected) << "from byte " << differing << " for a text that starts "
                                     << json_quote(text.substr(0, 40));
  }
  // A body that would go out with something other than its text in place.
  const std::string_view one[] = {"text"};
  EXPECT_THROW(dump_json(body(text_placeholder(1)), one), std::logic_error);
  EXPECT_THROW(dump_json(body(Json::binary({1, 2})), one), std::logic_error);
}

}  // namespace
}  // namespace quovix
