#include "web/url.h"

#include "fuzz.h"
#include "web/url_allowlist.h"
#include "web/url_helpers.h"

void quovix::fuzz(std::string_view input) {
  auto [base, reference] = first_line_and_rest(input);
  if (auto globs = UrlAllowList::from_globs({std::string(reference)})) globs->allows(base);
  crawl_scope_key(base);
  file_url_path(base);

  auto url = Url::parse(base);
  if (!url) return;
  std::ignore = url->join(reference);
  // The policy judges the parsed URL and the browser loads its text: they must mean the same host.
  auto again = Url::parse(to_string(*url));
  if (url->is_http()) require(again && again->origin() == url->origin());
}
