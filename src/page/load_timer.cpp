/*
 * Counts open requests and stamps the latest activity; `is_idle` judges from both whether a loaded
 * page has gone quiet.
 */
#include "page/load_timer.h"

namespace quovix {

void LoadTimer::record_load_started(Instant now) {
  if (in_flight_++ == 0) in_flight_since_ = now;
  last_activity_ = now;
}

void LoadTimer::record_load_ended(Instant now) {
  if (in_flight_ > 0) --in_flight_;
  last_activity_ = now;
}

void LoadTimer::record_loaded(Instant now) {
  loaded_ = true;
  last_activity_ = now;
}

bool LoadTimer::is_idle(uint64_t tolerated, Duration quiet, Instant now) const {
  // `in_flight_since_` dates from the last rise from zero, so with 500ms of quiet a lone request
  // open for 600ms no longer counts as busy.
  bool busy = in_flight_ > tolerated && now - in_flight_since_ <= quiet;
  return loaded_ && !busy && now - last_activity_ >= quiet;
}

}  // namespace quovix
