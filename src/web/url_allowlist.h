#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace re2 {
class RE2;
}

namespace quovix {

struct UrlAllowListError {
  std::string pattern;
  std::string message;
};

/// "invalid URL glob '{}': {}".
std::string to_string(const UrlAllowListError& error);

/// URL globs, each matched against a whole canonical URL, case-sensitively and in linear time.
/// Cheap to copy and safe to share between threads.
class UrlAllowList {
 public:
  static Result<UrlAllowList, UrlAllowListError> from_globs(std::vector<std::string> globs);

  /// Whether any glob matches a text made by `canonical_match_url`.
  bool matches(std::string_view canonical_url) const;

  /// Whether `url` has a canonical form that a glob matches.
  bool allows(std::string_view url) const;

  const std::vector<std::string>& patterns() const { return patterns_; }

 private:
  std::vector<std::string> patterns_;
  std::vector<std::shared_ptr<const re2::RE2>> expressions_;
};

/// The allow and deny globs of a crawl. An empty list gives no set.
struct UrlFollowFilter {
  static Result<UrlFollowFilter, UrlAllowListError> from_globs(std::vector<std::string> allow,
                                                               std::vector<std::string> deny);

  /// An allow glob admits a URL whatever else holds; any other must be in scope and not denied.
  bool admits(std::string_view url, bool in_scope) const;

  std::optional<UrlAllowList> allow;
  std::optional<UrlAllowList> deny;
};

/// The text that globs are matched against: the URL without user information and fragment.
/// Absent when it does not parse, or has no host and is no file URL.
std::optional<std::string> canonical_match_url(std::string_view url);

/// A glob for everything on the origin of `url`.
std::optional<std::string> origin_pattern(std::string_view url);

/// A glob for everything in and below the directory of a file URL.
std::optional<std::string> file_directory_pattern(std::string_view url);

}  // namespace quovix
