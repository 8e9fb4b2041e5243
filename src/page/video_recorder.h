#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include "base/channel.h"
#include "base/uuid.h"
#include "engine/page.h"
#include "media/codecs.h"
#include "request/capture_region.h"

namespace quovix {

/// Films a page. A clock on the event loop samples the screencast, and a thread encodes the
/// samples. The video keeps real time: when the page paints less often than the frame rate, or
/// the encoder falls far behind, pictures are repeated.
///
/// A fragmented video can be ended at any moment, and its end is what matters. Its encoder never
/// falls behind: it passes over the samples that it has no time for.
class VideoRecorder {
 public:
  /// `encoder` takes frames of the size of `crop`, or of the viewport.
  VideoRecorder(engine::Page& page, Encoder encoder, const VideoSettings& settings,
                std::optional<CaptureRect> crop, Uuid request_id);

  /// Records `frames` frames, or until `stop`, and finishes the file. Call once.
  Task<Result<void, EncoderError>> record(uint64_t frames);
  void stop() { stopped_.set(); }

  /// Set once the first frame has been taken, or none will be.
  Event& started() { return started_; }

 private:
  using Picture = std::shared_ptr<const engine::EncodedFrame>;

  Task<> run_clock(const engine::Screencast& screencast, uint64_t frames);
  Result<void, EncoderError> encode_pictures(const std::stop_token& stop);
  Picture skip_to_newest(Picture picture);
  void note_taken(const Picture& picture);
  Result<> encode_picture(const Picture& picture);

  engine::Page& page_;
  const VideoSettings settings_;
  const std::optional<CaptureRect> crop_;
  const PixelSize frame_size_;  ///< Of the frames that the encoder takes.
  const Uuid request_id_;

  Event started_;
  Event stopped_;
  Channel<Picture> pictures_;
  std::atomic<size_t> waiting_bytes_ = 0;

  // The encoder thread's own.
  Encoder encoder_;
  Picture last_taken_;
  Picture last_decoded_;
  Frame last_frame_;
  uint64_t frames_encoded_ = 0;
};

}  // namespace quovix
