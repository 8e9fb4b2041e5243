/*
 * Takes command lines from their words to finished render requests: the parser, then post_process
 * for the run-wide options, then render_requests, which gets a temporary directory for the files
 * it makes. Broken rules must come back as errors with a telling message. The other tests read the
 * requests that were built: presets and overrides, file names for several URLs, what the navigator
 * may open, and how local files and standard input become URLs.
 */
#include "cli/render_requests.h"

#include <fcntl.h>
#include <gmock/gmock.h>

#include "cli/inputs.h"
#include "support/command_line.h"
#include "support/temp_dir.h"
#include "web/url_helpers.h"

namespace quovix {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Pair;

// Each test gets a new fixture and so two fresh directories: files_ for its input and temp_ for
// what building the requests writes. Keeping them apart lets a test tell a copy from its original.
class RenderRequests : public testing::Test {
 protected:
  /// In `line`, "URL" is a web address and "DIR" the directory of `file`.
  Checked<std::vector<RenderRequest>> build(std::string_view line) const {
    // The directory goes in last, so a "URL" that happens to occur in its path is left alone.
    const auto filled =
        replace_all(replace_all(line, "URL", "http://a.test:81/"), "DIR", files_.path().native());
    // A refusal here is returned just like one from render_requests, so the table of broken rules
    // need not say which step found the mistake. The line itself must parse.
    QUOVIX_TRY_ASSIGN(const auto args, post_process(parsed(filled)));
    return render_requests(args, temp_.path());
  }

  // For lines that must build; it gives the first request and drops any others.
  RenderRequest one(std::string_view line) const { return build(line).value().at(0); }

  fs::path file(std::string_view name, std::string_view content) const {
    write_file(files_.path() / name, content).value();
    // The file has to be written first, as canonical() fails on a missing path. Links are resolved
    // because tests compare this path with those in the requests, and a linked temporary directory
    // could be spelled differently there.
    return fs::canonical(files_.path() / name);
  }

  TempPath files_ = make_temp_dir();
  TempPath temp_ = make_temp_dir();
};

TEST_F(RenderRequests, EachBrokenRuleHasItsMessage) {
  // Where "[FILTERED]" is expected, the line carries "hunter2" in that place, which must not be
  // echoed. A timeout equal to the duration is too short as well: 9 seconds of GIF with a timeout
  // of 9 is refused. NaN needs its own care in range checks, since it compares false with both
  // limits.
  const std::pair<const char*, const char*> cases[] = {
      {"", "No URLS provided"},
      {"URL --navigate go", "--navigate requires --navigator-type"},
      {"URL -t llm_text --navigator-type stub", "LLM output requires --llm-format-model"},
      {"URL --device Nokia", "Unknown device 'Nokia'"},
      {"--server-cache-ttl 1 --server-basic-auth a:b", "--server-basic-auth requires server mode"},
      {"--mcp-local-server -f a.png", "-f/--file-name (file output) is not supported"},
      {"URL -f - --navigator-type stdio://", "conflicts with -f -"},
      {"URL URL --navigator-type stdio://3", "requires exactly one URL"},
      {"URL --navigator-type stdio://x", "Invalid stdio:// endpoints"},
      {"--mcp-local-server --navigator-type stdio", "cannot use fd 0/1"},
      {"-s --llm-format-model stdio://3", "not supported in HTTP server mode"},
      {"--server-bind-address unix:/s --server-bind-port 1", "Cannot specify a port"},
      {"-s --server-prometheus-bind-port 1", "must be set together"},
      {"-s --server-prometheus-auth a:b",
       "--server-prometheus-auth requires --server-enable-prometheus"},
      {"-s --server-signed-url hunter2", "got '[FILTERED]'"},
      {"-s --server-signed-url-max-age 1", "requires --server-signed-url"},
      {"-s --server-cache --server-cache-ttl 0", "cache TTL of 0"},
      {"-s --server-cache-size-limit 1", "--server-cache-size-limit requires --server-cache"},
      {"-s --server-queue-requests 0", "queue size of 0"},
      {"URL --crawl-link-selector ·", "--crawl-link-selector: selector cannot be empty"},
      {"URL -t warc --crawl-deny-url [", "glob: invalid URL glob '['"},
      {"URL -t warc --crawl-page-timeout=-1", "--crawl-page-timeout -1 is out of range"},
      {"URL URL -t warc --crawl-url-is-sitemap", "pass a single target URL"},
      {"URL --crawl-max-links 5", "--crawl-max-links, and"},
      {"URL --crawl-link-depth 2", "--crawl-links and its options"},
      {"URL -t wacz --archive-cdx a.cdxj", "--archive-cdx requires a WARC"},
      {"URL -H nocolon", "invalid header string"},
      {"URL --cookie novalue", "Not a valid cookie string"},
      {"URL --javascript 1 --javascript-file none", "cannot specify both"},
      {"URL --javascript-file DIR/none", "Javascript file does not exist"},
      {"URL --javascript-file DIR", "Cannot read Javascript file"},
      {"URL --image-selector ·", "Capture selector cannot be empty"},
      {"URL --image-selector a[", "invalid CSS selector for --image-selector 'a[': "},
      {"URL --image-selector a --full-page", "cannot be combined with --full-page"},
      {"URL -f a.pdf --image-selector a", "requires an image output type"},
      {"URL -f a.md --full-page", "not supported for md output"},
      {"URL -t gif --image-duration 1 --full-page", "not supported for animated image"},
      {"URL -t png --image-duration 1", "does not support duration"},
      {"URL -t png --markdown-format gfm", "--markdown-format requires markdown output"},
      {"URL -t gif --video-framerate 30 --video-width 9",
       "--video-width, --video-framerate requires a video"},
      {"URL -t mp4 --process-timeout 5", "Timeout cannot be less than"},
      {"URL -t gif --image-duration 9 --process-timeout 9", "Timeout cannot be less than"},
      {"URL --process-timeout inf", "--process-timeout inf is out of range"},
      {"URL --input-mimetype text/plain", "requires a local file or stdin"},
      {"URL -t llm_json --llm-format-model stub --llm-format-expects {", "Schema: Invalid JSON: "},
      {R"(URL -t llm_json --llm-format-model stub --llm-format-expects {"type":1})",
       "not a valid JSON Schema"},
      {"URL --llm-format-model nope://hunter2@host", "model 'nope://[FILTERED]@host'"},
      {"URL --navigator-credential hunter2", "format '[FILTERED]'"},
      {"URL --navigator-file cv=DIR", "File does not exist"},
      {"URL --navigator-captures-video a.gif", "must have a video extension"},
      {"URL --navigator-captures-video a.webm", "requires --navigate"},
      {"URL --navigator-allow-url [", "Invalid --navigator-allow-url glob"},
      {"URL --device-scale-factor 5.0001", "Device scale factor 5.0001 is out of range"},
      {"URL -y 7681", "Browser height 7681"},
      {"URL -t webm --video-framerate 121", "Framerate 121"},
      {"URL -t gif --image-duration nan", "(must be greater than 0 and at most 3600)"},
      {"URL --emulate-touch-points 17", "Touch points 17"},
      {"URL --emulate-timezone Mars/Base", "Unknown timezone 'Mars/Base'"},
      {"URL --emulate-timezone GMT+5:30", "Unknown timezone"},
      {"URL URL -f report", "Cannot compute sequence naming"},
      {"ftp://a.test/", "Invalid URL protocol"},
      {"a.test", "File does not exist: a.test"},
      {"data:text/html;base64,?", "Failed to decode data URI"},
  };
  for (const auto& [line, message] : cases) {
    const auto requests = build(line);
    // Stops at the first line that builds after all, because there would be no error to read
    // below.
    ASSERT_FALSE(requests) << line;
    EXPECT_THAT(requests.error().message(), HasSubstr(message)) << line;
  }
}

TEST_F(RenderRequests, OptionsWinOverTheDevicePreset) {
  // The options replace single values of the preset: the width becomes 500 while the height stays
  // at the device's 852.
  const auto request = one("URL --device iPhone15 -x 500 --emulate-timezone Asia/Tokyo");
  EXPECT_EQ(request.browser_width, 500U);
  EXPECT_EQ(request.browser_height, 852U);
  EXPECT_TRUE(request.emulate_mobile && request.emulate_disable_usb);
  EXPECT_FALSE(request.emulate_disable_bluetooth);
  // The default name holds the current time, so only its shape can be compared.
  EXPECT_THAT(request.output_path.native(),
              testing::MatchesRegex("quovix-[0-9]{8}T[0-9]{6}Z-image.png"));
}

TEST_F(RenderRequests, ValuesAreSplitAndCombined) {
  // --accept-language replaces the value given by -H, leaving one entry. The other header is split
  // at its first colon only, so its value keeps "a:b", and the padding around both parts is gone.
  EXPECT_THAT(one("URL -H accept-language:fr -H ·X·:·a:b --accept-language en").additional_headers,
              ElementsAre(Pair("Accept-Language", "en"), Pair("X", "a:b")));
  // Split at the first "=" only, so a credential may itself contain one.
  EXPECT_THAT(one("URL --navigator-credential ·pin·=·a=b").navigator_credentials,
              ElementsAre(Pair("pin", "a=b")));
  // The doubled comma makes an empty choice, which is dropped.
  const auto expectation = one("URL --llm-format-expects Yes·,,·No").llm_format_expectations;
  EXPECT_THAT(std::get<TextMatches>(expectation.value()).choices, ElementsAre("Yes", "No"));
  // Asking for the outline also turns on tagging, though the line does not mention it.
  EXPECT_TRUE(one("URL -t pdf --pdf-generate-document-outline")
                  .pdf_output_instructions.generate_tagged_pdf);

  // A GIF with a duration counts as video, so --image-width ends up in the video instructions.
  const auto animation = one("URL -t gif --image-duration 2 --image-width 90");
  EXPECT_TRUE(animation.is_video_like());
  EXPECT_EQ(animation.video_output_instructions.duration, 2);
  EXPECT_EQ(animation.video_output_instructions.width, 90U);
}

TEST_F(RenderRequests, SeveralUrlsShareNoFile) {
  const auto requests = build(
                            "URL URL -f out/a.png --har a.har --trace t.trace.json --axtree t.txt "
                            "--navigate go --navigator-type stub --navigator-captures-video v.mp4")
                            .value();
  // Numbers start at 1 and go before the last extension only, which turns "t.trace.json" into
  // "t.trace-2.json". The directory "out" is kept.
  const auto& second = requests.at(1);
  EXPECT_EQ(requests[0].output_path, "out/a-1.png");
  EXPECT_EQ(second.output_path, "out/a-2.png");
  EXPECT_EQ(second.har_path, "a-2.har");
  EXPECT_EQ(second.axtree_sidecar->path, "t-2.txt");
  EXPECT_EQ(second.navigator_video->path, "v-2.mp4");
  EXPECT_EQ(second.trace_path, "t.trace-2.json");
  EXPECT_FALSE(second.trace_gzip);

  const auto piped = build("URL URL -f - --warc a.warc").value();
  EXPECT_EQ(piped[1].warc_path, "a-2.warc");
  // For standard output each page is first written to its own file in the temporary directory.
  EXPECT_EQ(piped[1].output_path.parent_path(), temp_.path());
  EXPECT_NE(piped[0].output_path, piped[1].output_path);
}

TEST_F(RenderRequests, NavigatorStaysOnItsOriginOrInItsDirectory) {
  const auto web = one("URL --navigator-allow-url https://b.test/*").navigator_allowlist.value();
  EXPECT_TRUE(web.allows("http://a.test:81/x") && web.allows("https://b.test/y"));
  EXPECT_FALSE(web.allows("http://a.test/x"));

  const auto page = file("page.html", "<p>no doctype");
  const auto local = one("DIR/page.html");
  EXPECT_TRUE(local.navigator_allowlist->allows(local.url));
  // This file is never created, so the decision rests on the path alone; directories below the
  // page's own are included.
  EXPECT_TRUE(local.navigator_allowlist->allows(file_url(page.parent_path() / "sub/next.html")));
  EXPECT_FALSE(local.navigator_allowlist->allows(file_url(temp_.path() / "chrome.log")));
}

TEST_F(RenderRequests, LocalFilesAreCopiedOnlyWhenTheBrowserWouldMisreadThem) {
  const auto notes = file("a#1.txt", "text");
  // Left unescaped, "#" would start a fragment and the browser would look for a file named "a".
  // The URL still points into the original directory, so nothing was copied.
  EXPECT_EQ(one("DIR/a#1.txt").url, directory_url(notes.parent_path()) + "a%231.txt");

  // Without an extension the browser could not tell that this is HTML. The copy's text has to name
  // the original directory, since it no longer lies there.
  file("page", "<p>hello");
  const auto as_html = one("DIR/page");
  EXPECT_EQ(as_html.local_directory, notes.parent_path());
  EXPECT_THAT(read_file(file_url_path(as_html.url).value()).value(),
              HasSubstr(directory_url(notes.parent_path())));

  // A stated type is conveyed by the copy's extension, and the content stays byte for byte the
  // same.
  const auto as_text = file_url_path(one("DIR/page --input-mimetype text/plain").url).value();
  EXPECT_EQ(as_text.extension(), ".txt");
  EXPECT_EQ(read_file(as_text), "<p>hello");
}

TEST_F(RenderRequests, StandardInputIsHtmlUnlessItIsASitemap) {
  const auto copy = [&](bool is_sitemap) {
    // An ordinary open file takes the place of standard input, so the test does not touch the
    // descriptor of the process.
    const auto input = open_file(file("input", "hello"), O_RDONLY).value();
    const auto target = resolve_input("-", {temp_.path(), std::nullopt, is_sitemap, input.get()});
    const auto path = file_url_path(target.value().url).value();
    // A copy directly in temp_ would share its directory with other files of the run, and a local
    // page's directory is what the navigator may open.
    EXPECT_NE(path.parent_path(), temp_.path());
    return ascii_lower(read_file(path).value());
  };
  EXPECT_THAT(copy(false), HasSubstr("<!doctype html>"));
  // A sitemap is data to be parsed, so no doctype may be put in front of it.
  EXPECT_EQ(copy(true), "hello");
}

TEST(PostProcess, SettlesTheRunWideOptions) {
  // The line has no --server, yet the result is in server mode, with private addresses blocked and
  // the loopback address as default.
  const auto server =
      processed("--server-bind-port 1 --server-queue-requests 5 --server-basic-auth a:b -");
  EXPECT_TRUE(server.server && server.block_private_ips);
  EXPECT_FALSE(server.insecure_web_mode);
  EXPECT_EQ(server.server_bind_address, "127.0.0.1");
  EXPECT_EQ(server.server_max_concurrency, 2U);
  // Kept as the Base64 of "a:b", the form in which HTTP Basic authentication sends it.
  EXPECT_EQ(server.server_basic_auth, "YTpi");
  // A Unix socket has no port, so no default may be filled in.
  EXPECT_EQ(processed("--server-bind-address unix:/s").server_bind_port, std::nullopt);

  // Quiet wins over the level asked for, and a timeout of 0 means no timeout rather than one that
  // expires at once.
  const auto run = processed("- -q -l debug --container --process-timeout 0");
  EXPECT_TRUE(run.insecure_web_mode && run.no_sandbox);
  EXPECT_EQ(run.log_level, log::Level::Off);
  EXPECT_EQ(run.process_timeout, std::nullopt);
}

}  // namespace
}  // namespace quovix
