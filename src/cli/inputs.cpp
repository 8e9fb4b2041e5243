/*
 * Maps one positional argument to a RenderTarget, copying the content into a temporary directory
 * when the browser could not load it properly from where it is. resolve_input sorts the argument
 * by form and hands standard input and local paths to their own functions. Both may normalize HTML
 * and write it to a fresh directory under temp_dir. Failures to make or write a copy are logged in
 * detail and reported to the caller as one general error.
 */
#include "cli/inputs.h"

#include "base/log.h"
#include "base/text.h"
#include "web/data_uri.h"
#include "web/html_document.h"
#include "web/url_helpers.h"

namespace quovix {
namespace {

constexpr std::string_view kHtml = "text/html";

// The type assumed when none was declared. It names no charset, so none is passed on to the HTML
// normalization as if the user had chosen it.
InputMimetype plain_html() { return {std::string(kHtml), std::nullopt, "html"}; }

// The log gets the step and the system's message, while the caller gets only the general error.
// Returning std::unexpected lets this be used directly in a return statement of any Checked
// function here.
std::unexpected<ArgumentError> temp_file_failure(std::string_view step, std::string_view error) {
  log::error("Tempfile {} error: {}", step, error);
  return refuse(ArgumentError::CannotCreateTempFile);
}

/// A page may load the files beside it, so each copy gets a directory of its own.
Checked<fs::path> new_copy_path(const fs::path& temp_dir, std::string_view extension) {
  auto directory = TempPath::create_directory(temp_dir, "input-");
  if (!directory) return temp_file_failure("creation", directory.error());
  // release() keeps the directory when this function returns, for the browser has yet to read the
  // copy. From then on it lasts as long as temp_dir.
  return directory->release() / fmt::format("input.{}", extension);
}

// Copies the stream in chunks, so the input need not fit in memory here. commit comes last, so a
// read that fails returns before the file is completed.
Result<> copy_stream(int from, const fs::path& path) {
  QUOVIX_TRY_ASSIGN(auto file, OutputFile::create(path));
  QUOVIX_TRY(read_chunks(from, file.sink()));
  return file.commit();
}

Checked<RenderTarget> resolve_stdin(const InputContext& context) {
  // Standard input has no name to judge by, so undeclared content is taken as HTML.
  const auto mime = context.mime.value_or(plain_html());
  QUOVIX_TRY_ASSIGN(const auto path, new_copy_path(context.temp_dir, mime.extension));
  // The stream can be read only once, so it is stored first and normalized from the stored copy.
  if (auto copied = copy_stream(context.stdin_fd, path); !copied)
    return temp_file_failure("copy", copied.error());
  // A sitemap must reach its reader unchanged, and content that is not HTML has nothing to
  // normalize.
  if (context.is_sitemap || mime.essence != kHtml) return RenderTarget{file_url(path)};
  // When normalization yields nothing, the copy is already usable as it is. Otherwise the result
  // overwrites it under the same name, so the URL is the same either way.
  if (const auto html = normalize_html_file(path, {.charset = mime.charset})) {
    if (auto written = write_file(path, *html); !written)
      return temp_file_failure("normalization write", written.error());
  }
  return RenderTarget{file_url(path)};
}

// What to write in place of the original, and the extension that tells the browser its type.
struct ConvertedCopy {
  std::string bytes;
  std::string_view extension;
};

/// The browser takes a file's type from its name, so a file that is named otherwise is copied.
/// Absent when the file is to be loaded in place.
std::optional<ConvertedCopy> convert(const fs::path& path,
                                     const std::optional<InputMimetype>& declared) {
  // Without a declared type, the extension decides, and a file that does not imply HTML needs no
  // help from here.
  if (!declared && mime_for_path(path) != kHtml) return std::nullopt;
  const auto mime = declared.value_or(plain_html());
  const HtmlNormalizeOptions options{mime.charset, directory_url(path.parent_path())};
  // The name already suits the type, so a copy is worth making only for HTML that normalization
  // changed. A PNG declared as PNG, for example, is loaded in place.
  if (path_implies_mime(path, mime.essence)) {
    auto html = mime.essence == kHtml ? normalize_html_file(path, options) : std::nullopt;
    if (!html) return std::nullopt;
    return ConvertedCopy{std::move(*html), "html"};
  }

  std::error_code error;
  // file_size returns the largest possible number on an error, so a file whose size cannot be told
  // is loaded in place just like one that is too big. The check precedes the read, which takes the
  // whole file into memory.
  if (fs::file_size(path, error) > kMaxInputBytes) return std::nullopt;
  auto bytes = read_file(path);
  if (!bytes) return std::nullopt;
  // HTML that leaves its directory goes through the relocation variant, whose options carry the
  // URL of the original directory. Other types are copied byte for byte.
  if (mime.essence == kHtml)
    return ConvertedCopy{normalize_for_relocation(*bytes, options), "html"};
  return ConvertedCopy{std::move(*bytes), mime.extension};
}

Checked<RenderTarget> resolve_local_file(const std::string& argument, const InputContext& context) {
  std::error_code error;
  // Makes the path absolute and resolves symbolic links. It needs the file to exist, so a missing
  // one already fails here.
  const auto path = fs::canonical(argument, error);
  // Directories, FIFOs and devices are refused along with missing files. The path must be valid
  // UTF-8 as well, because it is turned into the text of a URL. The message names the argument as
  // typed, not the resolved path.
  if (error || !fs::is_regular_file(path, error) || !is_valid_utf8(path.native()))
    return refuse(ArgumentError::FileDoesNotExist, argument);

  const auto copy = convert(path, context.mime);
  // Covers both a file that needs no copy and one that could not be copied within the limits. The
  // target then carries no separate directory.
  if (!copy) return RenderTarget{file_url(path)};
  QUOVIX_TRY_ASSIGN(const auto copy_path, new_copy_path(context.temp_dir, copy->extension));
  if (auto written = write_file(copy_path, copy->bytes); !written)
    return temp_file_failure("write", written.error());
  // The URL now points into the temporary directory, so the original directory is passed along
  // with it.
  return RenderTarget{file_url(copy_path), path.parent_path()};
}

}  // namespace

// The order of the tests matters, since each one relies on the earlier forms having been ruled
// out.
Checked<RenderTarget> resolve_input(const std::string& argument, const InputContext& context) {
  if (argument == "-") return resolve_stdin(context);
  // Must come before the test for "://". A URI such as "data:text/html,hi" does not contain that
  // and would be looked up as a local file.
  if (is_data_uri(argument)) {
    auto url = convert_data_uri_to_file(argument, context.temp_dir);
    if (!url) return refuse(ArgumentError::DataUriDecodeFailed, url.error());
    return RenderTarget{std::move(*url)};
  }
  // Text without "://" is a path, so "example.com" is looked up as a file and not as a web
  // address.
  if (!argument.contains("://")) return resolve_local_file(argument, context);
  if (starts_with_ignore_case(argument, "http:") || starts_with_ignore_case(argument, "https:"))
    return RenderTarget{argument};
  return refuse(ArgumentError::InvalidURLProtocol);
}

}  // namespace quovix
