/*
 * Checks that stored assets can be fetched by name until their time is up, and that names cannot
 * point elsewhere. An asset goes from registration through resolve to its removal by sweep, with
 * the time passed in at each step.
 */
#include "server/asset_store.h"

#include <gtest/gtest.h>

#include "base/uuid.h"
#include "support/temp_dir.h"

namespace quovix {
namespace {

const std::string kId = to_string(Uuid::random());

TEST(AssetStore, AnExpiredAssetIsRefusedAndThenDeleted) {
  auto directory = make_temp_dir();
  AssetStore store(directory.path(), 10s);
  auto name = kId + ".har";
  auto now = Clock::now();
  ASSERT_TRUE(write_file(directory.path() / name, ""));
  // Lying in the directory is not enough: a file must be registered before it resolves.
  EXPECT_FALSE(store.resolve(name, now));

  store.register_asset(name, now);
  store.sweep(now + 9s);
  EXPECT_TRUE(fs::exists(store.resolve(name, now + 9s).value()));
  // With a lifetime of 10 s, age 9 s still resolves and exactly 10 s does not, even before the
  // sweep has deleted the file.
  EXPECT_FALSE(store.resolve(name, now + 10s));
  store.sweep(now + 10s);
  EXPECT_TRUE(fs::is_empty(directory.path()));
}

TEST(RenderFilename, CannotLeaveItsDirectory) {
  // Braces and the urn prefix are accepted as spellings of a UUID.
  for (const auto& name : {kId + ".axtree.json", "{" + kId + "}.a", "urn:uuid:" + kId + ".a"})
    EXPECT_TRUE(is_render_filename(name)) << name;
  for (const auto& name :
       {kId, kId + ".", kId + ".a..b", kId + ".a/b", "../" + kId + ".a", kId + "x.a"})
    EXPECT_FALSE(is_render_filename(name)) << name;
}

}  // namespace
}  // namespace quovix
