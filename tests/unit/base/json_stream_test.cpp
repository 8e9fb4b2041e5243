#include "base/json_stream.h"

#include <gtest/gtest.h>

#include <vector>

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

}  // namespace
}  // namespace quovix
