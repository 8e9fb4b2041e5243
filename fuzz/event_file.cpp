#include "recording/event_file.h"

#include "fuzz.h"

// What decodes must encode to the same events.
void quovix::fuzz(std::string_view input) {
  const auto events = decode_events(input);
  if (!events) return;
  require(decode_events(encode_events(*events)) == events);
}
