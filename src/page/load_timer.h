#pragma once

#include <cstdint>

#include "base/time.h"

namespace quovix {

/// Tells from the starts and ends of a page's requests when its network has gone quiet. A request
/// that never ends, such as a long poll, does not keep the page busy for ever.
class LoadTimer {
 public:
  void record_load_started(Instant now = Clock::now());
  void record_load_ended(Instant now = Clock::now());
  /// Another document has taken the page's place.
  void record_new_document() { loaded_ = false; }
  /// The page itself has finished loading.
  void record_loaded(Instant now = Clock::now());

  bool is_network_idle0(Instant now = Clock::now()) const { return is_idle(0, 500ms, now); }
  bool is_network_idle2(Instant now = Clock::now()) const { return is_idle(2, 1000ms, now); }

 private:
  bool is_idle(uint64_t tolerated, Duration quiet, Instant now) const;

  uint64_t in_flight_ = 0;
  Instant last_activity_;
  Instant in_flight_since_;
  bool loaded_ = false;
};

}  // namespace quovix
