#include "base/slots.h"

#include "base/utility.h"

namespace quovix {

void Slots::Release::operator()(Slots* slots) const {
  --slots->taken_;
  if (!slots->waiting_.empty()) slots->waiting_.front().notify_all();
}

Task<Slots::Slot> Slots::acquire(Instant deadline) {
  auto place = waiting_.emplace(waiting_.end());
  ScopeExit leave([&] {
    waiting_.erase(place);
    if (!waiting_.empty()) waiting_.front().notify_all();
  });
  auto is_turn = [&] { return closed_ || (place == waiting_.begin() && taken_ < limit_); };
  if (!co_await place->wait(is_turn, deadline) || closed_) co_return nullptr;
  ++taken_;
  co_return Slot(this);
}

void Slots::close() {
  closed_ = true;
  for (auto& waiter : waiting_) waiter.notify_all();
}

}  // namespace quovix
