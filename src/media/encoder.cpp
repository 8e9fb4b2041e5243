/*
 * Turns BGRA frames into an encoded, muxed stream on a descriptor. Opening sets up the muxer with
 * its own I/O callbacks, then the codec, then the scaler, in that order because each reads what
 * the one before it left in the shared state. Every frame is converted, stamped with a time taken
 * from the frame counter and sent to the codec; the packets that come out are moved to the
 * stream's time base and written. Finishing drains the codec before the trailer, and the
 * destructor does the same for an encoder that was neither finished nor discarded.
 */
#include "media/encoder.h"

#include <unistd.h>

#include <algorithm>
#include <array>

#include "base/file.h"
#include "base/log.h"
#include "base/png.h"
#include "base/utility.h"
#include "media/ffmpeg_api.h"

namespace quovix {
namespace {

// Times are in microseconds. Each is computed from the frame count, so rounding does not add up:
// at 30 frames per second frame 1 is at 33333 and frame 3 at 100000.
constexpr AVRational kTimeBase{1, 1'000'000};
constexpr int kIoBufferSize = 64 * 1024;

/// There is no encoder without FFmpeg: `Encoder::open` checks that it is loaded.
const FfmpegApi& av() { return *ffmpeg(); }

void free_output(AVFormatContext* output) { av().avformat_free_context(output); }
void free_scaler(SwsContext* scaler) { av().sws_freeContext(scaler); }
// FFmpeg nulls the pointer whose address it gets, which here is only the parameter's copy.
void free_codec(AVCodecContext* codec) { av().avcodec_free_context(&codec); }
void free_frame(AVFrame* frame) { av().av_frame_free(&frame); }
void free_packet(AVPacket* packet) { av().av_packet_free(&packet); }
void free_io(AVIOContext* io) {
  // Freed through the context, since libavformat may have replaced the buffer that it was first
  // given.
  av().av_freep(static_cast<void*>(&io->buffer));
  av().avio_context_free(&io);
}

// FFmpeg reports errors as negative numbers, so zero and positive results both pass.
Result<> check(int code) {
  if (code >= 0) return {};
  std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
  av().av_strerror(code, text.data(), text.size());
  return std::unexpected(text.data());
}

Result<> check_allocated(const void* handle) { return check(handle ? 0 : AVERROR(ENOMEM)); }

// Owns a list of FFmpeg options. Through `address` FFmpeg may take out the entries it recognises
// and leave the rest, which the destructor frees; after `release` the receiver owns them.
class Dictionary {
 public:
  explicit Dictionary(const FfmpegOptions& options) {
    for (const auto& [key, value] : options) av().av_dict_set(&entries_, key, value.c_str(), 0);
  }
  Dictionary(const Dictionary&) = delete;
  Dictionary& operator=(const Dictionary&) = delete;
  ~Dictionary() { av().av_dict_free(&entries_); }

  AVDictionary** address() { return &entries_; }
  AVDictionary* release() { return std::exchange(entries_, nullptr); }

 private:
  AVDictionary* entries_ = nullptr;
};

/// A template because FFmpeg 7 made the bytes const.
template <class Byte>
int write_bytes(void* fd, Byte* bytes, int size) {
  std::string_view view(reinterpret_cast<const char*>(bytes), size);
  return write_all(*static_cast<int*>(fd), view) ? size : AVERROR(errno);
}

int64_t seek(void* fd, int64_t offset, int whence) {
  int64_t position = lseek(*static_cast<int*>(fd), offset, whence);
  return position < 0 ? AVERROR(errno) : position;
}

/// Says what the scaler makes of RGB, so that players do not guess another matrix from the size.
void tag_colours(AVCodecContext& codec) {
  // The matrix and range apply to YUV only. They are set before the codec opens, so that it can
  // write them into its stream.
  if (codec.pix_fmt != AV_PIX_FMT_YUV420P) return;
  codec.colorspace = AVCOL_SPC_SMPTE170M;
  codec.color_range = AVCOL_RANGE_MPEG;
}

}  // namespace

// Lives on the heap at a fixed address, because the I/O callbacks keep a pointer to `fd` inside
// it; moving an `Encoder` moves only the pointer to the state.
struct Encoder::State {
  Result<> open_output();
  Result<> open_codec();
  Result<> open_scaler();
  Result<> write_packets();
  /// Frames that keep their size and become RGB need only their bytes reordered, which the
  /// scaler would do too, through machinery that takes four times as long.
  bool copies_pixels() const {
    return settings.input == settings.output && settings.pixel_format == AV_PIX_FMT_RGB24;
  }

  int fd;
  EncoderSettings settings;
  // Declared before `output`, whose `pb` points at it, and so destroyed after it.
  CHandle<AVIOContext, free_io> io;
  CHandle<AVFormatContext, free_output> output;
  CHandle<AVCodecContext, free_codec> codec;
  CHandle<SwsContext, free_scaler> scaler;
  // Allocated as the state is constructed, so FFmpeg must be loaded by then. A failed allocation
  // shows up in `write_packets`.
  CHandle<AVPacket, free_packet> packet{av().av_packet_alloc()};
  // Owned by `output` and freed with it.
  AVStream* stream = nullptr;
  // Counts encoded and skipped frames alike, and so is the next frame's time in frame periods.
  int64_t frames = 0;
  bool header_written = false;
  // Set by `finish` and `discard`; from then on `finish` does nothing, even when the destructor
  // calls it.
  bool ended = false;
};

Result<> Encoder::State::open_output() {
  AVFormatContext* context = nullptr;
  QUOVIX_TRY(
      check(av().avformat_alloc_output_context2(&context, nullptr, settings.muxer, nullptr)));
  output.reset(context);
  // The context takes the entries over and frees them with itself.
  output->metadata = Dictionary(settings.metadata).release();
  if (settings.flush_packets) output->flush_packets = 1;

  auto* buffer = static_cast<uint8_t*>(av().av_malloc(kIoBufferSize));
  QUOVIX_TRY(check_allocated(buffer));
  // A pipe refuses `lseek`. Without a seek callback FFmpeg treats the output as unseekable, and
  // muxers do not try to go back and patch what they wrote.
  bool seekable = lseek(fd, 0, SEEK_CUR) >= 0;
  io.reset(av().avio_alloc_context(buffer, kIoBufferSize, /*write_flag=*/1, &fd, nullptr,
                                   write_bytes, seekable ? seek : nullptr));
  output->pb = io.get();
  return check_allocated(io.get());
}

Result<> Encoder::State::open_codec() {
  codec.reset(av().avcodec_alloc_context3(settings.codec));
  stream = av().avformat_new_stream(output.get(), settings.codec);
  QUOVIX_TRY(check_allocated(codec.get()));
  QUOVIX_TRY(check_allocated(stream));

  // With no thread type FFmpeg's own frame and slice threading stay off; a count of zero leaves
  // the number to encoders that run threads of their own.
  codec->thread_count = 0;
  codec->thread_type = 0;
  // Containers such as MP4 keep the codec's headers apart from the packets. The codec has to know
  // before it opens.
  if (output->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  codec->width = static_cast<int>(settings.output.width);
  codec->height = static_cast<int>(settings.output.height);
  codec->pix_fmt = static_cast<AVPixelFormat>(settings.pixel_format);
  codec->framerate = {static_cast<int>(settings.framerate), 1};
  codec->time_base = kTimeBase;
  tag_colours(*codec);
  // The offset is 40 - 16 = 24, so an error arrives at the log callback as 40, verbose, and a
  // warning as 24 + 24 = 48, debug. Both are logged as details.
  if (settings.quiet_open) codec->log_level_offset = AV_LOG_VERBOSE - AV_LOG_ERROR;
  QUOVIX_TRY(check(av().avcodec_open2(codec.get(), settings.codec,
                                      Dictionary(settings.codec_options).address())));
  codec->log_level_offset = 0;
  stream->avg_frame_rate = codec->framerate;
  // Copied only now, because opening the codec fills in such things as its extra data.
  return check(av().avcodec_parameters_from_context(stream->codecpar, codec.get()));
}

Result<> Encoder::State::open_scaler() {
  if (copies_pixels()) return {};
  // Takes the target size and format from the codec, which must therefore be open. When pixels are
  // copied the scaler stays null, and `encode` makes the same test before using it.
  scaler.reset(av().sws_getContext(static_cast<int>(settings.input.width),
                                   static_cast<int>(settings.input.height), AV_PIX_FMT_BGRA,
                                   codec->width, codec->height, codec->pix_fmt,
                                   settings.scaling_flags, nullptr, nullptr, nullptr));
  return check(scaler ? 0 : AVERROR_INVALIDDATA);
}

Result<> Encoder::State::write_packets() {
  QUOVIX_TRY(check_allocated(packet.get()));
  while (true) {
    int code = av().avcodec_receive_packet(codec.get(), packet.get());
    // Both are normal ends: the codec wants another frame first, or it has been drained by
    // `finish`.
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return {};
    QUOVIX_TRY(check(code));
    packet->stream_index = stream->index;
    // The stream's time base is read for each packet, since writing the header may have changed it
    // from what was there before.
    av().av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
    // One frame period in the stream's units: at 30 frames per second and a time base of 1/1000,
    // 33.
    packet->duration = av().av_rescale_q(1, av_inv_q(codec->framerate), stream->time_base);
    QUOVIX_TRY(check(av().av_write_frame(output.get(), packet.get())));
  }
}

Encoder::Encoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Leaves the source without a state, which the destructor checks for. No other method may be
// called on it.
Encoder::Encoder(Encoder&&) noexcept = default;
Encoder::~Encoder() {
  if (!state_) return;
  // Whoever keeps a file finishes it and reports the result, so a file finished here is one that
  // a failure has already doomed; the trailer only keeps it readable for whoever looks at it.
  if (auto finished = finish(); !finished)
    log::debug("Could not finish a dropped encoder's file: {}", finished.error());
}

Result<Encoder> Encoder::open(int fd, const EncoderSettings& settings) {
  // Comes before the state is made, whose packet is already allocated through FFmpeg.
  if (ffmpeg() == nullptr) return fail("FFmpeg could not be loaded");
  auto state = std::make_unique<State>(fd, settings);
  QUOVIX_TRY(state->open_output());
  QUOVIX_TRY(state->open_codec());
  QUOVIX_TRY(state->open_scaler());
  return Encoder(std::move(state));
}

Result<> Encoder::write_header() {
  if (state_->header_written) return {};
  Dictionary options(state_->settings.muxer_options);
  QUOVIX_TRY(check(av().avformat_write_header(state_->output.get(), options.address())));
  // Set only on success, so `finish` writes no trailer to a file that has no header.
  state_->header_written = true;
  return {};
}

Result<> Encoder::encode(const Frame& frame) {
  auto& state = *state_;
  // The row loop and the scaler read as many pixels as the settings say, so a frame of another
  // size must not get past here.
  if (PixelSize{frame.width, frame.height} != state.settings.input)
    return fail("provided frame does not match expected dimensions and/or pixel format");
  QUOVIX_TRY(write_header());

  CHandle<AVFrame, free_frame> picture(av().av_frame_alloc());
  QUOVIX_TRY(check_allocated(picture.get()));
  picture->format = state.codec->pix_fmt;
  picture->width = state.codec->width;
  picture->height = state.codec->height;
  // Some encoders take the quality from each picture and not from the codec context.
  picture->quality = state.codec->global_quality;
  picture->pts = av().av_rescale_q(state.frames, av_inv_q(state.codec->framerate), kTimeBase);
  // The first frame is number 0 and so is always asked to be a keyframe; with an interval of 30,
  // so are 30 and 60. The interval must not be zero.
  if (state.frames % state.settings.keyframe_interval == 0) picture->pict_type = AV_PICTURE_TYPE_I;
  // Needs the format and size set above. Rows may be padded, which is why the copy below steps by
  // `linesize` and not by width.
  QUOVIX_TRY(check(av().av_frame_get_buffer(picture.get(), 0)));

  if (state.copies_pixels()) {
    for (uint32_t y = 0; y < frame.height; ++y)
      bgra_to_rgb(frame.row(y), frame.width, picture->data[0] + y * picture->linesize[0]);
  } else {
    // BGRA is packed into a single plane; the other entries stay null.
    const std::array<const uint8_t*, 4> planes{frame.pixels.data()};
    const std::array<int, 4> strides{static_cast<int>(frame.stride())};
    QUOVIX_TRY(
        check(av().sws_scale(state.scaler.get(), planes.data(), strides.data(), 0,
                             static_cast<int>(frame.height), picture->data, picture->linesize)));
  }

  // Every send is followed by taking out all waiting packets, so the codec has room for the next
  // frame.
  QUOVIX_TRY(check(av().avcodec_send_frame(state.codec.get(), picture.get())));
  ++state.frames;
  return state.write_packets();
}

void Encoder::skip_frame() { ++state_->frames; }

Result<> Encoder::flush_output() {
  // A null packet makes the muxer hand over what it holds back; the I/O buffer is flushed after
  // it. `avio_flush` returns nothing, so a failed write is read from the context's error field.
  QUOVIX_TRY(check(av().av_write_frame(state_->output.get(), nullptr)));
  av().avio_flush(state_->io.get());
  return check(state_->io->error);
}

Result<> Encoder::finish() {
  // `ended` is set before the work, so a failed finish is not tried again by the destructor.
  // Without a header it stays unset, and a later call can still finish.
  if (!state_->header_written || std::exchange(state_->ended, true)) return {};
  // A null frame tells the codec that no more will come, and it gives up the packets it was
  // delaying.
  QUOVIX_TRY(check(av().avcodec_send_frame(state_->codec.get(), nullptr)));
  QUOVIX_TRY(state_->write_packets());
  QUOVIX_TRY(check(av().av_write_trailer(state_->output.get())));
  av().avio_flush(state_->io.get());
  return check(state_->io->error);
}

void Encoder::discard() { state_->ended = true; }

}  // namespace quovix
