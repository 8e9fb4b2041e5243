#include "base/secret_mask.h"

#include <gtest/gtest.h>

namespace quovix {
namespace {

TEST(SecretMask, LeavesNoPartOfASecretInTheClear) {
  SecretMask mask;
  // The empty secret among these must match nowhere: "nothing here" and "" come back unchanged.
  for (auto secret : {"love", "adalovelace", "abc", "bcdef", ""}) mask.add(secret, "#");
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"adalovelace", "#"},  // one secret within another, not at its start
      {"lovelace love", "#lace #"},
      {"xabcdefx", "x#x"},  // two that overlap go together
      {"nothing here", "nothing here"},
      {"", ""},
  };
  for (const auto& [text, masked] : cases) EXPECT_EQ(mask.apply(text), masked) << text;
}

TEST(SecretMask, LeavesAStandInAsItIs) {
  SecretMask mask;
  mask.add("pass", "credential:password");
  mask.add("word", "credential:word");
  EXPECT_EQ(mask.apply("pass word"), "credential:password credential:word");
  ASSERT_NE(mask.find("word"), nullptr);
  EXPECT_EQ(*mask.find("word"), "credential:word");
  EXPECT_EQ(mask.find("wor"), nullptr);
}

}  // namespace
}  // namespace quovix
