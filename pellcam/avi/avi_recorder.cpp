/*
 * Compresses and writes video frames on a thread of its own, fed through a slot that holds one
 * frame. HandOver fills the slot, WriterLoop swaps it with a second buffer and passes that to the
 * Writer, which wraps FFmpeg's muxer, encoder and scaler. control_ keeps Start and Stop apart,
 * hand_ guards the hand-over state, and where both are needed control_ is taken first. Stop ends
 * the intake, joins the thread, and only then finishes the file, corrects its timing and renames
 * it.
 */
#include "pellcam/avi/avi_recorder.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

#include "pellcam/avi/avi_compressors.h"
#include "pellcam/avi/avi_header.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace pellcam {

// The open AVI file with its encoder. Frames go in bottom row first.
struct CAviRecorder::Writer {
  AVFormatContext* out = nullptr;
  AVStream* stream = nullptr;
  AVCodecContext* encoder = nullptr;  // null: uncompressed
  SwsContext* scaler = nullptr;
  AVFrame* picture = nullptr;
  AVPacket* packet = nullptr;
  int width = 0;
  int height = 0;
  // Frame number, used as the timestamp: one tick of the time base is one frame.
  int64_t next_pts = 0;

  // Also cleans up after an Open that failed halfway: members not yet created are null, which the
  // FFmpeg free calls accept. The file is closed before the context that points to it is freed.
  ~Writer() {
    sws_freeContext(scaler);
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&encoder);
    if (out) {
      if (out->pb) avio_closep(&out->pb);
      avformat_free_context(out);
    }
  }

  bool Open(const std::string& path, const avi_detail::Compressor& c, int w, int h, double rate) {
    width = w;
    height = h;
    // Encoders of MPEG-4 part 2 take time bases up to 65535.
    const AVRational frame_rate = av_d2q(rate, 65535);
    // A rate with no positive fraction within the limit is refused; 29.97 becomes 2997/100, so one
    // tick of the time base is 100/2997 second.
    if (frame_rate.num <= 0 || frame_rate.den <= 0) return false;
    const AVRational time_base = av_inv_q(frame_rate);

    if (avformat_alloc_output_context2(&out, nullptr, "avi", nullptr) < 0 || !out) return false;
    stream = avformat_new_stream(out, nullptr);
    packet = av_packet_alloc();
    if (!stream || !packet) return false;
    stream->time_base = time_base;

    if (!c.encoder) {
      // Uncompressed frames are device-independent bitmaps: bottom row first,
      // rows padded to 4 bytes.
      AVCodecParameters* p = stream->codecpar;
      p->codec_type = AVMEDIA_TYPE_VIDEO;
      p->codec_id = AV_CODEC_ID_RAWVIDEO;
      p->codec_tag = 0;
      p->format = AV_PIX_FMT_BGR24;
      p->width = w;
      p->height = h;
      p->bits_per_coded_sample = 24;
      // Without this option the muxer would take the rows as top first and mark the picture
      // accordingly.
      av_opt_set_int(out->priv_data, "flipped_raw_rgb", 1, 0);
    } else {
      const AVCodec* codec = avcodec_find_encoder_by_name(c.encoder);
      if (!codec || !(encoder = avcodec_alloc_context3(codec))) return false;
      encoder->width = w;
      encoder->height = h;
      encoder->pix_fmt = static_cast<AVPixelFormat>(c.pixel_format);
      encoder->time_base = time_base;
      encoder->framerate = frame_rate;
      encoder->thread_count = 0;
      if (c.full_range) encoder->color_range = AVCOL_RANGE_JPEG;
      if (c.quality > 0) {
        // Asks for a fixed quantiser instead of a bit rate, in FFmpeg's lambda units: quality 3
        // becomes 118 x 3 = 354.
        encoder->flags |= AV_CODEC_FLAG_QSCALE;
        encoder->global_quality = FF_QP2LAMBDA * c.quality;
      }
      if (out->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
      if (avcodec_open2(encoder, codec, nullptr) < 0) return false;
      if (avcodec_parameters_from_context(stream->codecpar, encoder) < 0) return false;
      // Accurate rounding keeps greys grey.
      scaler = sws_getContext(w, h, AV_PIX_FMT_BGR24, w, h, encoder->pix_fmt, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr,
                              nullptr, nullptr);
      picture = av_frame_alloc();
      if (!scaler || !picture) return false;
      if (c.full_range) {
        int *inverse, *table, source_range, target_range, brightness, contrast, saturation;
        sws_getColorspaceDetails(scaler, &inverse, &source_range, &table, &target_range, &brightness, &contrast,
                                 &saturation);
        // Only the target range changes, to full, so that the pixels match the color_range
        // declared on the encoder; the rest is written back as read.
        sws_setColorspaceDetails(scaler, inverse, source_range, table, 1, brightness, contrast, saturation);
      }
      picture->format = encoder->pix_fmt;
      picture->width = w;
      picture->height = h;
      if (av_frame_get_buffer(picture, 0) < 0) return false;
    }

    if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
    if (avformat_write_header(out, nullptr) < 0) return false;
    // Flushing here brings out a write error, such as a full disk, while Start can still report
    // it.
    avio_flush(out->pb);
    return out->pb->error == 0;
  }

  bool Put(AVPacket* p) {
    // Writing the header may change the stream's time base, so encoder ticks are converted to it.
    av_packet_rescale_ts(p, encoder ? encoder->time_base : stream->time_base, stream->time_base);
    p->stream_index = stream->index;
    return av_interleaved_write_frame(out, p) >= 0 && out->pb->error == 0;
  }

  bool Drain() {
    int r;
    while ((r = avcodec_receive_packet(encoder, packet)) >= 0)
      if (!Put(packet)) return false;
    // EAGAIN means the encoder wants another frame, EOF that it has been flushed; any other error
    // is a failure.
    return r == AVERROR(EAGAIN) || r == AVERROR_EOF;
  }

  bool Write(const uint8_t* frame) {
    const int row = width * 3;
    if (!encoder) {
      // Rounds the row up to a multiple of 4: width 5 gives 15 bytes, padded to 16.
      const int padded = (row + 3) & ~3;
      if (av_new_packet(packet, padded * height) < 0) return false;
      for (int y = 0; y < height; ++y) {
        std::memcpy(packet->data + static_cast<size_t>(y) * padded, frame + static_cast<size_t>(y) * row, row);
        std::memset(packet->data + static_cast<size_t>(y) * padded + row, 0, padded - row);
      }
      packet->pts = packet->dts = next_pts++;
      packet->duration = 1;
      packet->flags |= AV_PKT_FLAG_KEY;
      return Put(packet);
    }
    // The encoder may still hold the last picture; this gives the frame a buffer of its own before
    // it is overwritten.
    if (av_frame_make_writable(picture) < 0) return false;
    // Encoders take the top row first: read the rows from the last one up.
    const uint8_t* src[1] = {frame + static_cast<size_t>(height - 1) * row};
    // With width 4 and height 3 a row is 12 bytes: reading starts at byte 24 and steps back to 12
    // and 0.
    const int stride[1] = {-row};
    sws_scale(scaler, src, stride, 0, height, picture->data, picture->linesize);
    picture->pts = next_pts++;
    return avcodec_send_frame(encoder, picture) >= 0 && Drain();
  }

  bool Finish() {
    // A null frame flushes the encoder; the packets it still holds must be written before the
    // trailer.
    if (encoder && (avcodec_send_frame(encoder, nullptr) < 0 || !Drain())) return false;
    const bool ok = av_write_trailer(out) >= 0 && out->pb->error == 0;
    return avio_closep(&out->pb) >= 0 && ok;
  }
};

CAviRecorder::CAviRecorder()
    : CAviRecorder([] {
        return static_cast<int64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
      }) {}

CAviRecorder::CAviRecorder(Clock clock) : clock_(std::move(clock)) {}

CAviRecorder::~CAviRecorder() { Stop(); }

bool CAviRecorder::Start(const std::string& path, int compressor, int width, int height, double rate) {
  Stop();
  std::lock_guard<std::mutex> control(control_);
  // The form !(rate > 0.0) refuses NaN too, which rate <= 0.0 would let through.
  if (width <= 0 || height <= 0 || !(rate > 0.0) || !std::isfinite(rate)) return false;

  part_path_ = path + ".part";
  auto writer = std::make_unique<Writer>();
  if (!writer->Open(part_path_, avi_detail::CompressorAt(compressor), width, height, rate)) {
    writer.reset();
    std::remove(part_path_.c_str());
    return false;
  }
  writer_ = std::move(writer);
  path_ = path;
  {
    std::lock_guard<std::mutex> lock(hand_);
    width_ = width;
    height_ = height;
    // The scaler's vector loads read a little past the end of a row.
    slot_.assign(static_cast<size_t>(width) * height * 3 + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    slot_full_ = false;
    failed_ = false;
    finishing_ = false;
    frames_ = 0;
    accepting_ = true;
  }
  try {
    thread_ = std::thread([this] { WriterLoop(); });
  } catch (const std::system_error&) {
    {
      std::lock_guard<std::mutex> lock(hand_);
      accepting_ = false;
    }
    writer_.reset();
    std::remove(part_path_.c_str());
    return false;
  }
  return true;
}

void CAviRecorder::HandOver(const uint8_t* frame, int width, int height) {
  std::unique_lock<std::mutex> lock(hand_);
  if (!accepting_ || width != width_ || height != height_) return;
  changed_.wait(lock, [this] { return !slot_full_ || !accepting_; });
  // A new recording may have started meanwhile.
  if (!accepting_ || width != width_ || height != height_) return;
  std::memcpy(slot_.data(), frame, static_cast<size_t>(width) * height * 3);
  const int64_t now = clock_();
  if (frames_ == 0) first_ns_ = now;
  last_ns_ = now;
  ++frames_;
  slot_full_ = true;
  // The writer and waiting hand-overs share this condition variable, so all are woken and each
  // checks its own condition.
  changed_.notify_all();
}

void CAviRecorder::End() {
  std::lock_guard<std::mutex> lock(hand_);
  accepting_ = false;
  finishing_ = true;
  changed_.notify_all();
}

void CAviRecorder::WriterLoop() {
  // Same size as the slot, padding included, because the two buffers trade places with each frame.
  std::vector<uint8_t> frame(slot_.size());
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(hand_);
      changed_.wait(lock, [this] { return slot_full_ || finishing_; });
      // A full slot is still written when finishing_ is set, so the last frame handed over is not
      // lost.
      if (!slot_full_) return;
      slot_.swap(frame);
      slot_full_ = false;
      changed_.notify_all();
    }
    // Encoding runs without hand_, so HandOver can refill the slot meanwhile.
    if (!writer_->Write(frame.data())) {
      std::lock_guard<std::mutex> lock(hand_);
      failed_ = true;
      accepting_ = false;
      slot_full_ = false;
      changed_.notify_all();
      return;
    }
  }
}

bool CAviRecorder::Stop() {
  std::lock_guard<std::mutex> control(control_);
  if (!thread_.joinable()) return false;
  End();
  // hand_ must be free here, since the writer takes it on its way out.
  thread_.join();

  bool ok;
  int64_t frames, span;
  {
    std::lock_guard<std::mutex> lock(hand_);
    ok = !failed_;
    frames = frames_;
    span = last_ns_ - first_ns_;
  }
  // Finish stands first in the expression so that it runs after a failed write too.
  ok = writer_->Finish() && ok;
  writer_.reset();
  if (ok) {
    // n frames have n - 1 gaps: 101 frames over 2 s give 2000000000 / (100 x 1000000000), which is
    // 0.02 s per frame.
    if (frames >= 2 && span > 0)
      PatchAviHeaders(part_path_, static_cast<uint64_t>(span), static_cast<uint64_t>(frames - 1) * 1000000000u);
    ok = std::rename(part_path_.c_str(), path_.c_str()) == 0;
  }
  if (!ok) std::remove(part_path_.c_str());
  return ok;
}

}  // namespace pellcam
