#include "web/data_uri.h"

#include "base/encoding.h"
#include "base/file.h"
#include "base/log.h"
#include "base/text.h"
#include "web/html_document.h"
#include "web/mime.h"
#include "web/percent_encoding.h"
#include "web/url_helpers.h"

namespace quovix {
namespace {

constexpr std::string_view kScheme = "data:";

struct Purpose {
  std::string_view directory_prefix;
  std::string_view directory_in_log;
  std::string_view file_in_log;
};

constexpr Purpose kPage{"data-uri-", "Data URI temp subdirectory", "Data URI temp file"};
constexpr Purpose kUpload{"nav-file-", "Navigator file temp subdirectory", "Navigator file"};

/// A directory for each file keeps names apart, and is all that a page in it may read.
Result<fs::path> write_alone(const fs::path& root, const Purpose& purpose, const std::string& name,
                             std::string_view bytes) {
  auto directory = TempPath::create_directory(root, purpose.directory_prefix);
  if (!directory) {
    log::error("{} creation error: {}", purpose.directory_in_log, directory.error());
    return fail("Failed to create temp file");
  }
  if (auto written = write_file(directory->path() / name, bytes); !written) {
    log::error("{} write error: {}", purpose.file_in_log, written.error());
    return fail("Failed to write temp file");
  }
  return directory->release() / name;
}

}  // namespace

bool is_data_uri(std::string_view text) { return starts_with_ignore_case(text, kScheme); }

Result<DecodedPayload> decode_payload(std::string_view uri) {
  if (uri.size() > kMaxInputBytes)
    return fail("Data URI size {} bytes exceeds maximum of 10MB", uri.size());
  auto parts = is_data_uri(uri) ? split_once(uri.substr(kScheme.size()), ",") : std::nullopt;
  if (!parts) return fail("Invalid data URI format");

  auto [header, data] = *parts;
  auto bytes = ascii_lower(header).contains(";base64") ? base64_decode(data) : percent_decode(data);
  if (!bytes) return fail("Base64 decode failed: {}", bytes.error());
  return DecodedPayload{mime_essence(header), std::move(*bytes), mime_charset(header)};
}

Result<std::string> convert_data_uri_to_file(std::string_view uri, const fs::path& root) {
  QUOVIX_TRY_ASSIGN(auto payload, decode_payload(uri));
  auto extension = extension_for_mime(payload.mime_type).value_or("html");
  if (extension == "html") {
    if (auto html = normalize_html(payload.bytes, {.charset = payload.charset}))
      payload.bytes = std::move(*html);
  }
  QUOVIX_TRY_ASSIGN(auto path,
                    write_alone(root, kPage, fmt::format("page.{}", extension), payload.bytes));
  return file_url(path);
}

Result<fs::path> materialize_data_uri_file(std::string_view uri, const fs::path& root,
                                           std::string_view name) {
  QUOVIX_TRY_ASSIGN(auto payload, decode_payload(uri));
  auto file_name = upload_filename(name);
  if (file_name.empty()) file_name = "file";
  if (!file_name.contains('.'))
    file_name += fmt::format(".{}", extension_for_mime(payload.mime_type).value_or("bin"));
  return write_alone(root, kUpload, file_name, payload.bytes);
}

std::string upload_filename(std::string_view name) {
  std::string safe;
  while (!name.empty()) {
    char first = name.front();
    pop_char(name);
    safe += is_ascii_alnum(first) || first == '-' || first == '.' ? first : '_';
  }
  return std::string(trim_chars(safe, "-._"));
}

}  // namespace quovix
