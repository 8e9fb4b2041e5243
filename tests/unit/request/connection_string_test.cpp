/*
 * Checks how a connection string is split into key, endpoint, model and options, and what is then
 * derived from these parts. Parsing comes first and depends on the role only for its rules on
 * errors; provider defaults, vision support and stdio endpoints are worked out later from the
 * parsed result. Strings from a remote caller are also marked against the operator's own
 * connections, which decides about keys and the IP filter. The tool and success-condition tests
 * cover two smaller parsers of the same kind.
 */
#include "request/connection_string.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/json.h"
#include "request/navigator_success_condition.h"

namespace quovix {
namespace {

using enum ConnectionRole;
using testing::ElementsAre;
using testing::Pair;
using testing::StartsWith;

// For strings that must parse; value() makes a failed parse end the test.
ConnectionString parsed(std::string_view text) {
  return ConnectionString::parse(text, Formatter).value();
}

TEST(ConnectionString, SeparatesKeyEndpointAndModel) {
  // A dash stands for an absent part. The key is the decoded user name, and a password alone gives
  // none. Without a host there is no endpoint even if a path is given. Trailing slashes go, the
  // last model wins, and an @ after the host belongs to the path or query. The scheme is https
  // unless insecure=true, except that ollama starts from http.
  const struct {
    std::string_view text, key, base_url, model;
  } cases[] = {
      {" OpenAI ", "-", "-", "-"},
      {"openai://key@?model=gpt-4o", "key", "-", "gpt-4o"},
      {"openai://a%40b:password@/api", "a@b", "-", "-"},
      {"openai://:key@Host:8/api//?model=a&model=b", "-", "https://Host:8/api", "b"},
      {"groq://h?insecure=true", "-", "http://h", "-"},
      {"ollama://h:11434", "-", "http://h:11434", "-"},
      {"ollama://h?insecure=false", "-", "https://h", "-"},
      {"openai://h/v1/@/x?model=m@", "-", "https://h/v1/@/x", "m@"},
      {"stdio://3", "-", "-", "3"},
  };
  for (const auto& [text, key, base_url, model] : cases) {
    const auto connection = parsed(text);
    EXPECT_EQ(connection.api_key.value_or("-"), key) << text;
    EXPECT_EQ(connection.base_url().value_or("-"), base_url) << text;
    EXPECT_EQ(connection.model().value_or("-"), model) << text;
  }
}

TEST(ConnectionString, ReadsHeadersAndTypedOptions) {
  // In a query + is a space, so the first header reads " A : x:y " and is split at its first colon
  // and trimmed. Entries without a colon or a name are dropped, while an empty value and a
  // repeated name are kept.
  const auto connection = parsed(
      "openai://h?header=+A+:+x:y+&header=NoColon&header=:v&header=A:&max_tokens=4294967296"
      "&timeout=%2B5&vision=True");
  EXPECT_THAT(connection.headers, ElementsAre(Pair("A", "x:y"), Pair("A", "")));
  // 4294967296 is one more than 32 bits hold, so the option counts as absent instead of wrapping
  // to 0.
  EXPECT_EQ(connection.option<uint32_t>("max_tokens"), std::nullopt);
  // %2B5 decodes to +5, and the sign is accepted.
  EXPECT_EQ(connection.option<uint64_t>("timeout"), 5U);
  // Capitalised True is not read as a boolean.
  EXPECT_EQ(connection.option<bool>("vision"), std::nullopt);
}

TEST(ConnectionString, WordsItsErrorsByRoleAndHidesKeys) {
  // Protocol names appear in lower case in the messages. The text before an @ is filtered even
  // where the string has no valid form, since a mistyped string may still hold a key.
  const std::tuple<std::string_view, ConnectionRole, std::string_view> cases[] = {
      {"  ", Formatter, "Connection string cannot be empty"},
      {"", Navigator, "Unknown navigator protocol: "},
      {"OpenAI:gpt", Formatter, "Unknown protocol: openai:gpt"},
      {"Foo://x", Navigator, "Unknown navigator protocol: foo"},
      {"openai:/secret@h", Navigator, "Unknown navigator protocol: openai:/[FILTERED]@h"},
      {"openai://a@b@", Formatter, "Invalid URL format: "},
      {"openai://h:70000", Navigator, "Invalid connection string URL: "},
      {"stub://?tool=web_search", Formatter,
       "Invalid tool= parameter: tool= is not supported for the stub protocol"},
      {"openai://?tool=web_search_2025", Formatter, "Invalid tool= parameter: unknown tool"},
      {"openai://?tool=data:,[]", Navigator, "Invalid tool= parameter: tool data URI must decode"},
  };
  for (const auto& [text, role, error] : cases)
    EXPECT_THAT(ConnectionString::parse(text, role).error(), StartsWith(error)) << text;
}

TEST(ConnectionString, MasksKeysAndHeaderValues) {
  // Everything from the scheme to the last @ before the query is hidden, so a key with a slash or
  // an @ in it does not show in part. Header names are decoded before comparison, which catches
  // he%61der, and a header without a colon is hidden whole.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"openai://se/cr@et:pw@h/v1?model=a@b", "openai://[FILTERED]@h/v1?model=a@b"},
      {"x://h?header=A%3A+secret&he%61der=secret&n=1",
       "x://h?header=A:[FILTERED]&header=[FILTERED]&n=1"},
      {"secret@h", "[FILTERED]@h"},
      {"ollama", "ollama"},
  };
  for (const auto& [text, masked] : cases) EXPECT_EQ(mask_connection_string(text), masked);
}

TEST(ConnectionString, KeepsTheEnvironmentsKeyFromACallersHost) {
  // An empty variable counts as unset, so the key comes from the second one. Both stay set for
  // later tests in this process.
  setenv("GOOGLE_API_KEY", "", 1);
  setenv("GEMINI_API_KEY", "canary", 1);
  const ConnectionString own[] = {parsed("google://gateway/v1")};
  // The environment's key goes to the provider's default endpoint or to one the operator uses as
  // well. The model and a trailing slash make no difference, but another path or scheme does. A
  // key the caller brings is kept for any host.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"google", "canary"},
      {"google://gateway/v1/?model=other", "canary"},
      {"google://gateway/v1?insecure=true", "-"},
      {"google://gateway/v2", "-"},
      {"google://theirs@elsewhere", "theirs"},
  };
  for (const auto& [text, key] : cases) {
    auto connection = parsed(text);
    // Marking comes before the defaults, which can then leave out the environment's key.
    connection.mark_from_remote_caller(own);
    EXPECT_EQ(connection.with_provider_defaults(Formatter).api_key.value_or("-"), key) << text;
  }
}

TEST(ConnectionString, SendsACallersConnectionsThroughTheIpFilter) {
  const ConnectionString own[] = {parsed("ollama://127.0.0.1:11434"), parsed("openai")};
  // A connection skips the filter only if the operator has one to the same endpoint. A bare ollama
  // is filtered because the operator's names a host, while openai passes because the operator's
  // uses the default too. Changing the scheme with insecure=false makes it another endpoint.
  const std::pair<std::string_view, bool> cases[] = {
      {"ollama", true},
      {"ollama://?model=x", true},
      {"ollama:///x?model=x", true},
      {"ollama://127.0.0.1:11434?model=y", false},
      {"ollama://127.0.0.1:11434?model=y&insecure=false", true},
      {"openai://?model=x", false},
      {"anthropic", true},
  };
  for (const auto& [text, filtered] : cases) {
    auto connection = parsed(text);
    // Parsing alone does not set the flag; only the marking below does.
    EXPECT_FALSE(connection.passes_ip_filter) << text;
    connection.mark_from_remote_caller(own);
    EXPECT_EQ(connection.passes_ip_filter, filtered) << text;
  }
}

TEST(ConnectionString, DecidesVision) {
  // Defaults are filled in first, because a string without a model is judged by the provider's
  // default. vision=no is not a boolean and changes nothing, while vision=true settles the matter
  // for groq.
  for (auto text : {"anthropic", "openai://?model=GPT-4o", "stdio://?vision=no", "ollama",
                    "huggingface://?model=x/SmolVLM2", "groq://?vision=true"})
    EXPECT_TRUE(parsed(text).with_provider_defaults(Formatter).supports_vision()) << text;
  // The stub ignores the option, and the same model name can count for one provider and not for
  // another: smolvlm2 does for huggingface but not for ollama.
  for (auto text : {"stub://?vision=true", "stdio://?vision=false", "huggingface", "mistral",
                    "ollama://?model=smolvlm2", "google://?model=models/gemini-pro"})
    EXPECT_FALSE(parsed(text).with_provider_defaults(Formatter).supports_vision()) << text;
}

TEST(ConnectionString, ResolvesStdioEndpoints) {
  EXPECT_EQ(parsed("stdio").stdio_endpoints(), (StdioEndpoints{0, 1}));
  // A single descriptor serves for both reading and writing.
  EXPECT_EQ(parsed("stdio://3").stdio_endpoints(), (StdioEndpoints{3, 3}));
  EXPECT_EQ(parsed("stdio://?rfd=4&write=/p").stdio_endpoints(), (StdioEndpoints{4, "/p"}));
  // All of these parse; the conflicts show only when the endpoints are asked for. A path in the
  // position of the descriptor is not opened as a file.
  const std::pair<std::string_view, std::string_view> errors[] = {
      {"stdio://3?fd=4", "cannot combine a positional fd with fd/read/write query params"},
      {"stdio://?fd=3&rfd=4", "cannot combine fd with rfd/wfd/read/write"},
      {"stdio://?rfd=3&read=/p", "cannot set both rfd and read"},
      {"stdio://?wfd=-1", "'-1' is not a valid fd"},
      {"stdio:///tmp/pipe", "'/tmp/pipe' is not a valid fd"},
  };
  for (const auto& [text, error] : errors) EXPECT_EQ(parsed(text).stdio_endpoints().error(), error);
}

TEST(ToolSpec, ChoosesTheVersionThatTheModelTakes) {
  // The undated name gets the newer version from models known to take it and the older one
  // otherwise. In claude-sonnet-4-20250514 the last number is a date, not a minor version, so the
  // older one is chosen. Names with a full date and custom objects are sent as given, whatever the
  // model.
  const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
      {" web_fetch ", "claude-opus-4-6", "web_fetch_20260209"},
      {"web_fetch", "claude-sonnet-5", "web_fetch_20260209"},
      {"web_fetch", "claude-sonnet-4-20250514", "web_fetch_20250910"},
      {"web_fetch", "claude-3-7-sonnet", "web_fetch_20250910"},
      {"web_fetch", "other-9", "web_fetch_20250910"},
      {"web_search_20991231", "claude-sonnet-5", "web_search_20991231"},
      {R"(data:,{"type":"mine"})", "claude-sonnet-5", "mine"},
  };
  for (const auto& [tool, model, type] : cases)
    EXPECT_EQ(ToolSpec::parse(tool).value().to_anthropic_block(model)["type"], type) << model;
}

TEST(ToolSpec, RefusesWhatItDoesNotKnow) {
  // Names are case-sensitive, and a date needs all eight digits. The error repeats the text as it
  // was written.
  for (auto text : {"Web_Search", "web_search_2025", "Web_search_20250305", "_20250305"})
    EXPECT_TRUE(ToolSpec::parse(text).error().starts_with(fmt::format("unknown tool '{}'", text)));
  EXPECT_EQ(ToolSpec::parse(" \t").error(), "tool value is empty");
  EXPECT_EQ(ToolSpec::parse("data:,[1]").error(), "tool data URI must decode to a JSON object");
  // A custom definition is shown as a placeholder instead of its content.
  EXPECT_EQ(ToolSpec::parse("data:text/plain,{}").value().display_value(), "<custom>");
  EXPECT_EQ(ToolSpec::parse("web_search_20991231").value().display_value(), "web_search_20991231");
}

TEST(NavigatorSuccessCondition, MatchesUrlPatterns) {
  const std::tuple<std::string_view, std::string_view, bool> cases[] = {
      {"url:", "x", true},
      {"url:/cart", "http://h/cart/1", true},
      {"url:/cart*", "http://h/cart", false},
      {"url:*/a/*/done", "x/a/b/done", true},
      {"url:*/a/*/done", "x/a/done", false},
      {"url:a*a", "a", false},
      {"URL:x", "URL:x", false},
  };
  for (const auto& [goal, url, met] : cases)
    EXPECT_EQ(NavigatorSuccessCondition::parse(goal).is_met_by_url(url), met) << goal;
}

}  // namespace
}  // namespace quovix
