#include "page/base_href.h"

#include "base/text.h"

namespace quovix {

std::string inject_base_href(std::string html, std::string_view url) {
  if (!url.starts_with("http://") && !url.starts_with("https://")) return html;
  auto lower = ascii_lower(html);
  if (lower.contains("<base ") || lower.contains("<base>")) return html;
  size_t head_end = lower.find('>', lower.find("<head"));
  if (head_end == std::string::npos) return html;

  std::string href(url);
  for (auto [from, to] : {std::pair{"&", "&amp;"}, {"\"", "&quot;"}, {"<", "&lt;"}, {">", "&gt;"}})
    href = replace_all(href, from, to);
  return html.insert(head_end + 1, fmt::format("<base href=\"{}\">", href));
}

}  // namespace quovix
