/*
 * Pairs request starts with their completions and answers small questions about them.
 */
#include "recording/url_event.h"

#include <algorithm>
#include <unordered_map>

#include "web/http_client.h"

namespace quovix {

Instant time_of(const UrlEvent& event) {
  return std::visit([](const auto& kind) { return kind.request_time; }, event);
}

bool CorrelatedEvent::is_cache_probe() const {
  constexpr int kCacheMiss = -400;
  constexpr int kCacheEntryNotSuitable = -411;
  return completion &&
         (completion->error_code == kCacheMiss || completion->error_code == kCacheEntryNotSuitable);
}

std::vector<CorrelatedEvent> correlate_events(std::vector<UrlEvent> events) {
  std::vector<CorrelatedEvent> requests;
  std::unordered_map<uint64_t, size_t> positions;
  for (auto& event : events) {
    if (auto* start = std::get_if<RequestStartEvent>(&event)) {
      // A start that reuses an id takes over its entry, so a later completion goes to the newest
      // one. Starts without an id stay without a completion.
      if (start->request_id) positions[*start->request_id] = requests.size();
      requests.push_back({.start = std::move(*start)});
      continue;
    }
    auto& completion = std::get<RequestCompleteEvent>(event);
    // `extract` also removes the entry, so a second completion for the same start is dropped.
    if (const auto position = positions.extract(completion.request_id)) {
      requests[position.mapped()].completion = std::move(completion);
    }
  }
  // Sorting has to wait until here, as `positions` holds indexes into the unsorted list. Equal
  // times fall back to the id.
  std::ranges::sort(requests, {}, [](const CorrelatedEvent& request) {
    return std::pair(request.start.request_time, request.start.request_id);
  });
  return requests;
}

std::string_view status_phrase(const RequestCompleteEvent& completion) {
  if (!completion.status_text.empty()) return completion.status_text;
  const auto standard = reason_phrase(completion.http_status);
  return standard.empty() ? "Unknown" : standard;
}

}  // namespace quovix
