/*
 * Checks how the value of a Host field is split into host and port, which values are refused, and
 * when two of them name the same host. Parsing keeps the spelling as given; letter case and the
 * default port matter only to is_same.
 */
#include "http/host.h"

#include <gmock/gmock.h>

namespace quovix::http {
namespace {

TEST(HostField, ReadsOneHostAndItsPort) {
  struct Case {
    std::string_view value, host, port;
  };
  // Brackets stay part of the host, and a colon with nothing after it gives an empty port.
  for (const auto& [value, host, port] :
       std::initializer_list<Case>{{"example.com", "example.com", ""},
                                   {"Example.COM:80", "Example.COM", "80"},
                                   {"127.0.0.1", "127.0.0.1", ""},
                                   {"[::1]:3000", "[::1]", "3000"},
                                   {"[v7.a:b]", "[v7.a:b]", ""},
                                   {"xn--bcher-kva.example:", "xn--bcher-kva.example", ""},
                                   {"a%2Eb", "a%2Eb", ""}}) {
    auto field = HostField::parse(value);
    ASSERT_TRUE(field) << value;
    EXPECT_EQ(field->host, host) << value;
    EXPECT_EQ(field->port, port) << value;
  }

  // Among the refused are lists, spaces, broken percent escapes, and an IPv6 address without
  // brackets.
  for (std::string_view value :
       {"",       ":80",      "a, b",        "a,b", "a b",   " a",  "exa mple", "host:port:x",
        "a:8o",   "a:-1",     "a:80 ",       "a/b", "a@b",   "a%2", "a%zz",     "[::1",
        "[::1]x", "[::1]:8o", "[127.0.0.1]", "[]",  "[v.x]", "::1", "a\tb"})
    EXPECT_FALSE(HostField::parse(value)) << '"' << value << '"';
}

TEST(HostField, ComparesWithoutCaseAndTheDefaultPort) {
  // Both texts must parse, as the results are dereferenced unchecked. A missing or empty port
  // counts as 80 here.
  auto same = [](std::string_view a, std::string_view b) {
    return HostField::parse(a)->is_same(*HostField::parse(b), "80");
  };
  EXPECT_TRUE(same("Example.com", "example.COM:80"));
  EXPECT_TRUE(same("example.com:", "example.com"));
  EXPECT_TRUE(same("[::1]:80", "[::1]"));
  EXPECT_FALSE(same("example.com:8080", "example.com"));
  EXPECT_FALSE(same("example.com:443", "example.com"));
  EXPECT_FALSE(same("a.example.com", "example.com"));
}

}  // namespace
}  // namespace quovix::http
