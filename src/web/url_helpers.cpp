/*
 * Answers questions about URLs given as text: whether two are equivalent or belong to one site,
 * what a reference resolves to, and how file paths and file URLs convert into each other. Most of
 * it parses with Url, changes or reads the parts and writes them back. The site functions add the
 * public suffix list built into libpsl, asked through ask_suffix_list.
 */
#include "web/url_helpers.h"

#include <libpsl.h>

#include "base/text.h"
#include "web/percent_encoding.h"
#include "web/url.h"
#include "web/url_host.h"

namespace quovix {
namespace {

/// Whether the list has a rule for the name's top-level domain, as it has not for "test".
bool has_suffix_rule(const std::string& domain) {
  const char* suffix = psl_unregistrable_domain(psl_builtin(), domain.c_str());
  // Without PSL_TYPE_NO_STAR_RULE the list's implicit "*" rule would make any unknown last label a
  // suffix, "test" included.
  return suffix &&
         psl_is_public_suffix2(psl_builtin(), suffix, PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE);
}

/// Puts one of the public-suffix list's questions about a host name; an address has no answer.
std::optional<std::string> ask_suffix_list(std::string_view host,
                                           const char* (*question)(const psl_ctx_t*, const char*)) {
  if (host_ip_address(host)) return std::nullopt;
  if (host.ends_with('.')) host.remove_suffix(1);
  std::string name(host);
  // The answer points into `name`, so it is copied before that string goes away.
  const char* answer = question(psl_builtin(), name.c_str());
  return answer ? std::optional<std::string>(answer) : std::nullopt;
}

}  // namespace

bool urls_equivalent(std::string_view a, std::string_view b) {
  auto first = Url::parse(a);
  auto second = Url::parse(b);
  if (!first || !second) return equals_ignore_case(a, b);
  for (Url* url : {&*first, &*second}) {
    url->username.clear();
    url->password.clear();
    // Removes one slash from each side: "/a/" equals "/a", but "/a//" does not.
    if (url->path.ends_with('/')) url->path.pop_back();
  }
  return *first == *second;
}

std::optional<std::string> registrable_domain(std::string_view host) {
  return ask_suffix_list(host, psl_registrable_domain);
}

std::optional<std::string> public_suffix(std::string_view host) {
  return ask_suffix_list(host, psl_unregistrable_domain);
}

std::optional<std::string> crawl_scope_key(std::string_view url) {
  auto parsed = Url::parse(url);
  if (!parsed || !parsed->has_host()) return std::nullopt;
  // Hosts of schemes that are not special keep their case when parsed, hence the lowering.
  auto domain = registrable_domain(ascii_lower(*parsed->host));
  return domain && has_suffix_rule(*domain) ? *domain : parsed->authority();
}

bool same_registrable_domain(std::string_view a, std::string_view b) {
  auto key = crawl_scope_key(a);
  // Two URLs without a key, such as file URLs with no host, do not count as the same site.
  return key && key == crawl_scope_key(b);
}

bool has_non_http_scheme(std::string_view text) {
  auto scheme = leading_scheme(text);
  return scheme && !equals_ignore_case(*scheme, "http") && !equals_ignore_case(*scheme, "https");
}

std::string without_fragment(std::string_view text) {
  auto url = Url::parse(text);
  if (!url) return std::string(text);
  url->fragment.reset();
  return to_string(*url);
}

std::optional<std::string> resolve_url(std::string_view base, std::string_view href) {
  // Taken before `base` is parsed, so such a link resolves even when the base is invalid.
  if (href.starts_with("http://") || href.starts_with("https://")) return std::string(href);
  auto parsed = Url::parse(base);
  if (!parsed) return std::nullopt;
  auto joined = parsed->join(href);
  return joined ? std::optional(to_string(*joined)) : std::nullopt;
}

std::string file_url(const std::filesystem::path& path) {
  std::string url = "file://";
  // By reference, because percent_encode gets a view of this one byte. Escaping "%" keeps a file
  // named "a%20b" from being read back as "a b".
  for (const char& c : path.native()) {
    if (static_cast<unsigned char>(c) >= 0x80)
      url += c;
    else
      url += percent_encode({&c, 1}, "%#?\\");
  }
  // A URL parser trims a final space.
  if (url.ends_with(' ')) url.replace(url.size() - 1, 1, "%20");
  return url;
}

std::string directory_url(const std::filesystem::path& directory) {
  return "file://" + percent_encode((directory / "").native(), "%#?\\ \"<>`{}");
}

std::optional<std::filesystem::path> file_url_path(std::string_view url) {
  auto parsed = Url::parse(url);
  if (!parsed || parsed->scheme != "file") return std::nullopt;
  auto path = percent_decode(parsed->path);
  // A NUL would end the path early wherever it is passed on as a C string.
  if (path.contains('\0')) return std::nullopt;
  return path;
}

}  // namespace quovix
