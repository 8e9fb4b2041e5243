/*
 * Covers a session table with a fixed capacity and an idle lifetime, and the shaping of output
 * into tool results. Time is passed to the table as an argument, so the tests move it forward
 * without sleeping. A session's fate depends on who else holds it and on whether a stream listens
 * to it.
 */
#include <gtest/gtest.h>

#include "mcp/session_table.h"
#include "mcp/tool_result.h"

namespace quovix {
namespace {

TEST(SessionTable, OnlyIdleSessionsExpireOrGiveWay) {
  SessionTable table;
  auto now = Clock::now();
  auto make = [] { return std::make_shared<McpSession>(nullptr); };
  // The pointer kept here makes the session busy; the idle one belongs to the table alone.
  std::vector held{make()};
  auto busy = *table.add(held[0], now), idle = *table.add(make(), now);
  // Exactly the full lifetime already counts as expired.
  now += SessionTable::kIdleLifetime;
  EXPECT_FALSE(table.find(idle, now));
  EXPECT_TRUE(table.find(busy, now));

  idle = *table.add(make(), now);
  // The last round finds the table full, with one idle session among the held ones, and that one
  // gives way. After it every session is held, so a further add fails.
  while (held.size() < SessionTable::kCapacity)
    ASSERT_TRUE(table.add(held.emplace_back(make()), now));
  EXPECT_FALSE(table.find(idle, now));
  EXPECT_FALSE(table.add(make(), now));
}

TEST(SessionTable, AnEventStreamAloneHoldsNoSessionInPlace) {
  SessionTable table;
  auto now = Clock::now();
  auto make = [] { return std::make_shared<McpSession>(nullptr); };
  std::vector<std::shared_ptr<McpSession>> listened;
  std::vector<std::shared_ptr<Event>> listeners;
  while (listened.size() < SessionTable::kCapacity) {
    // Each session is a second younger than the one before, which makes the first the oldest.
    auto id = *table.add(make(), now += 1s);
    // Such an outside pointer kept sessions in place in the test above; with a listener registered
    // it no longer does.
    listened.push_back(table.find(id, now));
    auto older = table.listen(id);
    listeners.push_back(table.listen(id));
    EXPECT_TRUE(older->is_set()) << "a newer stream of the session ends the older";
    EXPECT_FALSE(listeners.back()->is_set());
  }
  // The oldest gives way, and is closed so that its stream ends.
  ASSERT_TRUE(table.add(make(), now));
  EXPECT_TRUE(listened.front()->is_closed());
  EXPECT_FALSE(listened.back()->is_closed());
}

TEST(ToolResult, ContentFollowsTheOutputType) {
  // A byte that is not valid UTF-8 becomes U+FFFD, as JSON text must be valid Unicode.
  EXPECT_EQ(inline_content_for_bytes(OutputType::Txt, "\xFF!")["content"][0]["text"], "\uFFFD!");
  // Structured content has to be an object, so an array is wrapped under "result"; output that
  // does not parse gets none.
  EXPECT_EQ(dump_json(inline_content_for_bytes(OutputType::LlmJson, "[1]")["structuredContent"]),
            R"({"result":[1]})");
  EXPECT_FALSE(inline_content_for_bytes(OutputType::LlmJson, "no").contains("structuredContent"));
  EXPECT_EQ(inline_content_for_bytes(OutputType::Trace, "{}")["content"][0]["resource"]["uri"],
            "quovix://render.trace.json");
  // 1,000,000 / 1024 is 976.5625, shown with two decimals, while an exact 1 KiB has none.
  for (auto [size, text] :
       {std::pair(1024, "1 KiB"), {1'000'000, "976.56 KiB"}, {1'048'577, "1.00 MiB"}})
    EXPECT_EQ(resource_link_result("a", size, OutputType::PNG)["content"][1]["title"],
              fmt::format("Rendered image/png ({})", text));
}

}  // namespace
}  // namespace quovix
