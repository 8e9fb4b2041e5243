/*
 * Checks the on-disk response cache and the header rules that go with it. The fixture keeps one
 * directory for a whole test, so the cache can be reopened on what it left behind. Bodies are
 * files beside a database, and the tests look at both the answers and the files. Time is passed in
 * to reach the age limits exactly.
 */
#include "server/server_cache.h"

#include <gtest/gtest.h>

#include "base/digest.h"
#include "base/encoding.h"
#include "server/cache_headers.h"
#include "support/temp_dir.h"

namespace quovix {
namespace {

const SystemTime kStart = from_unix_seconds(1'000'000'000);

class Cache : public testing::Test {
 protected:
  void open(SystemTime now = kStart) {
    // The old cache has to let go of its database before the same directory is opened again.
    cache = nullptr;
    // Entries live for 60 s, and all bodies together may take up 10 bytes.
    cache = ServerCache::open({directory.path(), 60s, 10, "options"}, now).value();
  }

  void store(std::string_view name, std::string_view body, SystemTime now = kStart) {
    auto file = directory.path() / "render";
    ASSERT_TRUE(write_file(file, body));
    // The digest must belong to the body, so it is computed from the same bytes that were just
    // written.
    cache->store(cache->key(name), file,
                 {now, "a/b", "sha-256=:" + base64_encode(sha256(body)) + ":"});
  }

  bool has(std::string_view name, SystemTime now = kStart) {
    return cache->lookup(cache->key(name), now).has_value();
  }

  // Depends on the cache naming a body file after its key.
  fs::path body_of(std::string_view name) { return directory.path() / (cache->key(name) + ".bin"); }

  void SetUp() override { open(); }

  // Declared before the cache, so it is destroyed after it and the directory outlives the open
  // database.
  TempPath directory = make_temp_dir();
  std::shared_ptr<ServerCache> cache;
};

TEST_F(Cache, TheOldestGiveWay) {
  store("old", "1234");
  store("new", "1234", kStart + 1s);
  // This replaces the 4 bytes stored under the same name, so the total is 4 + 6 = 10 and just
  // fits. The 11 bytes that follow can never fit and must be turned away without evicting
  // anything.
  store("new", "123456", kStart + 2s);
  store("too large", "12345678901");
  EXPECT_TRUE(has("old") && has("new") && !has("too large"));

  // One more byte makes 11, so the oldest entry goes and 7 bytes remain.
  store("newest", "1", kStart + 3s);
  EXPECT_TRUE(!has("old") && has("new") && has("newest"));
  EXPECT_FALSE(fs::exists(body_of("old")));
}

TEST_F(Cache, AnEntryIsStaleFromTheMomentItsAgeIsTheTtl) {
  store("a", "1");
  store("b", "1");
  EXPECT_TRUE(has("a", kStart + 59'999ms));
  EXPECT_FALSE(has("a", kStart + 60s));
  // False means that there was no live entry to expire, which is not the same as a failure.
  EXPECT_EQ(cache->expire(cache->key("a"), kStart + 60s), false);
  // Only b is counted, since a was already dropped by the calls above.
  EXPECT_EQ(cache->sweep(kStart + 61s), 1);
  EXPECT_FALSE(fs::exists(body_of("a")) || fs::exists(body_of("b")));
}

TEST_F(Cache, AnotherSchemaLosesOnlyTheCachesOwnFiles) {
  store("a", "1");
  ASSERT_TRUE(write_file(directory.path() / "firmware.bin", ""));
  // Changing the version behind the cache's back makes the next open see a foreign schema.
  ASSERT_TRUE(Database::open(directory.path() / "cache.db")->query("PRAGMA user_version=2"));
  open();
  EXPECT_FALSE(fs::exists(body_of("a")));
  // Its name ends in .bin like a body's but is no cache key, so it has to survive.
  EXPECT_TRUE(fs::exists(directory.path() / "firmware.bin"));
}

TEST_F(Cache, APurgeThatFailsSaysSo) {
  // Without its table, each statement of the open cache fails. Purges must then report an error
  // rather than false, and a failed store must leave no body behind.
  ASSERT_TRUE(Database::open(directory.path() / "cache.db")->query("DROP TABLE entries"));
  EXPECT_FALSE(cache->expire_all().has_value());
  EXPECT_FALSE(cache->expire(cache->key("a"), kStart).has_value());
  store("a", "1");
  EXPECT_FALSE(fs::exists(body_of("a")));
}

TEST(CacheHeaders, AnEntityTagAloneDecidesWhenThereIsOne) {
  // HTTP dates have whole seconds. The entry below was changed 900 ms after kStart, so its
  // fraction must be ignored for the equal date to match.
  auto same = format_http_date(kStart), earlier = format_http_date(kStart - 1s);
  for (const auto& [headers, expected] : std::initializer_list<std::pair<HttpHeaders, bool>>{
           {{{"If-None-Match", R"("x", "tag")"}}, true},
           {{{"If-None-Match", "*"}}, true},
           {{{"If-None-Match", R"(W/"tag")"}, {"If-Modified-Since", same}}, false},
           {{{"If-Modified-Since", same}}, true},
           {{{"If-Modified-Since", earlier}}, false},
           {{}, false}})
    EXPECT_EQ(is_not_modified({.headers = headers}, {kStart + 900ms, "", "tag"}), expected)
        << testing::PrintToString(headers);
}

TEST(CacheHeaders, APrivateAnswerKeepsItsOtherDirectives) {
  // The directives public and private are removed in any case, and one private is put in front of
  // the rest. A null entry means that the response has no such header yet.
  for (const auto& [given, kept] : std::initializer_list<std::pair<const char*, const char*>>{
           {nullptr, "private"},
           {"public, max-age=60", "private, max-age=60"},
           {"no-cache", "private, no-cache"},
           {"max-age=5,Public ,private", "private, max-age=5"}}) {
    http::Response response(200);
    if (given) response.add_header("cache-control", given);
    keep_private(response);
    // An existing header keeps the spelling of its name, and no second one is added.
    EXPECT_EQ(response.headers, (HttpHeaders{{given ? "cache-control" : "Cache-Control", kept}}))
        << (given ? given : "none");
  }
}

}  // namespace
}  // namespace quovix
