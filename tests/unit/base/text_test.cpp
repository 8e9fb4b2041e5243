/*
 * Pins down the text, number, time, Base64 and JSON helpers with small inputs at the edges of what
 * they accept: characters of several bytes, broken UTF-8, values out of range and malformed texts.
 */
#include "base/text.h"

#include <gmock/gmock.h>

#include "base/encoding.h"
#include "base/json.h"
#include "base/number.h"
#include "base/time.h"

namespace quovix {
namespace {

using testing::ElementsAre;

TEST(Text, WorksOnCharactersNotBytes) {
  EXPECT_EQ(trim("\u00a0 é\u2003\n"), "é");
  EXPECT_EQ(take_chars("añb", 2), "añ");
  EXPECT_EQ(to_lower("ÉA"), "éa");
  // Three bad bytes give two replacement characters: \xff stands alone, while \xe2\x82 is the
  // cut-off start of one character.
  EXPECT_EQ(to_valid_utf8("a\xff\xe2\x82"), "a\ufffd\ufffd");
  EXPECT_THAT(split_white_space(" a\u3000bé  c"), ElementsAre("a", "bé", "c"));
  EXPECT_THAT(split_lines("a\r\n\nb\n"), ElementsAre("a", "", "b"));
}

TEST(Text, SaysWhereUtf8GoesWrong) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"aé", ""},
      {"a\xff"
       "b",
       "invalid utf-8 sequence of 1 bytes from index 1"},
      {"ab\xe2\x82x", "invalid utf-8 sequence of 2 bytes from index 2"},
      {"\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"é\xe2\x82", "incomplete utf-8 byte sequence from index 2"},
  };
  // An empty message stands for valid text. Indexes count bytes: "é" takes two, so the cut
  // sequence after it starts at 2.
  for (const auto& [bytes, error] : cases) {
    EXPECT_EQ(utf8_error(bytes).value_or(""), error) << bytes;
    EXPECT_EQ(is_valid_utf8(bytes), error.empty()) << bytes;
  }
}

TEST(Number, ReadsWholeTextsOnly) {
  EXPECT_EQ(parse_integer<uint8_t>("+255"), 255);
  for (auto text : {"", "256", "-1", "1 ", "+-1", "0x1"})
    EXPECT_FALSE(parse_integer<uint8_t>(text)) << text;
  // A double too large becomes infinity, whereas an integer out of range is refused.
  EXPECT_EQ(parse_double("1e999"), INFINITY);
  EXPECT_FALSE(parse_double("1.5s"));
  EXPECT_EQ(format_number(1e21), "1000000000000000000000");
}

TEST(Time, SaturatesAndRoundTrips) {
  EXPECT_EQ(saturating_add(duration_from_seconds(1e300), Duration::max()), kForever);
  EXPECT_EQ(duration_from_seconds(NAN), 0s);
  auto time = parse_http_date("Sunday, 06-Nov-94 08:49:37 GMT").value();
  EXPECT_EQ(format_http_date(time), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(format_rfc3339(time + 5ms, 3), "1994-11-06T08:49:37.005Z");
}

TEST(Time, ArchiveStampsCutTheFractionAndUseUtc) {
  const SystemTime new_year{std::chrono::sys_days{std::chrono::year{2027} / 1 / 1}};
  EXPECT_EQ(system_time_to_warc_date(new_year), "2027-01-01T00:00:00.000000Z");
  EXPECT_EQ(system_time_to_cdx_timestamp(new_year), "20270101000000");
  // Rounding to microseconds would carry this into 2027, so the fraction has to be cut.
  const auto late = new_year - 400ns;
  EXPECT_EQ(system_time_to_warc_date(late), "2026-12-31T23:59:59.999999Z");
  EXPECT_EQ(system_time_to_cdx_timestamp(late), "20261231235959");
}

// The limit counts characters: the first 4 of "été fini" are "été ", trimmed to "été". A dot ends
// the sentence even inside a number.
TEST(Text, FirstSentenceCountsCharacters) {
  for (auto [text, max, sentence] :
       std::initializer_list<std::tuple<std::string_view, size_t, std::optional<std::string>>>{
           {"Click the login button. Then wait.", 100, "Click the login button"},
           {"Scroll down to the footer", 6, "Scroll"},
           {"Wait 2.5 seconds", 100, "Wait 2"},
           {"\u00e9t\u00e9 fini! Oui", 4, "\u00e9t\u00e9"},
           {". Then", 100, std::nullopt},
           {"   ", 100, std::nullopt},
           {"Go", 0, std::nullopt}})
    EXPECT_EQ(first_sentence(text, max), sentence) << text;
}

TEST(Base64, RoundTripsAndRefusesMalformedText) {
  for (auto [bytes, text] :
       {std::pair{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"fo\xff", "Zm//"}}) {
    EXPECT_EQ(base64_encode(bytes), text);
    EXPECT_EQ(base64_decode(text), bytes);
  }
  for (auto text : {"Zg", "Z===", "Z g=", "Zg==Zg==", "===="})
    EXPECT_FALSE(base64_decode(text)) << text;
}

TEST(Json, KeepsOrderAndWithstandsHostileInput) {
  // A repeated key keeps its first place but takes its last value.
  EXPECT_EQ(dump_json(parse_json(R"({"b":[1,{"x":[]}],"a":1,"a":2.5})").value()),
            R"({"b":[1,{"x":[]}],"a":2.5})");
  // Nesting this deep has to be refused before it exhausts the stack.
  EXPECT_FALSE(parse_json(std::string(100000, '[') + std::string(100000, ']')));
  // The error must not quote the input, which may hold a secret.
  EXPECT_THAT(parse_json(R"({"key":"s3cret)").error(), testing::Not(testing::HasSubstr("s3cret")));

  std::string wide = "{";
  // Looking for duplicates by a scan of the earlier keys would take about 20 billion comparisons
  // here.
  for (int i = 0; i < 200000; ++i) wide += fmt::format("\"{}\":0,", i);
  auto object = parse_json(wide + "\"0\":1}").value();
  EXPECT_EQ(object.size(), 200000U);
  EXPECT_EQ(as_integer(member(object, "0")), 1);
}

}  // namespace
}  // namespace quovix
