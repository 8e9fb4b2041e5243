/*
 * Decides whether a URL matches a set of globs. Globs are compiled once to RE2 expressions, and
 * each URL is reduced by canonical_match_url to the text they are matched against. The functions
 * that make patterns build on that same form, so a change to it has to be made in both places.
 */
#include "web/url_allowlist.h"

#include <re2/re2.h>

#include <algorithm>

#include "web/glob.h"
#include "web/url.h"

namespace quovix {

std::string to_string(const UrlAllowListError& error) {
  return fmt::format("invalid URL glob '{}': {}", error.pattern, error.message);
}

Result<UrlAllowList, UrlAllowListError> UrlAllowList::from_globs(std::vector<std::string> globs) {
  RE2::Options options(RE2::Latin1);
  options.set_log_errors(false);
  UrlAllowList list;
  for (const auto& glob : globs) {
    auto regex = glob_to_regex(glob);
    if (!regex) return std::unexpected(UrlAllowListError{glob, regex.error()});
    auto expression = std::make_shared<const RE2>(*regex, options);
    // RE2 reports a bad expression through ok() and does not throw. One bad glob fails the whole
    // list.
    if (!expression->ok()) return std::unexpected(UrlAllowListError{glob, expression->error()});
    list.expressions_.push_back(std::move(expression));
  }
  // Moved after the loop, which still reads the globs and copies the failing one into its error.
  list.patterns_ = std::move(globs);
  return list;
}

bool UrlAllowList::matches(std::string_view canonical_url) const {
  return std::ranges::any_of(
      expressions_, [&](const auto& regex) { return RE2::FullMatch(canonical_url, *regex); });
}

bool UrlAllowList::allows(std::string_view url) const {
  auto canonical = canonical_match_url(url);
  return canonical && matches(*canonical);
}

Result<UrlFollowFilter, UrlAllowListError> UrlFollowFilter::from_globs(
    std::vector<std::string> allow, std::vector<std::string> deny) {
  UrlFollowFilter filter;
  // The pairs hold pointers because the elements of an initializer list are const and could be
  // neither moved from nor assigned.
  for (auto [globs, set] : {std::pair(&allow, &filter.allow), std::pair(&deny, &filter.deny)}) {
    if (globs->empty()) continue;
    auto list = UrlAllowList::from_globs(std::move(*globs));
    if (!list) return std::unexpected(list.error());
    *set = std::move(*list);
  }
  return filter;
}

bool UrlFollowFilter::admits(std::string_view url, bool in_scope) const {
  // Asked first, so a URL that matches both sets is admitted.
  if (allow && allow->allows(url)) return true;
  return in_scope && !(deny && deny->allows(url));
}

std::optional<std::string> canonical_match_url(std::string_view url) {
  auto parsed = Url::parse(url);
  if (!parsed) return std::nullopt;
  // Leaves out host and query, and comes before the host check because a file URL's host is
  // usually empty.
  if (parsed->scheme == "file") return "file://" + parsed->path;
  if (!parsed->has_host()) return std::nullopt;
  return parsed->origin() + parsed->path_and_query();
}

std::optional<std::string> origin_pattern(std::string_view url) {
  auto parsed = Url::parse(url);
  if (!parsed || !parsed->has_host()) return std::nullopt;
  return escape_glob(parsed->origin()) + "/*";
}

std::optional<std::string> file_directory_pattern(std::string_view url) {
  auto parsed = Url::parse(url);
  if (!parsed || parsed->scheme != "file") return std::nullopt;
  return "file://" + escape_glob(parsed->path.substr(0, parsed->path.rfind('/') + 1)) + '*';
}

}  // namespace quovix
