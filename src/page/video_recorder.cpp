/*
 * Turns a page's screencast into a video with two loops joined by the channel `pictures_`.
 * `run_clock`, on the event loop, sends the latest picture once per frame time and closes the
 * channel when done; `encode_pictures`, on a thread, takes the pictures, encodes them and ends the
 * file. `stopped_` works the other way: set by `stop` or by the end of the encoding, it breaks the
 * clock. `waiting_bytes_` is shared too, raised by the clock and lowered by the encoder thread.
 */
#include "page/video_recorder.h"

#include "base/log.h"
#include "base/utility.h"

namespace quovix {
namespace {

constexpr auto kFirstFrameTimeout = 10s;
constexpr auto kFirstFramePoll = 5ms;
constexpr uint64_t kFlushSeconds = 10;

/// Pictures wait for the encoder as Chromium compressed them, up to this much.
constexpr size_t kMaxWaitingBytes = size_t{128} * 1024 * 1024;

Task<bool> wait_for_first_frame(const engine::Screencast& screencast) {
  auto deadline = deadline_after(kFirstFrameTimeout);
  while (!screencast.latest() && Clock::now() < deadline) co_await sleep_for(kFirstFramePoll);
  co_return screencast.latest() != nullptr;
}

}  // namespace

VideoRecorder::VideoRecorder(engine::Page& page, Encoder encoder, const VideoSettings& settings,
                             std::optional<CaptureRect> crop, Uuid request_id)
    : page_(page),
      settings_(settings),
      crop_(crop),
      frame_size_(crop
                      ? PixelSize{crop->width, crop->height}
                      : PixelSize{page.viewport().device_width(), page.viewport().device_height()}),
      request_id_(request_id),
      encoder_(std::move(encoder)) {}

Task<Result<void, EncoderError>> VideoRecorder::record(uint64_t frames) {
  // Whoever waits for `started` is released on every way out, even when the screencast fails or no
  // frame is sent.
  ScopeExit release([this] { started_.set(); });
  auto screencast = co_await page_.start_screencast(kFirstFrameTimeout);
  if (!screencast) {
    log::error("Could not start the screencast for {}: {}", request_id_, screencast.error());
    co_return std::unexpected(EncoderError::CouldNotAccessBuffer);
  }
  // A missing first frame is no failure: the clock then sends null pictures, which
  // `encode_picture` turns into blank frames.
  if (!co_await wait_for_first_frame(**screencast)) {
    log::warn("First frame never arrived within 10s for {}; proceeding to render buffered content",
              request_id_);
  }

  auto began = Clock::now();
  Result<void, EncoderError> result;
  auto encode = [&]() -> Task<> {
    result = co_await on_thread("video-encoder",
                                [this](std::stop_token stop) { return encode_pictures(stop); });
    // Set after a failure too, so that the clock does not go on making pictures that nobody takes.
    stopped_.set();
  };
  co_await both(run_clock(**screencast, frames), encode());
  QUOVIX_CO_TRY(result);

  double seconds = to_seconds(Clock::now() - began);
  uint64_t paints = (*screencast)->frames_received();
  log::info(
      "video {} encoded: target {} fps, {} frames in {:.2f}s ({:.1f} fps), {} paints observed "
      "(~{:.1f} fps)",
      request_id_, settings_.framerate, frames_encoded_, seconds, frames_encoded_ / seconds, paints,
      paints / seconds);
  co_return kOk;
}

Task<> VideoRecorder::run_clock(const engine::Screencast& screencast, uint64_t frames) {
  auto start = Clock::now();
  Picture current;
  for (uint64_t frame = 0; frame < frames; ++frame) {
    // Reckoned from the start and not from the previous frame, so delays do not add up: at 25 fps
    // frame 50 is due 2 s in, however late frame 49 was.
    auto due = start + duration_from_seconds(static_cast<double>(frame) / settings_.framerate);
    if (frame > 0 && co_await stopped_.wait(due)) break;
    // Above the limit the current picture is sent again, which costs no further bytes and keeps
    // the video's length. The check precedes the addition, so the sum can pass the limit by one
    // picture.
    if (auto latest = screencast.latest(); latest != current && waiting_bytes_ < kMaxWaitingBytes) {
      current = latest;
      // Added before the picture is sent; otherwise the encoder thread could subtract first and
      // wrap the unsigned count.
      waiting_bytes_ += current->base64_png.size();
    }
    pictures_.send(current);
    started_.set();
  }
  pictures_.close();
  page_.stop_screencast();
}

Result<void, EncoderError> VideoRecorder::encode_pictures(const std::stop_token& stop) {
  // Of a recording that is cut short or fails only a fragmented file is kept; it is finished here,
  // on this thread, rather than when the encoder is dropped.
  const auto end = [&](Result<void, EncoderError> result) {
    if (settings_.fragmented) {
      // The result is already a failure, which this one could only repeat; what is kept of the
      // file still plays, up to the last fragment that was flushed.
      if (auto finished = encoder_.finish(); !finished)
        log::error("Error finishing the video that was cut short: {}", finished.error());
    } else {
      encoder_.discard();
    }
    return result;
  };
  while (auto picture = pictures_.receive_blocking(stop)) {
    if (stop.stop_requested() && !settings_.fragmented) break;
    // The first sample is never passed over, so the file has a frame before any are skipped.
    if (settings_.fragmented && frames_encoded_ > 0) picture = skip_to_newest(*picture);
    if (auto encoded = encode_picture(*picture); !encoded) {
      log::error("{} encode error: {}", settings_.fragmented ? "Navigator video frame" : "Frame",
                 encoded.error());
      return end(std::unexpected(EncoderError::CouldNotEncodeFrame));
    }
  }
  // Asked again after the loop, because the `break` leads here and a stop can also come after the
  // last picture was taken.
  if (stop.stop_requested() && !settings_.fragmented) return end({});
  if (auto finished = encoder_.finish(); !finished) {
    log::error("Error finishing video: {}", finished.error());
    return std::unexpected(EncoderError::CouldNotFinishEncode);
  }
  return {};
}

// Each sample passed over is one `skip_frame`, so the video keeps its time. With three newer
// samples waiting, the encoder gets three skips and then the newest picture, whose bytes
// `encode_picture` releases.
VideoRecorder::Picture VideoRecorder::skip_to_newest(Picture picture) {
  while (auto newer = pictures_.try_receive()) {
    note_taken(std::exchange(picture, *newer));
    encoder_.skip_frame();
  }
  return picture;
}

// The clock counts a repeated picture once, so it is released once: for A, A, B the second A
// changes nothing. Null comes only before the first real picture, when `last_taken_` is null as
// well, so it is never dereferenced.
void VideoRecorder::note_taken(const Picture& picture) {
  if (std::exchange(last_taken_, picture) != picture) waiting_bytes_ -= picture->base64_png.size();
}

Result<> VideoRecorder::encode_picture(const Picture& picture) {
  note_taken(picture);
  if (!picture) {
    // Until the page paints, the video shows what a page shows before it does: nothing.
    if (last_frame_.pixels.empty()) last_frame_ = Frame(frame_size_.width, frame_size_.height);
  } else if (std::exchange(last_decoded_, picture) != picture) {
    // A repeated picture is encoded from `last_frame_` without being decoded again. `last_taken_`
    // could not serve for this test, since it also moves on for skipped pictures.
    QUOVIX_TRY_ASSIGN(last_frame_, picture->decode());
    if (crop_) last_frame_ = crop_bgra(last_frame_, *crop_);
  }
  QUOVIX_TRY(encoder_.encode(last_frame_));
  // The count is read before it is raised, so at 30 fps the flushes fall on frames 0, 300 and 600.
  bool flush_due = frames_encoded_++ % (kFlushSeconds * settings_.framerate) == 0;
  return settings_.fragmented && flush_due ? encoder_.flush_output() : Result<>();
}

}  // namespace quovix
