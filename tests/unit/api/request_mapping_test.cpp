/*
 * Maps JSON records, as a caller would send them, against a server command line and checks the
 * render request or the error that results. The fixture joins the three inputs of map_request: the
 * record, the processed server options, and the directories for temporary files and stored assets.
 * The last two tests work without it, one pushing each field through apply_params and one reading
 * the diagnostics report.
 */
#include "api/request_mapping.h"

#include <gmock/gmock.h>

#include "api/field.h"
#include "api/params_as_options.h"
#include "cli/option.h"
#include "cli/value_schema.h"
#include "support/command_line.h"
#include "support/temp_dir.h"
#include "web/url_helpers.h"

namespace quovix {
namespace {

using testing::HasSubstr;

/// `fields` are the members of a JSON object; a web `url` is there unless they name another.
HttpRequestParams record(std::string_view fields) {
  // The default `url` is written first, so when `fields` has one too the key repeats and the later
  // value counts.
  const auto text =
      fmt::format(R"({{"url": "http://a.test/"{}{}}})", fields.empty() ? "" : ", ", fields);
  return HttpRequestParams::from_json(parse_json(text).value()).value();
}

class RequestMapping : public testing::Test {
 protected:
  Result<MappedRequest> map(std::string_view fields, std::string_view server = "-s") const {
    return map_request(record(fields), processed(server), {temp_.path(), asset_dir_});
  }

  // Keeps the request alone and lets the MappedRequest go, and with it the temporary files made
  // for the request. A test that reads those files has to hold the result of map() instead.
  RenderRequest request(std::string_view fields, std::string_view server = "-s") const {
    return map(fields, server).value().request;
  }

  TempPath temp_ = make_temp_dir();
  // Read afresh on each map(), so a test can reset it to map as a server without a store.
  std::optional<fs::path> asset_dir_ = "/assets";
};

TEST_F(RequestMapping, FieldBeatsDeviceBeatsServerBeatsDefault) {
  const auto* server =
      "-s --platform Server --emulate-media print -x 5 -H a:1 --cookie a=1 "
      "--navigator-credential a=1 --javascript 1";
  // The server's platform and media pass to the request, but its header, cookie, navigator
  // credential and script do not.
  const auto bare = request("", server);
  EXPECT_EQ(bare.platform, "Server");
  EXPECT_EQ(bare.emulate_media, "print");
  EXPECT_EQ(bare.browser_width, 1920U);
  EXPECT_TRUE(bare.additional_headers.empty() && bare.cookies.empty() &&
              bare.navigator_credentials.empty());
  EXPECT_FALSE(bare.javascript_to_inject);
  EXPECT_TRUE(bare.fail_on_http_error && bare.from_remote_caller);

  // The device's platform replaces the server's, while width and mobile emulation follow the
  // explicit fields.
  const auto phone =
      request(R"("device": "iPhone15", "browser_width": 9, "emulate_mobile": false)", server);
  EXPECT_EQ(phone.platform, "iPhone");
  EXPECT_EQ(phone.browser_width, 9U);
  EXPECT_FALSE(phone.emulate_mobile);

  // The default wait depends on the output type: `har` waits for `load` only.
  EXPECT_EQ(to_string(request("").load_wait_boundary), "networkidle0");
  EXPECT_EQ(to_string(request(R"("output_type": "har")").load_wait_boundary), "load");
}

TEST_F(RequestMapping, ServersTimeoutBoundsOnlyACallerWhoAsksForNone) {
  const auto timeout = [&](std::string_view fields) {
    return request(fields, "-s --process-timeout 7").process_timeout;
  };
  // With no timeout named, the caller gets 10 s although the server says 7. An explicit 0 falls
  // back to the server's 7, while `no_timeout` and a `warc` output leave no timeout.
  EXPECT_EQ(timeout(""), 10s);
  EXPECT_EQ(timeout(R"("timeout": 0)"), 7s);
  EXPECT_EQ(timeout(R"("no_timeout": true)"), std::nullopt);
  EXPECT_EQ(timeout(R"("output_type": "warc")"), std::nullopt);
}

TEST_F(RequestMapping, RefusesWhatACallerMayNotAsk) {
  const std::pair<const char*, const char*> cases[] = {
      {R"("url": "file:///etc/passwd")", "URL is invalid"},
      {R"("url": "/etc/passwd")", "URL is invalid"},
      {R"("url": "-")", "URL is invalid"},
      {R"("url": "view-source:http://a.test/")", "URL is invalid"},
      {R"("header": ["A: 1\r\nB: 2"])",
       "Request arguments invalid: You specified an invalid header"},
      {R"("header": ["A B: 1"])", "invalid header"},
      {R"("accept_language": "en\nB: 2")", "invalid header"},
      {R"("llm_format_model": "STDIO://?read=/etc/passwd&write=/x")",
       "not supported in HTTP server mode"},
      {R"("navigator_type": "stdio")", "not supported in HTTP server mode"},
      {R"("url": "data:,x", "navigator_file": {"cv": "/etc/passwd"})",
       "'cv' must be a base64 data URL"},
      {R"("navigate": "go")", "requires --navigator-type"},
      {R"("output_type": "llm_text")", "requires --llm-format-model"},
      {R"("pdf_landscape": true)", ": pdf_landscape requires pdf output"},
      {R"("with_archive_cdx": true)", "with_archive_cdx requires a WARC"},
      {R"("emulate_geolocation": "geo:91,0")", "Invalid geo URI 'geo:91,0'"},
      {R"("browser_width": 0)", "Browser width 0"},
      {R"("output_type": "mp4", "timeout": 5)", "Request arguments error: Timeout cannot be less"},
  };
  for (const auto& [fields, message] : cases) {
    // The stdio rows have to fail even with this option; the next test shows that a stdio
    // navigator from the server's own options is accepted beside it.
    const auto mapped = map(fields, "--mcp-local-server");
    ASSERT_FALSE(mapped) << fields;
    EXPECT_THAT(mapped.error(), HasSubstr(message));
  }
  // A refused request leaves no file behind. The row with `data:,x` counts here, since its page is
  // valid and only its navigator file is refused.
  EXPECT_TRUE(fs::is_empty(temp_.path()));
}

TEST_F(RequestMapping, OperatorsOwnStdioNavigatorStillServes) {
  // The caller sends `navigate` alone, which is refused above for want of a navigator type; here
  // the server's option supplies it.
  EXPECT_EQ(request(R"("navigate": "go")", "--mcp-local-server --navigator-type stdio://3")
                .navigator_type,
            "stdio://3");
}

TEST_F(RequestMapping, DataInputsLiveAsLongAsTheRequestAndShowNoPathOfTheServer) {
  {
    // Holding the whole mapping keeps both files readable inside this block. Once it is destroyed,
    // the directory has to be empty.
    const auto mapped =
        map(R"("url": "data:text/plain,page", "navigator_file": {"cv": "data:;base64,Y3Y="})")
            .value();
    // The URL shows a bare file name, and the real location travels separately in page_file.
    EXPECT_EQ(mapped.request.url, "file:///page.txt");
    EXPECT_EQ(read_file(mapped.request.page_file.value()), "page");
    EXPECT_EQ(read_file(mapped.request.navigator_files.at("cv")), "cv");
  }
  EXPECT_TRUE(fs::is_empty(temp_.path()));
  EXPECT_FALSE(request("").page_file);
}

TEST_F(RequestMapping, ACallerCannotHaveFilesWrittenWithoutEnd) {
  Json files;
  // One file over the limit of 100. The contents are empty, so it is the count and not the size
  // that is refused.
  for (int i = 0; i < 101; ++i) files[std::to_string(i)] = "data:,";
  EXPECT_THAT(map(R"("navigator_file": )" + dump_json(files)).error(),
              testing::HasSubstr("more than 100 files"));
}

TEST_F(RequestMapping, SidecarsAreNamedAfterTheRequestAndNeedAStore) {
  const auto* fields = R"("with_har": true, "with_warc": false, "with_axtree": "text")";
  // A false flag is as good as none, so no WARC path is expected. The value `text` selects the
  // `.axtree.txt` ending.
  const auto stored = request(fields);
  EXPECT_EQ(stored.har_path, fmt::format("/assets/{}.har", stored.request_id));
  EXPECT_EQ(stored.axtree_sidecar->path, fmt::format("/assets/{}.axtree.txt", stored.request_id));
  EXPECT_FALSE(stored.warc_path);

  // Without a store the same fields are still accepted, but yield no sidecar paths.
  asset_dir_.reset();
  const auto unstored = request(fields);
  EXPECT_FALSE(unstored.har_path || unstored.axtree_sidecar);
}

// Fields find their options by name and type, so a slip in either table would silently drop one.
TEST(ApplyParams, EveryFieldReachesItsOption) {
  for (const auto& field : all_fields()) {
    if (field.holds<TextMap>()) continue;
    // The value is chosen by the kind of option behind the field, and has to differ from that
    // option's default, or the comparison at the end could not see it arrive. That is why `fail`
    // gets false where other booleans get true.
    const auto kind = std::visit([](auto member) { return kind_of(member, false); }, field.member);
    Json value = "geo:1,2";
    if (kind.type == ValueKind::Boolean) value = field.name != "fail";
    if (kind.type == ValueKind::U32 || kind.type == ValueKind::U64 || kind.type == ValueKind::Float)
      value = 7;
    if (kind.type == ValueKind::List) value = Json::array({"x"});
    if (kind.named != nullptr)
      value = kind.named->values.empty() ? "7" : kind.named->values.back().name;
    // `url` is present for each record; when `url` is itself the field under test, the assignment
    // below overwrites it.
    Json object = {{"url", "u"}};
    object[std::string(field.name)] = value;

    QuovixArgs args;
    apply_params(HttpRequestParams::from_json(object).value(), "stem", args);
    const auto& option = *option_for_field(field.name);
    EXPECT_NE(option.value_in(args), option.value_in({})) << field.name;
  }
}

TEST(RequestDiagnostics, ReproducesTheRecordWithoutItsSecrets) {
  // The same secret is planted in a credential, a model URI and the server's token, and must show
  // up in none of the report's sections. The `·` in the socket path comes out as a space, which
  // makes the report quote that path for the shell.
  const auto report = request_diagnostics(
      record(R"("diagnostics": true, "emulate_mobile": false, "navigator_step_timeout": 9,
                "navigator_credential": {"pin": "hunter2"}, "llm_format_model": "openai://hunter2@")"),
      processed("--server-bind-address unix:/run/q·1.sock --server-token-auth hunter2"));
  EXPECT_THAT(report, testing::Not(HasSubstr("hunter2")));
  EXPECT_THAT(report,
              HasSubstr("== Server Startup ==\nquovix --server-bind-address 'unix:/run/q 1.sock'"));
  EXPECT_THAT(
      report,
      HasSubstr(
          "quovix http://a.test/ --navigator-step-timeout 9 --navigator-credential [FILTERED]"));
  EXPECT_THAT(report,
              HasSubstr("curl --unix-socket '/run/q 1.sock' "
                        "'http://localhost/?url=http%3A%2F%2Fa.test%2F&emulate_mobile=false&"));
  EXPECT_THAT(report, HasSubstr(R"("navigator_credential": {"pin": "[FILTERED]"})"));
}

}  // namespace
}  // namespace quovix
