/*
 * Checks the small value types that a request is built from: how text becomes a value, and how the
 * value is written back in one canonical form. Most tests are tables of inputs beside the expected
 * text, enum or refusal. The capture region and device tests look instead at derived selectors,
 * cropped pixels and the device catalogue.
 */
#include <gmock/gmock.h>

#include <numeric>

#include "base/json.h"
#include "request/capture_region.h"
#include "request/device.h"
#include "request/geo_uri.h"
#include "request/load_wait_boundary.h"
#include "request/output_instructions.h"
#include "request/selection_id.h"

namespace quovix {
namespace {

using testing::HasSubstr;

// Renders success and failure alike as text, so one table can hold both accepted and refused
// inputs.
template <class T>
std::string text_or_error(const T& result) {
  return result ? fmt::format("{}", *result) : fmt::format("{}", result.error());
}

TEST(OutputType, IsGuessedFromAFileName) {
  using enum OutputType;
  // Letter case is ignored and compound endings go before simple ones: tree.axtree.txt is an
  // AXTree, but notes.final.txt is plain Txt. The bare axtree.txt is Txt too, because its first
  // part is the stem and not an ending. In a.png.pdf the last ending decides.
  const std::pair<const char*, OutputType> cases[] = {{"shot.PNG", PNG},
                                                      {"Shot.JpEg", JPG},
                                                      {"page.MHT", MHTML},
                                                      {"a.jxl", JPEGXL},
                                                      {"tree.axtree.txt", AXTree},
                                                      {"answer.llm.txt", LlmText},
                                                      {"notes.final.txt", Txt},
                                                      {"axtree.txt", Txt},
                                                      {"run.trace.json.gz", Trace},
                                                      {"p.mem.pprof", PprofMemory},
                                                      {"A.HAR.GZ", Har},
                                                      {"a.png.pdf", PDF}};
  for (const auto& [name, type] : cases) EXPECT_EQ(guess_output_type(name), type) << name;
  // An ending needs a stem before it, so .png gives nothing, and in dir.png/file the directory
  // does not count. The endings .json and .pprof are too general alone and need a part such as
  // .trace or .mem.
  for (const auto* name : {"data.json", "p.pprof", "a.tar.gz", "a.gz.gz", ".png", "png.", "-",
                           "dir.png/file", "x.jpegxl", "x.bin", "x.htm", ""})
    EXPECT_EQ(guess_output_type(name), std::nullopt) << name;
}

TEST(NamedEnum, AliasesDependOnTheDialect) {
  // The same word can be valid in one dialect and unknown in the other. Case matters in both names
  // and aliases, unlike in file names.
  EXPECT_EQ(parse_enum<OutputType>("jpeg", Dialect::Api), OutputType::JPG);
  EXPECT_EQ(parse_enum<OutputType>("jpeg", Dialect::CommandLine), std::nullopt);
  EXPECT_EQ(parse_enum<OutputType>("PNG", Dialect::Api), std::nullopt);
  EXPECT_EQ(parse_enum<OutputType>("", Dialect::Api), std::nullopt);
  EXPECT_EQ(parse_enum<MarkdownFormat>("github", Dialect::CommandLine), MarkdownFormat::Gfm);
  EXPECT_EQ(parse_enum<MarkdownFormat>("commonmark", Dialect::CommandLine), std::nullopt);
  EXPECT_THAT(enum_spec(BmpPixelFormat{}).names_and_aliases(),
              testing::ElementsAre("bgr24", "rgb565le", "gray", "gray8"));
}

TEST(AxtreeSidecar, FormatFollowsTheExtension) {
  for (const auto* name : {"out/tree.txt", "page.axtree.TEXT"})
    EXPECT_EQ(AxtreeSidecar::from_path(name).format, AxtreeSidecarFormat::Text) << name;
  // In out/.txt the dot begins the name, so there is no extension and the Json default applies.
  for (const auto* name : {"tree.json", "tree", "out/.txt"})
    EXPECT_EQ(AxtreeSidecar::from_path(name).format, AxtreeSidecarFormat::Json) << name;
}

TEST(LoadWaitBoundary, ParsesToItsCanonicalTextOrARefusal) {
  // Each right-hand side is either the canonical text of the parsed value or the whole error
  // message. Several spellings fall together: -1, ready and networkidle0:0 all become immediate.
  // Text after js: or css: is kept as it is, including further colons and blanks.
  const std::pair<const char*, const char*> cases[] = {
      {"2.50", "2.5"},
      {"3e0", "3"},
      {"-1", "immediate"},
      {"ready", "immediate"},
      {"load", "load"},
      {"networkidle0", "networkidle0"},
      {"networkidle2x:2", "networkidle2:2"},
      {"networkidle0:0", "immediate"},
      {"js: a:b", "js: a:b"},
      {"css:a > b", "css:a > b"},
      {"networkidle0x", "Unknown networkidle0 value"},
      {"networkidle2:", "Invalid wait time value for networkidle2"},
      {"networkidle0:inf", "Invalid wait time value for networkidle0"},
      {"js:", "JavaScript event name cannot be empty"},
      {"css:", "CSS selector cannot be empty"},
      {" 2", "Could not parse load wait boundary:  2"},
      {"nan", "Could not parse load wait boundary: nan"},
      {"Load", "Could not parse load wait boundary: Load"}};
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(text_or_error(LoadWaitBoundary::parse(text)), expected);
  // Only the start is compared, as the rest is the selector parser's own explanation.
  EXPECT_THAT(LoadWaitBoundary::parse("css:a[").error(), HasSubstr("Invalid CSS selector 'a[': "));
}

TEST(GeoUri, ParsesToItsCanonicalTextOrARefusal) {
  // The default reference system and unknown parameters are accepted but dropped from the
  // canonical text, while altitude and uncertainty are kept. Numbers are shortened, so 1.0 becomes
  // 1.
  const std::pair<const char*, const char*> cases[] = {
      {"geo:40.9616, -76.6177;u=10", "geo:40.9616,-76.6177;u=10"},
      {"GEO:1.0,2,3;crs=WGS84;other=x", "geo:1,2,3"},
      {"37.78,-122.39", "Invalid geo URI '37.78,-122.39': Missing geo URI scheme"},
      {"geo:", "Missing coordinates"},
      {"geo:,1", "Missing latitude"},
      {"geo:1", "Missing longitude"},
      {"geo:nan,0", "Invalid coordinate in"},
      {"geo:1,2,3,4", "Invalid coordinate in"},
      {"geo:91,0", "Latitude coordinate is out of range"},
      {"geo:0,-181", "Longitude coordinate is out of range"},
      {"geo:0,0;crs=moon", "Invalid coordinate reference system"},
      {"geo:0,0;u=x", "Invalid distance"},
      {"geo:0,0;u=0", "Uncertainty distance not positive"}};
  // A substring match lets the table name just the telling part of an error.
  for (const auto& [text, expected] : cases)
    EXPECT_THAT(text_or_error(GeoUri::parse(text)), HasSubstr(expected));
}

TEST(CaptureRegion, TakesTheSelectorOfTheOutputsKind) {
  // A selector with content keeps its leading blank. One made only of blanks counts as absent, as
  // the PNG case below shows.
  EXPECT_EQ(derive_capture_region(OutputType::GIF, " i", "v").selector, " i");
  EXPECT_EQ(derive_capture_region(OutputType::Warc, "i", "v").selector, "i");
  EXPECT_EQ(derive_capture_region(OutputType::MP4, "i", "v").selector, "v");
  // A PDF takes neither selector, even when both are given.
  EXPECT_EQ(derive_capture_region(OutputType::PDF, "i", "v").selector, std::nullopt);
  EXPECT_EQ(derive_capture_region(OutputType::PNG, "  ", "v").selector, std::nullopt);
}

TEST(CaptureRegion, CropClipsOnlyAtTheBottom) {
  Frame frame(3, 3);
  // Every byte now equals its own offset, so the expected values below can be worked out by hand.
  std::iota(frame.pixels.begin(), frame.pixels.end(), 0);
  // A row is 3 pixels of 4 bytes, so pixel (2, 1) starts at 1 * 12 + 2 * 4 = 20 and the one below
  // it at 32. The height of 9 is cut to the two rows that remain.
  EXPECT_THAT(crop_bgra(frame, {2, 1, 1, 9}).pixels,
              testing::ElementsAre(20, 21, 22, 23, 32, 33, 34, 35));
  // In turn: too wide for the right edge, starting below the last row, and without height. In the
  // last one x + width wraps around to 1 in 32 bits, so a plain sum would wrongly pass the width
  // check.
  for (const CaptureRect rect :
       {CaptureRect{2, 0, 2, 1}, {0, 3, 1, 1}, {0, 0, 1, 0}, {~0U, 0, 2, 1}})
    EXPECT_TRUE(crop_bgra(frame, rect).pixels.empty());
}

TEST(Device, LookupIsExact) {
  EXPECT_EQ(get_device("iPhone15").value()->width, 393U);
  for (const auto* id : {"iphone15", "iPhone 15", ""}) EXPECT_FALSE(get_device(id)) << id;
}

TEST(Device, JsonCatalogueKeepsNullsAndFractions) {
  const auto text = format_device_list_json();
  const auto list = parse_json(text).value();
  ASSERT_EQ(list.size(), 88U);
  EXPECT_EQ(list.front()["id"], "Default");
  // Null and 0 are different answers here, and the catalogue must keep them apart.
  EXPECT_TRUE(list.front().at("device_memory").is_null());
  EXPECT_EQ(list.back()["id"], "iPhoneSE3");
  EXPECT_EQ(list.back()["device_memory"], 0);
  // This looks at the raw text because the fraction in 3.0 is a matter of spelling, not of value.
  EXPECT_THAT(text, HasSubstr("\n    \"device_scale_factor\": 3.0,\n"));
}

TEST(SelectionId, ReadsTheModelsSpellingsOfElementsAndForms) {
  // An empty right-hand side stands for a refusal. Brackets, outer blanks and a label after a
  // colon are stripped, and a missing @ is added. Leading zeros stay, so e07 becomes @e07. The
  // last entry uses a full-width digit, which is not accepted.
  for (auto [text, element] :
       std::initializer_list<std::pair<const char*, const char*>>{{"e7", "@e7"},
                                                                  {" [@e7: Sign in] ", "@e7"},
                                                                  {"e07", "@e07"},
                                                                  {"e7:", "@e7"},
                                                                  {"", ""},
                                                                  {"[]", ""},
                                                                  {"E7", ""},
                                                                  {"@@e7", ""},
                                                                  {"@[e7]", ""},
                                                                  {":e7", ""},
                                                                  {"e", ""},
                                                                  {"e7a", ""},
                                                                  {"e\uff17", ""}}) {
    const auto id = AxElementId::parse(text);
    EXPECT_EQ(id ? to_string(*id) : "", element) << text;
  }
  EXPECT_EQ(AxElementId::parse("@e12"), AxElementId::parse("e12"));
  // A form id drops its label and is written in upper case, whatever case it was read in.
  EXPECT_EQ(to_string(FormId::parse("[form7: login]").value()), "[FORM7]");
  EXPECT_FALSE(FormId::parse("FORM"));
  EXPECT_EQ(CredentialKey("API_Key"), CredentialKey("api_key"));
}

}  // namespace
}  // namespace quovix
