/*
 * Finds the shortest fraction that loses nothing: 1.5 s past the epoch needs three digits.
 */
#include "archive/dates.h"

namespace quovix {

std::string format_with_offset(SystemTime time) {
  int digits = 0;
  for (Duration unit = 1s; time.time_since_epoch() % unit != 0s; unit /= 1000) digits += 3;
  auto text = format_rfc3339(time, digits);
  text.pop_back();
  return text + "+00:00";
}

}  // namespace quovix
