/*
 * Reads the input's first line as a path and the rest as robots.txt, then queries the rules.
 */
#include "policy/robots_txt.h"

#include "fuzz.h"

void quovix::fuzz(std::string_view input) {
  auto [path, text] = first_line_and_rest(input);
  RobotsRules rules(text, "Mozilla/5.0");
  rules.allows(path);
  rules.crawl_delay();
}
