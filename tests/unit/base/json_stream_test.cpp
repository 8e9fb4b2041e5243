#include "base/json_stream.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/format.h"

namespace quovix {
namespace {

/// Keeps the scalars that it hears.
class Scalars final : public JsonEvents {
 public:
  void begin_object() override {}
  void key(std::string_view) override {}
  void end_object() override {}
  void begin_array() override {}
  void end_array() override {}
  void scalar(const JsonScalar& value) override { heard.push_back(value); }

  std::vector<JsonScalar> heard;
};

TEST(JsonStream, ReadsEachKindOfNumber) {
  Scalars scalars;
  JsonStream stream(scalars, 8);
  ASSERT_TRUE(stream.feed("[0, -12, 9223372036854775807, 10000000000000000000, -2.5e3, 1e-2"));
  ASSERT_TRUE(stream.feed("]"));
  ASSERT_TRUE(stream.finish());
  const std::vector<JsonScalar> expected = {int64_t{0}, int64_t{-12}, INT64_MAX,
                                            1e19,       -2500.0,      0.01};
  EXPECT_EQ(scalars.heard, expected);
}

TEST(JsonStream, SaysWhichNumberItCannotRead) {
  Scalars scalars;
  JsonStream stream(scalars, 8);
  EXPECT_EQ(stream.feed("[1, 1e999]"), fail("JSON number 1e999 is out of range"));
  JsonStream deep(scalars, 2);
  EXPECT_EQ(deep.feed("[[[1]]]"), fail("JSON nested deeper than 2 levels"));
}

/// Writes down what it hears, with the parts of a string joined, and how many parts came.
class Heard final : public JsonEvents {
 public:
  explicit Heard(bool in_parts) : in_parts_(in_parts) {}

  std::string text;
  size_t parts = 0;
  size_t largest_part = 0;

  void begin_object() override { text += '{'; }
  void key(std::string_view name) override { text += fmt::format("k{}:{} ", name.size(), name); }
  void end_object() override { text += '}'; }
  void begin_array() override { text += '['; }
  void end_array() override { text += ']'; }
  void scalar(const JsonScalar& value) override {
    if (const auto* string = std::get_if<std::string_view>(&value)) {
      text += fmt::format("s:{}{} ", std::exchange(joined_, {}), *string);
    } else {
      text += value.index() == 0 ? "null " : "v ";
    }
  }
  void number(std::string_view written, const JsonScalar&) override {
    text += fmt::format("n:{} ", written);
  }
  bool wants_parts() override { return in_parts_; }
  void string_part(std::string_view part) override {
    joined_ += part;
    ++parts;
    largest_part = std::max(largest_part, part.size());
  }

 private:
  bool in_parts_;
  std::string joined_;
};

/// Reads `text` in pieces of `piece` bytes.
Result<void> read(std::string_view text, size_t piece, JsonEvents& events) {
  JsonStream stream(events, 8);
  for (size_t at = 0; at < text.size(); at += piece)
    QUOVIX_TRY(stream.feed(text.substr(at, piece)));
  return stream.finish();
}

// However a document is cut, and whether its strings are heard in parts or not, it reads as it
// does whole, the escapes that a cut splits included.
TEST(JsonStream, ReadsTheSameHoweverCut) {
  const std::array<std::string_view, 5> documents{
      R"({"a":"plain","b\"\\":["\u00e9\ud83d\ude00\n\t\/\b\f\r","\\u0041\"",true,null]})",
      R"(["\ud800x","\ud800\u0041","\udc00","\ud800\ud800\udc00","\u0000","\ud800"])",
      R"({"long key that a cut splits \u00e9":{"":"","x":-1.5e3,"y":10000000000000000000}})",
      "[\"caf\xC3\xA9 \xFF raw\", \"\"]",
      R"("a lone string \" with \\ escapes and half a pair \ud800")",
  };
  for (auto document : documents) {
    Heard whole(false);
    ASSERT_TRUE(read(document, document.size(), whole)) << document;
    for (size_t piece = 1; piece <= 13; ++piece) {
      for (bool in_parts : {false, true}) {
        Heard cut(in_parts);
        EXPECT_TRUE(read(document, piece, cut));
        EXPECT_EQ(cut.text, whole.text) << document << " in pieces of " << piece;
      }
    }
  }
}

// Half a surrogate pair, in a key or a value, is read as U+FFFD however the document is cut;
// a whole pair, and an escaped backslash before a 'u', are read as they are.
TEST(JsonStream, ReadsHalfASurrogatePairAsAReplacementCharacter) {
  constexpr std::string_view document =
      R"({"\ud800k":["\ud800x","\ud800\u0041","\udc00","\ud800\ud800\udc00","\ud83d\ude00",)"
      R"("\\ud800","\ud800"]})";
  const std::string expected =
      "{k4:\xEF\xBF\xBDk [s:\xEF\xBF\xBDx s:\xEF\xBF\xBD"
      "A s:\xEF\xBF\xBD "
      "s:\xEF\xBF\xBD\xF0\x90\x80\x80 s:\xF0\x9F\x98\x80 s:\\ud800 s:\xEF\xBF\xBD ]}";
  for (size_t piece = 1; piece <= document.size(); ++piece) {
    for (bool in_parts : {false, true}) {
      Heard heard(in_parts);
      EXPECT_TRUE(read(document, piece, heard));
      EXPECT_EQ(heard.text, expected) << "in pieces of " << piece;
    }
  }
}

// A long string value comes in parts no larger than the pieces; a key, or a value not wanted in
// parts, still comes whole.
TEST(JsonStream, HandsOnALongStringInParts) {
  const std::string long_text(size_t{1} << 20, 'x');
  const std::string document = R"({")" + long_text + R"(":[")" + long_text + R"("]})";
  const size_t piece = size_t{64} << 10;
  for (bool in_parts : {false, true}) {
    Heard heard(in_parts);
    ASSERT_TRUE(read(document, piece, heard));
    EXPECT_EQ(heard.text,
              fmt::format("{{k{}:{} [s:{} ]}}", long_text.size(), long_text, long_text));
    if (in_parts) {
      EXPECT_GE(heard.parts, long_text.size() / piece - 1);
      EXPECT_LE(heard.largest_part, piece);
    } else {
      EXPECT_EQ(heard.parts, 0U);
    }
  }
}

// Outside the document and beyond the levels kept, a place is in no array and has no key.
TEST(JsonPlace, KnowsOnlyTheLevelsThatItKeeps) {
  JsonPlace<2> place;
  const auto levels = [&] {
    std::string seen;
    for (size_t level = 0; level <= 3; ++level) {
      seen += fmt::format("{}{} ", place.in_array(level) ? "[" : "", place.key_at(level));
    }
    return seen;
  };
  EXPECT_EQ(levels(), "    ");
  place.begin(false);
  place.key("a");
  place.begin(true);
  place.begin(false);
  place.key("c");
  EXPECT_EQ(place.depth(), 3U);
  EXPECT_EQ(levels(), " a [  ");
}

TEST(JsonStream, RefusesWhatIsNotAStringHoweverCut) {
  for (std::string_view document :
       {R"(["a\x"])", R"(["a\u12g4"])", "[\"a\x01\"]", R"(["a\ud800\u12g4"])", R"(["unended)",
        R"("whole" "unended)", R"("a\\""unended)"}) {
    for (size_t piece : {1, 2, 3, 100}) {
      for (bool in_parts : {false, true}) {
        Heard heard(in_parts);
        EXPECT_FALSE(read(document, piece, heard)) << document << " in pieces of " << piece;
      }
    }
  }
}

}  // namespace
}  // namespace quovix
