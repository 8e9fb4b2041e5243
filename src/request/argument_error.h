/*
 * Defines the error for a broken argument rule and the result type that carries it. A check
 * returns `Checked<T>` and fails through `refuse`, which builds an ArgumentError from a kind and
 * its details. The message is formatted at once and stored, so the error keeps no reference to the
 * details, and callers can branch on the kind while showing the text.
 */
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/format.h"
#include "base/result.h"

namespace quovix {

/// A rule that a command line or a render request broke. The same message serves the terminal,
/// the HTTP API and MCP.
class ArgumentError {
 public:
  // A new kind also needs a case in `pattern`, whose placeholders settle which details must be
  // passed with it. The enum is unscoped, so the kinds are written `ArgumentError::UnknownDevice`,
  // without `Kind`.
  enum Kind {
    NoFfmpegEncoderForOutputType,
    CannotSupplyStdinMultipleTimes,
    CannotCreateTempFile,
    CannotComputeSequenceName,
    InvalidURLProtocol,
    UnknownInputMimetype,
    InputMimetypeRequiresLocalInput,
    NoUrlsProvided,
    ImageTypeDoesNotSupportDuration,
    ImageTypeDoesNotSupportFramerate,
    InvalidHeaderString,
    ZeroConcurrency,
    ZeroBlocklistInterval,
    ZeroAdblockInterval,
    ZeroMaxLinks,
    CannotSpecifyJavascriptAndJavascriptFile,
    JavascriptFileDoesNotExist,
    CannotReadJavascriptFile,
    PortSpecifiedWithUnixSocket,
    TimeoutCannotBeLessThanDuration,
    InvalidDeviceScaleFactor,
    InvalidBrowserWidth,
    InvalidBrowserHeight,
    InvalidOutputDimension,
    InvalidFramerate,
    InvalidDuration,
    InvalidSeconds,
    InvalidProcessTimeout,
    InvalidEmulatedTouchPoints,
    InvalidNavigatorMaxSteps,
    InvalidNavigatorStepTimeout,
    InvalidMarkdownSelector,
    FullPageNotSupportedForOutputType,
    FullPageNotSupportedForAnimatedImage,
    NotAValidCookieString,
    UnknownDevice,
    InvalidGeoUri,
    InvalidTimezone,
    EmptyLlmFormatPrompt,
    EmptyLlmFormatExpects,
    InvalidLlmJsonSchema,
    InvalidLlmFormatModel,
    LlmFormatterRejectsOptions,
    LlmFormatterNotConfigured,
    EmptyNavigatorGoal,
    EmptyNavigatorSuccessCondition,
    InvalidNavigatorConnectionString,
    InvalidNavigatorAllowUrl,
    NavigatorTypeNotConfigured,
    InvalidNavigatorCredential,
    InvalidNavigatorFile,
    NavigatorFileNotDataUri,
    NavigatorVideoMustBeVideoFormat,
    NavigatorVideoCaptureRequiresNavigation,
    FileDoesNotExist,
    DataUriDecodeFailed,
    InvalidSignedUrlConfig,
    SignedUrlMaxAgeWithoutSignedUrl,
    PrometheusBindRequiresAddressAndPort,
    PrometheusFlagRequiresPrometheusEnabled,
    ZeroCacheTtl,
    CacheOptionWithoutCache,
    ServerFlagRequiresServerMode,
    ZeroQueueRequests,
    ZeroMaxConnections,
    EmptyCaptureSelector,
    CaptureSelectorWithFullPage,
    ImageSelectorForNonImageOutput,
    VideoSelectorForNonVideoOutput,
    PixelFormatForNonBmpOutput,
    SitemapForNonWarcOutput,
    InvalidWarcUrlGlob,
    InvalidCssSelector,
    CrawlLinksForNonWarcOutput,
    SitemapRequiresSingleUrl,
    SitemapWithNavigate,
    ArchiveCdxWithoutWarc,
    PdfOptionForNonPdfOutput,
    MarkdownOptionForNonMarkdownOutput,
    VideoOptionForNonVideoOutput,
    FileOutputNotAllowedInServerMode,
    StdioNotAllowedInHttpServerMode,
    StdioReservedFdInMcpMode,
    StdioStdoutConflict,
    InvalidStdioEndpoints,
    StdioWithMultipleUrls,
  };

  /// `details` fill the placeholders of the kind's message, in order.
  template <typename... Details>
  explicit ArgumentError(Kind kind, const Details&... details)
      : kind_(kind), message_(fmt::format(fmt::runtime(pattern(kind)), details...)) {}

  Kind kind() const { return kind_; }
  // The reference is valid only as long as the error itself; copy the string to keep it longer.
  const std::string& message() const { return message_; }

 private:
  // Static, because the constructor calls it while message_ is still being built. It yields the
  // raw pattern with its placeholders unfilled.
  static std::string_view pattern(Kind kind);

  Kind kind_;
  std::string message_;
};

// Lives in the namespace of the class, so an unqualified `to_string(error)` finds it by
// argument-dependent lookup.
inline std::string to_string(const ArgumentError& error) { return error.message(); }

// `Checked<>` is for a check that yields no value, only success or a refusal.
template <typename T = void>
using Checked = Result<T, ArgumentError>;

/// The failure of a `Checked`: `return refuse(ArgumentError::UnknownDevice, name);`
template <typename... Details>
std::unexpected<ArgumentError> refuse(ArgumentError::Kind kind, const Details&... details) {
  // The result names no value type, so the same call can be returned from a function with any
  // `Checked<T>`.
  return std::unexpected(ArgumentError(kind, details...));
}

}  // namespace quovix
