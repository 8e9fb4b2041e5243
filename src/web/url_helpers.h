#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quovix {

/// Whether two texts name the same resource, ignoring one trailing "/" of the path. Texts that
/// are not URLs are compared without regard to case.
bool urls_equivalent(std::string_view a, std::string_view b);

/// The registrable domain of a canonical host name by the public suffix list, private section
/// included. Absent for IP addresses and for names that are themselves a suffix.
std::optional<std::string> registrable_domain(std::string_view host);

/// The public suffix that ends a canonical host name, "co.uk" for "a.example.co.uk"; the last
/// label when no rule of the list covers the name. Absent for IP addresses.
std::optional<std::string> public_suffix(std::string_view host);

/// What makes URLs "the same site": the registrable domain, or host and port for IP addresses
/// and for names that no public-suffix rule covers.
std::optional<std::string> crawl_scope_key(std::string_view url);

bool same_registrable_domain(std::string_view a, std::string_view b);

/// Whether `text` begins with a scheme other than http and https.
bool has_non_http_scheme(std::string_view text);

/// `href` made absolute against `base`. An absolute http(s) `href` is returned as written.
std::optional<std::string> resolve_url(std::string_view base, std::string_view href);

/// The text without its fragment, as a URL. A text that is not a URL is returned as it stands.
std::string without_fragment(std::string_view text);

/// The URL of an absolute path. Only what would change its meaning is escaped.
std::string file_url(const std::filesystem::path& path);

/// As `file_url`, ending in "/" so that relative references resolve inside the directory.
std::string directory_url(const std::filesystem::path& directory);

/// The path that a file URL names. Its host is ignored, because the browser reads
/// `file://127.0.0.1/x` from the local disk too. Absent for other URLs and for paths with a NUL.
std::optional<std::filesystem::path> file_url_path(std::string_view url);

}  // namespace quovix
