/*
 * Loads all but the first line as one filter list, then checks that line as URL.
 */
#include "fuzz.h"
#include "policy/adblock_engine.h"

void quovix::fuzz(std::string_view input) {
  auto [url, rules] = first_line_and_rest(input);
  std::string list(rules);
  AdblockEngine engine({&list, 1});
  engine.check_blocked(url, "https://page.example/", "script");
  engine.cosmetic_injection_script(url);
}
