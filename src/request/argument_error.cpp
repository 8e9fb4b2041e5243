/*
 * Supplies the message text for each kind of argument error, as fmt patterns. The ArgumentError
 * constructor looks up the pattern and fills its placeholders with the details given where the
 * error is raised, so the number and order of placeholders are a contract with those places. The
 * compiler does not check it, because the pattern is passed as a runtime string: with too few
 * details fmt throws, and surplus ones are dropped without notice. A literal brace in a message
 * would have to be doubled.
 */
#include "request/argument_error.h"

#include <utility>

namespace quovix {

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new kind that lacks a message. The views refer to string literals, which live as long as the
// program.
std::string_view ArgumentError::pattern(Kind kind) {
  switch (kind) {
    case NoFfmpegEncoderForOutputType:
      return "The loaded FFmpeg libraries provide no encoder for {} output";
    case CannotSupplyStdinMultipleTimes:
      return "You cannot supply stdin as an argument multiple times";
    case CannotCreateTempFile:
      return "Cannot create temp file";
    case CannotComputeSequenceName:
      return "Cannot compute sequence naming from path";
    case InvalidURLProtocol:
      return "Invalid URL protocol";
    case UnknownInputMimetype:
      return "--input-mimetype {} is not a recognized MIME type";
    case InputMimetypeRequiresLocalInput:
      return "--input-mimetype requires a local file or stdin input";
    case NoUrlsProvided:
      return "No URLS provided";
    case ImageTypeDoesNotSupportDuration:
      // Adjacent literals are joined with nothing between them, so the space before the closing
      // quote is what keeps the words apart.
      return "You specified image duration but the image type you requested does not support "
             "duration";
    case ImageTypeDoesNotSupportFramerate:
      return "You specified an image framerate but the image type you requested does not support "
             "animation";
    case InvalidHeaderString:
      return "You specified an invalid header string";
    case ZeroConcurrency:
      return "You specified a max concurrency of 0, which is invalid";
    case ZeroBlocklistInterval:
      return "You specified a blocklist update interval of 0 seconds, which is invalid";
    case ZeroAdblockInterval:
      return "You specified an adblock update interval of 0 seconds, which is invalid";
    case ZeroMaxLinks:
      // As the seed page counts, a cap of 1 leaves room for the seed alone, and 0 would not even
      // allow that.
      return "--crawl-max-links must be at least 1; the cap counts the seed page";
    case CannotSpecifyJavascriptAndJavascriptFile:
      return "You cannot specify both javascript and javascript-file";
    case JavascriptFileDoesNotExist:
      return "Javascript file does not exist";
    case CannotReadJavascriptFile:
      return "Cannot read Javascript file";
    case PortSpecifiedWithUnixSocket:
      return "Cannot specify a port when using a Unix socket address";
    case TimeoutCannotBeLessThanDuration:
      return "Timeout cannot be less than the duration of animated image or movie";
    case InvalidDeviceScaleFactor:
      // The lower bound is open and the upper one closed: 0 is out of range and 5 is within it.
      // The limits in the range messages are plain text, so a change to a limit has to be made
      // here as well.
      return "Device scale factor {} is out of range (must be greater than 0 and at most 5)";
    case InvalidBrowserWidth:
      // The dash in the range is not an ASCII character, so the source encoding matters for this
      // text, and so does the encoding of whatever displays it.
      return "Browser width {} is out of range (must be 1–7680)";
    case InvalidBrowserHeight:
      return "Browser height {} is out of range (must be 1–7680)";
    case InvalidOutputDimension:
      return "Image/video dimension {} is out of range (must be 1–15360)";
    case InvalidFramerate:
      return "Framerate {} is out of range (must be 1–120)";
    case InvalidDuration:
      return "Duration {} is out of range (must be greater than 0 and at most 3600)";
    case InvalidSeconds:
      // The first detail names the setting and the second is its value: "Delay" and -1 give "Delay
      // -1 is out of range". Swapped details would still format, but read wrongly.
      return "{} {} is out of range (must be a finite, non-negative number of seconds)";
    case InvalidProcessTimeout:
      // Unlike with InvalidSeconds, negative numbers are legal here, since 0 or less switches the
      // timeout off. What is left to refuse is infinity and NaN.
      return "--process-timeout {} is out of range (must be a finite number of seconds; 0 or less "
             "means no timeout)";
    case InvalidEmulatedTouchPoints:
      return "Touch points {} is out of range (must be 1–16)";
    case InvalidNavigatorMaxSteps:
      return "Navigator max steps {} is out of range (must be 1–1000)";
    case InvalidNavigatorStepTimeout:
      // The pattern adds the unit itself, so the detail is a bare number: 700 gives "Navigator
      // step timeout 700s is out of range".
      return "Navigator step timeout {}s is out of range (must be 1–600)";
    case InvalidMarkdownSelector:
      // Despite the wider name of the kind, the text speaks only of an empty selector, so it does
      // not suit one that fails to parse.
      return "Markdown selector cannot be empty";
    case FullPageNotSupportedForOutputType:
      return "Full page capture is not supported for {} output";
    case FullPageNotSupportedForAnimatedImage:
      return "Full page capture is not supported for animated image output; remove --full-page or "
             "--image-duration";
    case NotAValidCookieString:
      return "Not a valid cookie string";
    case UnknownDevice:
      // The quotes make an empty name, or one with spaces at its ends, visible in the message.
      return "Unknown device '{}'. Use --device-list to see available devices.";
    case InvalidGeoUri:
      // Takes the URI as it was given, then what is wrong with it.
      return "Invalid geo URI '{}': {}";
    case InvalidTimezone:
      return "Unknown timezone '{}' (not found in the system tz database; expects an IANA id like "
             "'Asia/Tokyo')";
    case EmptyLlmFormatPrompt:
      return "LLM format prompt cannot be empty";
    case EmptyLlmFormatExpects:
      return "LLM format expects cannot be empty";
    case InvalidLlmJsonSchema:
      return "LLM format expects is not a valid JSON Schema: {}";
    case InvalidLlmFormatModel:
      // The list of valid models has to arrive as one detail that is already joined. Passing the
      // models one by one would show the first and drop the rest.
      return "Invalid LLM format model '{}'. Valid models: {}";
    case LlmFormatterRejectsOptions:
      return "LLM formatter rejected options: {}";
    case LlmFormatterNotConfigured:
      return "LLM output requires --llm-format-model (e.g. ollama, anthropic, openai); there is no "
             "default model";
    case EmptyNavigatorGoal:
      return "LLM navigator goal cannot be empty";
    case EmptyNavigatorSuccessCondition:
      return "LLM navigator success condition cannot be empty";
    case InvalidNavigatorConnectionString:
      return "Invalid navigator connection string: {}";
    case InvalidNavigatorAllowUrl:
      return "Invalid --navigator-allow-url glob: {}";
    case NavigatorTypeNotConfigured:
      return "--navigate requires --navigator-type (e.g. ollama, anthropic, openai); there is no "
             "default navigator";
    case InvalidNavigatorCredential:
      return "Invalid navigator credential format '{}'. Expected 'key=value'.";
    case InvalidNavigatorFile:
      return "Invalid navigator file '{}'. Expected 'name=/path/to/file' or "
             "'name=data:<mime>;base64,...'.";
    case NavigatorFileNotDataUri:
      // In server mode only the second form named by InvalidNavigatorFile remains, the inline data
      // URL. A well-formed 'name=/path/to/file' therefore needs this message and not the one about
      // the format.
      return "Navigator file '{}' must be a base64 data URL in server mode; local file paths are "
             "not accepted.";
    case NavigatorVideoMustBeVideoFormat:
      return "Navigator video path must have a video extension (webm, mp4, mkv, etc.): {}";
    case NavigatorVideoCaptureRequiresNavigation:
      return "Navigator video capture requires --navigate to be specified";
    case FileDoesNotExist:
      return "File does not exist: {}";
    case DataUriDecodeFailed:
      return "Failed to decode data URI: {}";
    case InvalidSignedUrlConfig:
      return "Invalid --server-signed-url config: {}";
    case SignedUrlMaxAgeWithoutSignedUrl:
      return "--server-signed-url-max-age requires --server-signed-url";
    case PrometheusBindRequiresAddressAndPort:
      return "--server-prometheus-bind-address and --server-prometheus-bind-port must be set "
             "together";
    case PrometheusFlagRequiresPrometheusEnabled:
      // The detail is the name of the flag and opens the sentence, so one kind can serve several
      // flags. The other patterns that begin with a placeholder and go on with "requires" work the
      // same way.
      return "{} requires --server-enable-prometheus";
    case ZeroCacheTtl:
      return "You specified a cache TTL of 0 seconds, which is invalid";
    case CacheOptionWithoutCache:
      return "{} requires --server-cache";
    case ServerFlagRequiresServerMode:
      return "{} requires server mode; pass --server or a --server-bind-* flag";
    case ZeroQueueRequests:
      return "You specified a queue size of 0, which is invalid";
    case ZeroMaxConnections:
      return "--server-max-connections must be at least 1";
    case EmptyCaptureSelector:
      return "Capture selector cannot be empty";
    case CaptureSelectorWithFullPage:
      return "--image-selector / --video-selector cannot be combined with --full-page";
    case ImageSelectorForNonImageOutput:
      return "--image-selector requires an image output type";
    case VideoSelectorForNonVideoOutput:
      return "--video-selector requires a video output type";
    case PixelFormatForNonBmpOutput:
      return "--bmp-pixel-format requires bmp output";
    case SitemapForNonWarcOutput:
      // The options are listed in the text and not passed as a detail, so an option that joins
      // this rule has to be added here too.
      return "--crawl-url-is-sitemap, --crawl-sitemap-max-depth, --crawl-max-links, and "
             "--crawl-allow-url/--crawl-deny-url require warc or wacz output";
    case InvalidWarcUrlGlob:
      return "invalid --crawl-allow-url/--crawl-deny-url glob: {}";
    case InvalidCssSelector:
      // The detail completes "for", so it tells what the selector was meant for. The selector text
      // itself does not belong here.
      return "invalid CSS selector for {}";
    case CrawlLinksForNonWarcOutput:
      return "--crawl-links and its options (--crawl-link-depth, --crawl-link-selector) require "
             "warc or wacz output";
    case SitemapRequiresSingleUrl:
      return "--crawl-url-is-sitemap captures one manifest; pass a single target URL";
    case SitemapWithNavigate:
      return "--crawl-url-is-sitemap cannot be combined with --navigate";
    case ArchiveCdxWithoutWarc:
      // Either source of a WARC is enough, so the message names both ways out.
      return "{} requires a WARC: warc output or a WARC sidecar";
    case PdfOptionForNonPdfOutput:
      return "{} requires pdf output";
    case MarkdownOptionForNonMarkdownOutput:
      return "{} requires markdown output";
    case VideoOptionForNonVideoOutput:
      return "{} requires a video output type";
    case FileOutputNotAllowedInServerMode:
      return "-f/--file-name (file output) is not supported in server or MCP server mode";
    case StdioNotAllowedInHttpServerMode:
      return "stdio:// (navigator or formatter) is not supported in HTTP server mode";
    case StdioReservedFdInMcpMode:
      // Descriptors 0 and 1 are stdin and stdout, which carry the protocol itself when MCP runs
      // over stdio. A number after the scheme picks another descriptor, as 3 does in the example.
      return "stdio:// cannot use fd 0/1 in MCP mode ; pass an explicit inherited fd, e.g. "
             "stdio://3";
    case StdioStdoutConflict:
      // `-f -` sends the output to stdout as well, so the two streams would mix.
      return "bare stdio:// writes to stdout, which conflicts with -f -";
    case InvalidStdioEndpoints:
      return "Invalid stdio:// endpoints: {}";
    case StdioWithMultipleUrls:
      return "stdio:// navigator/formatter requires exactly one URL: multiple URLs would "
             "interleave frames on the shared stream";
  }
  // Getting here is undefined behaviour, so every enumerator needs a case that returns.
  std::unreachable();
}

}  // namespace quovix
