#include "policy/sitemap.h"

#include <sys/mman.h>

#include "base/file.h"
#include "fuzz.h"

void quovix::fuzz(std::string_view input) {
  UniqueFd file(memfd_create("sitemap", MFD_CLOEXEC));
  require(write_all(file.get(), input).has_value());
  // With no depth and no robots.txt, nothing is fetched.
  SitemapTarget target{fmt::format("file:///proc/self/fd/{}", file.get()), SitemapFormat::Auto, 0};
  CaptureUrlGate gate{{}, RobotsGate({}, /*skip_robots_txt=*/true, std::nullopt), nullptr};
  std::ignore = resolve_sitemap(target, {}, gate, {});
}
