#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/encoded_frame.h"

namespace quovix::engine {

/// The newest picture of a page. A still page sends one frame, so a video samples this on a clock
/// of its own. Safe to call from any thread.
class Screencast {
 public:
  void receive(EncodedFrame frame);

  uint64_t frames_received() const;

  /// Null until a frame has arrived, and the same pointer until another does.
  std::shared_ptr<const EncodedFrame> latest() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const EncodedFrame> latest_;
  uint64_t frames_received_ = 0;
};

}  // namespace quovix::engine
