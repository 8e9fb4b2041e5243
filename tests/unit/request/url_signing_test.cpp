/*
 * Checks signing and verification of query strings against a shared secret. The signature covers a
 * normalized form of the query, and verification looks at the signature first and at the expiry
 * afterwards. Time is passed in, so the limits can be tested to the second.
 */
#include "request/url_signing.h"

#include <gmock/gmock.h>

#include "base/text.h"

namespace quovix {
namespace {

TEST(UrlSigning, SignatureIgnoresOrderAndEscaping) {
  const SignedUrlConfig config{"s3cret"};
  // The second query reorders the pairs, writes the blank as + and escapes ~ and *. It also has an
  // empty pair and a signature of its own, none of which may change the digest.
  for (const auto* query : {"url=a%20b~*&expires=4102444800&diagnostics=true",
                            "diagnostics=true&signature=x&url=a+b%7E%2a&&expires=4102444800"}) {
    EXPECT_EQ(sign_query(query, config),
              "984d154c03c82f62b67eee341a20b6b8113269837244fdd6e2ed48b7f17f479f");
  }
}

TEST(UrlSigning, ChecksTheSignatureAndThenTheExpiry) {
  using enum SignatureCheck;
  const SignedUrlConfig open{"key"};
  const SignedUrlConfig limited{"key", 300};
  // Signs the query and verifies it at time 1000. Upper-casing the signature shows that its hex
  // digits match in either case.
  const auto check = [](const std::string& query, const SignedUrlConfig& config) {
    return verify_signature(query + "&signature=" + ascii_upper(sign_query(query, config)), config,
                            1000);
  };
  EXPECT_EQ(check("url=a", open), Valid);
  EXPECT_EQ(check("url=a", limited), MissingExpires);
  EXPECT_EQ(check("expires=-1", limited), MissingExpires);
  EXPECT_EQ(check("expires=999", open), ExpiredSignature);
  EXPECT_EQ(check("expires=1000", limited), Valid);
  // At time 1000 with a limit of 300, 1300 is the last expiry accepted.
  EXPECT_EQ(check("expires=1300", limited), Valid);
  EXPECT_EQ(check("expires=1301", limited), ExpiresTooFar);
  // Adding this limit to the current time would wrap around in 64 bits, so the range check must
  // not overflow.
  EXPECT_EQ(check("expires=1301", {"key", UINT64_MAX}), Valid);
  EXPECT_EQ(verify_signature("url=a", open, 1000), MissingSignature);
  // The query has also expired by time 1000. InvalidSignature proves that the signature is judged
  // first.
  EXPECT_EQ(verify_signature("expires=1&signature=" + sign_query("expires=2", open), open, 1000),
            InvalidSignature);
}

TEST(UrlSigning, ConfigurationErrorsDoNotShowTheSecret) {
  // Only the first colon separates, so a secret may contain more of them.
  EXPECT_EQ(SignedUrlConfig::parse("hmac-sha256:a:b").value().secret, "a:b");
  EXPECT_EQ(SignedUrlConfig::parse("HMAC-SHA256:x").error(),
            "Unknown signing algorithm: 'HMAC-SHA256'");
  // A secret given without its algorithm must not be echoed. The last entry shows that an empty
  // secret is an error.
  for (const auto* text : {"hunter2", "hunter2:more", "hmac-sha256:"})
    EXPECT_THAT(SignedUrlConfig::parse(text).error(), testing::Not(testing::HasSubstr("hunter2")));
}

}  // namespace
}  // namespace quovix
