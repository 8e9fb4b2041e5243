/*
 * Keeps the latest frame and a count under one mutex.
 */
#include "engine/screencast.h"

#include <utility>

namespace quovix::engine {

void Screencast::receive(EncodedFrame frame) {
  std::scoped_lock lock(mutex_);
  // Each frame is a new object, so pointers handed out earlier keep their picture.
  latest_ = std::make_shared<const EncodedFrame>(std::move(frame));
  ++frames_received_;
}

uint64_t Screencast::frames_received() const {
  std::scoped_lock lock(mutex_);
  return frames_received_;
}

std::shared_ptr<const EncodedFrame> Screencast::latest() const {
  std::scoped_lock lock(mutex_);
  return latest_;
}

}  // namespace quovix::engine
