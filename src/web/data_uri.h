#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quovix {

struct DecodedPayload {
  std::string mime_type;  ///< Lower case; may be empty.
  std::string bytes;
  std::optional<std::string> charset;
};

/// Whether `text` begins with "data:" in any case.
bool is_data_uri(std::string_view text);

/// Decodes a data: URI of at most 10 MiB.
Result<DecodedPayload> decode_payload(std::string_view uri);

/// Writes a page given as a data: URI into a new directory of its own under `root`, and gives
/// the file's URL. HTML is normalised on the way. The caller removes `root`.
Result<std::string> convert_data_uri_to_file(std::string_view uri,
                                             const std::filesystem::path& root);

/// Writes a file to be uploaded as `name` into a new directory under `root`.
Result<std::filesystem::path> materialize_data_uri_file(std::string_view uri,
                                                        const std::filesystem::path& root,
                                                        std::string_view name);

/// `name` reduced to a harmless file name, which may be empty.
std::string upload_filename(std::string_view name);

}  // namespace quovix
