#include <gmock/gmock.h>

#include "engine/running_engine.h"

namespace quovix::engine {
namespace {

using PageTest = RunningEngine;
using Bgra = std::array<uint8_t, 4>;

Bgra pixel(const Frame& frame, uint32_t x, uint32_t y) {
  Bgra value{};
  std::copy_n(frame.row(y) + x * Frame::kBytesPerPixel, value.size(), value.begin());
  return value;
}

TEST_F(PageTest, SharesNoCookieOrStorage) {
  start({.keep_spare_page = true});
  run_task([&] -> Task<> {
    const std::string read = "document.cookie + '/' + localStorage.length";
    auto first = co_await open();
    co_await load(*first, server_.url("/"));
    EXPECT_EQ(co_await evaluate(*first, "document.cookie = 'a=1'; localStorage.a = 1;" + read),
              Json("a=1/1"));
    auto second = co_await open();
    co_await load(*second, server_.url("/"));
    EXPECT_EQ(co_await evaluate(*second, read), Json("/0"));
  });
}

// Pages asked for at once, faster than the engine makes one ahead, are still each a page of their
// own; so is the one that a later burst takes from the page made ready meanwhile.
TEST_F(PageTest, PagesOpenedTogetherShareNothing) {
  start({.keep_spare_page = true});
  run_task([&] -> Task<> {
    const std::string count = "localStorage.n = (+localStorage.n || 0) + 1";
    for (int burst = 0; burst < 3; ++burst) {
      auto [first, second] = co_await both(both(open(), open()), both(open(), open()));
      for (auto* page : {&first.first, &first.second, &second.first, &second.second}) {
        co_await load(**page, server_.url("/"));
        EXPECT_EQ(co_await evaluate(**page, count), Json(1)) << "burst " << burst;
      }
    }
  });
}

TEST_F(PageTest, ReadsHugeMessagesAndLoneSurrogates) {
  run_task([&] -> Task<> {
    auto page = co_await open();
    const auto huge = co_await evaluate(*page, "'x'.repeat(100e6)");
    EXPECT_EQ(huge.value().get_ref<const std::string&>().size(), 100'000'000U);
    EXPECT_EQ(co_await evaluate(*page, R"('a\ud800 \udc00\ud83d\ude00 \\ud800')"),
              Json("a\uFFFD \uFFFD\U0001F600 \\ud800"));
  });
}

/// Builds the value that it hears.
class Rebuilt final : public JsonEvents {
 public:
  Json value;

  void begin_object() override { open(Json::object()); }
  void begin_array() override { open(Json::array()); }
  void key(std::string_view name) override { key_ = name; }
  void end_object() override { open_.pop_back(); }
  void end_array() override { open_.pop_back(); }
  void scalar(const JsonScalar& scalar) override {
    place(std::visit([](const auto& part) { return Json(part); }, scalar));
  }

 private:
  Json& place(Json part) {
    if (open_.empty()) return value = std::move(part);
    Json& holder = *open_.back();
    if (holder.is_array()) return holder.emplace_back(std::move(part));
    return holder[key_] = std::move(part);
  }
  void open(Json part) { open_.push_back(&place(std::move(part))); }

  std::vector<Json*> open_;
  std::string key_;
};

TEST_F(PageTest, StreamsAResultThatIsNeverHeldWhole) {
  run_task([&] -> Task<> {
    auto page = co_await open();
    // Escapes that the pieces of the message split somewhere, whole pairs and halves alike.
    const std::string expression = R"(({
      pairs: '\ud83d\ude00'.repeat(2e5), halves: 'a\ud800'.repeat(2e5), list: [1, 2.5, true, null]}))";
    auto rebuilt = std::make_shared<Rebuilt>();
    const Json params{{"expression", expression}, {"returnByValue", true}};
    EXPECT_EQ(co_await page->call_streamed("Runtime.evaluate", params, rebuilt, 30s),
              Json::object());
    const Json& value = rebuilt->value["result"]["value"];
    std::string pairs, halves;
    for (int i = 0; i < 200'000; ++i) pairs += "\U0001F600", halves += "a\uFFFD";
    EXPECT_TRUE(value["pairs"] == Json(pairs));
    EXPECT_TRUE(value["halves"] == Json(halves));
    EXPECT_EQ(value["list"], Json::parse("[1, 2.5, true, null]"));

    const auto refused = co_await page->call_streamed("No.such", Json::object(), rebuilt, 30s);
    EXPECT_THAT(refused.error().detail, testing::HasSubstr("wasn't found"));
  });
}

TEST_F(PageTest, ReportsRefusedAndUnansweredCalls) {
  run_task([&] -> Task<> {
    auto page = co_await open();
    EXPECT_EQ(to_string((co_await page->call("No.such", {}, kPatience)).error()),
              "DevTools method call failed: 'No.such' wasn't found");
    EXPECT_EQ(to_string((co_await evaluate(*page, "new Promise(() => {})", 20ms)).error()),
              "DevTools method call timed out after 20 ms");
    EXPECT_EQ(co_await evaluate(*page, "`${alert(1)} ${confirm(2)} ${prompt(3)}`"),
              Json("undefined false null"));
  });
}

TEST_F(PageTest, FramesHaveTheDeviceSize) {
  server_.page("/", R"(<body style="margin:0;background:#00f" onclick="at=event.clientX">
      <div style="width:100px;height:100px;background:#f00">)");
  const auto expect_picture = [](const Frame& frame) {
    ASSERT_EQ(std::pair(frame.width, frame.height), std::pair(1081U, 2341U));
    EXPECT_EQ(pixel(frame, 273, 273), (Bgra{0, 0, 255, 255}));
    EXPECT_EQ(pixel(frame, 277, 277), (Bgra{255, 0, 0, 255}));
    EXPECT_EQ(pixel(frame, 1080, 2340), (Bgra{255, 0, 0, 255}));
  };
  run_task([&] -> Task<> {
    auto page = co_await open({}, {.viewport = {393, 851, 2.75}});
    co_await load(*page, server_.url("/"));
    EXPECT_EQ(co_await evaluate(*page, "`${innerWidth} ${outerWidth} ${screen.width}`"),
              Json("393 393 393"));
    expect_picture((co_await page->capture_frame(kPatience)).value());

    const auto cast = (co_await page->start_screencast(kPatience)).value();
    while (cast->frames_received() == 0) co_await sleep_for(10ms);
    expect_picture(cast->latest()->decode().value());
    expect_picture((co_await page->capture_frame(kPatience)).value());

    for (const char* type : {"mousePressed", "mouseReleased"}) {
      const Json click = {
          {"type", type}, {"x", 80}, {"y", 80}, {"button", "left"}, {"clickCount", 1}};
      EXPECT_TRUE(co_await page->call("Input.dispatchMouseEvent", click, kPatience));
    }
    EXPECT_EQ(co_await evaluate(*page, "at"), Json(80));
  });
}

// Each screenshot is drawn for it, so one taken right after a change shows the change.
TEST_F(PageTest, ScreenshotsShowTheLatestChange) {
  server_.page("/", R"(<body style="margin:0;background:#000">)");
  run_task([&] -> Task<> {
    auto page = co_await open({}, {.viewport = {64, 48, 1}});
    co_await load(*page, server_.url("/"));
    const std::pair<const char*, Bgra> colours[] = {
        {"#f00", {0, 0, 255, 255}}, {"#0f0", {0, 255, 0, 255}}, {"#00f", {255, 0, 0, 255}}};
    for (int round = 0; round < 2; ++round) {
      for (const auto& [css, bgra] : colours) {
        co_await evaluate(*page, fmt::format("document.body.style.background = '{}'", css));
        const auto frame = (co_await page->capture_frame(kPatience)).value();
        EXPECT_EQ(pixel(frame, 32, 24), bgra) << css;
      }
    }
  });
}

TEST_F(PageTest, ReadsAStream) {
  run_task([&] -> Task<> {
    auto page = co_await open();
    const auto printed =
        co_await page->call("Page.printToPDF", {{"transferMode", "ReturnAsStream"}}, kPatience);
    std::string pdf;
    const auto keep = [&](std::string_view piece) { return pdf += piece, Result<>(); };
    EXPECT_TRUE(co_await page->read_stream(string_member(*printed, "stream"), keep, kPatience));
    EXPECT_TRUE(pdf.starts_with("%PDF") && trim(pdf).ends_with("%%EOF"));
  });
}

}  // namespace
}  // namespace quovix::engine
