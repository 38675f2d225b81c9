// Movie playback calls: ".kvi" through its reader, AVI through FFmpeg's demuxer and decoders. The
// position advances with the clock while playing, worked out when it is asked for; no thread.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/korcamapi/api_support.h"
#include "platform/korcamapi/convert.h"
#include "platform/korcamapi/kvi.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

// An open movie of either container: the subclasses fill in the properties in Open and supply
// Decode, while position and playback state are kept here. Playing moves no data; it sets a
// starting frame and time from which each query works out the current frame. The calls at the end
// of the file reach a movie through Lock, which checks the handle and holds the mutex for the
// whole call.
struct korcam_movie {
  virtual ~korcam_movie() = default;
  // Decodes frame index into bottom-row-first BGR24.
  virtual bool Decode(int64_t index, uint8_t* bgr) = 0;

  int32_t width = 0, height = 0, kind = 0, bits = 0;
  float rate = 0;
  int64_t count = 0;
  // Position: the frame at anchor_time (playing) or the resting frame (paused).
  std::mutex mutex;  // guards the members below and the decoder state of the subclasses
  bool playing = false;
  int64_t anchor = 0;
  korcam::Clock::time_point anchor_time;
  KORCAM_WINDOW window = nullptr;

  // The caller holds mutex. While playing, whole frame periods since anchor_time are added to
  // anchor: from frame 30 at 7.5 frames per second, 2.1 s later gives 15.75, so 15 frames on,
  // frame 45. Past the end the result stays at the last frame, while playing remains true.
  int64_t PositionLocked() const {
    if (!playing) return anchor;
    const double elapsed = std::chrono::duration<double>(korcam::Clock::now() - anchor_time).count();
    return std::min<int64_t>(count - 1, anchor + static_cast<int64_t>(std::floor(elapsed * rate)));
  }
  // The caller holds mutex. Frames outside the movie go to the first or last one, which needs a
  // count of at least 1. Resetting the time as well lets a playing movie run on from the new
  // frame; without it the time already played would be added again.
  void SeekLocked(int64_t frame) {
    anchor = std::clamp<int64_t>(frame, 0, count - 1);
    anchor_time = korcam::Clock::now();
  }
};

namespace korcam {
namespace {

constexpr int64_t kMicro = 1000000;

class KviMovie : public korcam_movie {
 public:
  bool Open(const std::string& path) {
    if (!reader_.Open(path)) return false;
    const KviHeader& h = reader_.header();
    width = h.width;
    height = h.height;
    kind = KORCAM_MOVIE_RAW;
    bits = h.pixel_format == 1 ? 16 : 8;
    rate = h.rate;
    count = h.frame_count;
    // Holds one stored frame and is reused by each Decode, which is one reason why Decode runs
    // under the movie's mutex.
    raw_.resize(h.frame_bytes);
    layout_.width = h.width;
    layout_.height = h.height;
    layout_.sixteen = h.pixel_format == 1;
    layout_.low_byte_first = (h.flags & kKviFlagLowByteFirst) != 0;
    layout_.mosaic = (h.flags & kKviFlagMosaic) != 0;
    return true;
  }
  // index lies between 0 and count - 1, as PositionLocked gives it. The fast demosaic is used for
  // playback, where korcam_convert_movie uses the high quality one, so the two can differ in pixel
  // values for the same frame.
  bool Decode(int64_t index, uint8_t* bgr) override {
    if (!reader_.ReadFrame(static_cast<uint32_t>(index), raw_.data())) return false;
    Conversion c;
    c.demosaic = KORCAM_DEMOSAIC_FAST;
    return korcam::convert(layout_, raw_.data(), c, Output::Bgr24, bgr);
  }

 private:
  KviReader reader_;
  std::vector<uint8_t> raw_;
  RawLayout layout_;
};

class AviMovie : public korcam_movie {
 public:
  ~AviMovie() override {
    sws_freeContext(scaler_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&decoder_);
    avformat_close_input(&in_);
  }

  // May return at any step: what has been allocated so far is freed by the destructor when
  // korcam_movie_open drops the object.
  bool Open(const std::string& path) {
    if (avformat_open_input(&in_, path.c_str(), nullptr, nullptr) < 0) return false;
    // RIFF is also the start of other formats, such as WAV, so the first bytes alone do not prove
    // an AVI.
    if (std::string(in_->iformat->name) != "avi") return false;
    if (avformat_find_stream_info(in_, nullptr) < 0) return false;
    const AVCodec* codec = nullptr;
    stream_ = av_find_best_stream(in_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream_ < 0 || !codec) return false;
    AVStream* s = in_->streams[stream_];
    if (!(decoder_ = avcodec_alloc_context3(codec))) return false;
    if (avcodec_parameters_to_context(decoder_, s->codecpar) < 0) return false;
    if (avcodec_open2(decoder_, codec, nullptr) < 0) return false;
    width = s->codecpar->width;
    height = s->codecpar->height;
    if (width < 1 || height < 1 || width > 65536 || height > 65536) return false;
    // The average rate can be unknown, in which case the stream's base rate is tried. Positions
    // and times are worked out from rate and count, so a stream lacking either is refused.
    const AVRational r = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
    rate = r.num > 0 && r.den > 0 ? static_cast<float>(av_q2d(r)) : 0.0f;
    count = s->nb_frames;
    if (!(rate > 0) || count < 1) return false;
    time_base_ = s->time_base;
    const AVCodecParameters* p = s->codecpar;
    // Matches the formats that AviWriter produces: raw video is told apart by its bits per pixel,
    // MPEG-4 by its tag.
    if (p->codec_id == AV_CODEC_ID_RAWVIDEO && p->bits_per_coded_sample == 24) {
      kind = KORCAM_MOVIE_AVI24;
    } else if (p->codec_id == AV_CODEC_ID_RAWVIDEO && p->bits_per_coded_sample == 32) {
      kind = KORCAM_MOVIE_AVI32;
    } else if (p->codec_id == AV_CODEC_ID_MPEG4 && p->codec_tag == MKTAG('X', 'V', 'I', 'D')) {
      kind = KORCAM_MOVIE_XVID;
    } else {
      kind = KORCAM_MOVIE_OTHER;
    }
    bits = kind == KORCAM_MOVIE_AVI32 ? 32 : 24;
    // For other codecs bits describes the decoded pixel format, for example 12 for YUV420P. When
    // the format is unknown the 24 from above stays.
    if (kind == KORCAM_MOVIE_OTHER && p->format >= 0)
      bits = av_get_bits_per_pixel(av_pix_fmt_desc_get(static_cast<AVPixelFormat>(p->format)));
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    return packet_ && frame_;
  }

  // Reading the frames in order costs no seek; another index, including the same frame again, goes
  // back to a key frame and decodes up to the wanted one. Returns false on a decoding error or
  // when the stream ends before that frame.
  bool Decode(int64_t index, uint8_t* bgr) override {
    // Frame timestamps of an AVI count frames in the stream's time base.
    const int64_t target = av_rescale_q(index, av_inv_q(av_d2q(rate, 65535)), time_base_);
    if (index != next_) {
      if (av_seek_frame(in_, stream_, target, AVSEEK_FLAG_BACKWARD) < 0) return false;
      // Without the flush the decoder would still deliver frames from before the seek and use them
      // as references.
      avcodec_flush_buffers(decoder_);
    }
    for (;;) {
      int r = avcodec_receive_frame(decoder_, frame_);
      if (r == 0) {
        const int64_t pts = frame_->best_effort_timestamp;
        // The seek lands on a key frame at or before the target. With target 20 and a key frame at
        // 12, frames 12 to 19 are decoded and dropped here. A frame without a timestamp cannot be
        // compared and is taken.
        if (pts != AV_NOPTS_VALUE && pts < target) continue;
        next_ = index + 1;
        return Scale(bgr);
      }
      // EAGAIN asks for another packet. Anything else ends the search, including EOF once the
      // decoder has been drained.
      if (r != AVERROR(EAGAIN)) return false;
      r = av_read_frame(in_, packet_);
      if (r < 0) {
        // At the end of the file the decoder may still hold delayed frames. The null packet
        // releases them, and the loop goes on receiving until it reports EOF.
        avcodec_send_packet(decoder_, nullptr);
        continue;
      }
      if (packet_->stream_index == stream_) r = avcodec_send_packet(decoder_, packet_);
      // Each packet read has to be released, also those of other streams, such as sound, which are
      // skipped.
      av_packet_unref(packet_);
      if (r < 0 && r != AVERROR(EAGAIN)) return false;
    }
  }

 private:
  bool Scale(uint8_t* bgr) {
    // The context is reused until the frame's size or format changes. The output keeps the width
    // and height found in Open even then, so the caller's buffer size stays right.
    scaler_ = sws_getCachedContext(scaler_, frame_->width, frame_->height, static_cast<AVPixelFormat>(frame_->format),
                                   width, height, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler_) return false;
    // Top row first out of the decoder, bottom row first into the caller's buffer.
    const int row = width * 3;
    uint8_t* dst[1] = {bgr + size_t(height - 1) * row};
    const int stride[1] = {-row};
    sws_scale(scaler_, frame_->data, frame_->linesize, 0, frame_->height, dst, stride);
    return true;
  }

  AVFormatContext* in_ = nullptr;
  AVCodecContext* decoder_ = nullptr;
  SwsContext* scaler_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  int stream_ = -1;
  AVRational time_base_{1, 1};
  int64_t next_ = 0;  // the frame the decoder gives next without a seek
};

// A handle is the movie's own address. It is looked up in the set before it is followed, so a
// closed or foreign pointer is refused without being read.
std::mutex g_movies_mutex;  // guards g_movies
std::set<korcam_movie*> g_movies;

// The movie of an open handle, locked; null (last error set) otherwise.
std::unique_lock<std::mutex> Lock(KORCAM_MOVIE movie, korcam_movie*& out) {
  std::lock_guard lock(g_movies_mutex);
  out = nullptr;
  if (!movie || !g_movies.count(movie)) {
    set_last_error(KORCAM_ERR_INVALID_HANDLE);
    return {};
  }
  out = movie;
  // The movie's mutex is taken while g_movies_mutex is still held. korcam_movie_close needs the
  // latter to take the movie out of the set, so it cannot delete the movie between the lookup and
  // this lock.
  return std::unique_lock<std::mutex>(movie->mutex);
}

// Splits a time into parts that add up to it again: 83456789 us gives 1 min, 23 s, 456 ms and 789
// us. Minutes are not carried into hours. A null pointer skips that part.
void Split(int64_t us, int64_t* m, int64_t* s, int64_t* ms, int64_t* u) {
  if (m) *m = us / (60 * kMicro);
  if (s) *s = (us / kMicro) % 60;
  if (ms) *ms = (us / 1000) % 1000;
  if (u) *u = us % 1000;
}

// A file's rate may be as small as a float goes: a time past what int64 microseconds hold is held
// at the largest one.
int64_t FrameTime(int64_t frame, float rate) {
  // Rounded down to whole microseconds: frame 10 at 7.5 frames per second starts at 1333333.33 and
  // gives 1333333.
  const double us = std::floor(frame * 1e6 / rate);
  // Written as a negation so that a NaN ends here as well and never reaches the cast.
  if (!(us > 0)) return 0;
  if (us >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(us);
}

}  // namespace
}  // namespace korcam

using korcam::Lock;

KORCAM_MOVIE korcam_movie_open(const char* path) {
  if (!path || !*path) {
    korcam::set_last_error(KORCAM_ERR_INVALID_ARGUMENT);
    return nullptr;
  }
  std::unique_ptr<korcam_movie> m;
  // The container by its first bytes, whatever the name (a recording is played under its temporary name too).
  char magic[4] = {};
  if (std::FILE* f = std::fopen(path, "rb")) {
    // A file shorter than four bytes must not match by what was read of it. It then fails like an
    // unreadable one, with KORCAM_ERR_BAD_MOVIE.
    if (std::fread(magic, 1, 4, f) != 4) magic[0] = 0;
    std::fclose(f);
  }
  if (std::memcmp(magic, "KVI1", 4) == 0) {
    auto k = std::make_unique<korcam::KviMovie>();
    if (k->Open(path)) m = std::move(k);
  } else if (std::memcmp(magic, "RIFF", 4) == 0) {
    auto a = std::make_unique<korcam::AviMovie>();
    if (a->Open(path)) m = std::move(a);
  }
  if (!m) {
    korcam::set_last_error(KORCAM_ERR_BAD_MOVIE);
    return nullptr;
  }
  // The movie is registered only once it is fully open. From the release on, the handle's holder
  // has to end its life with korcam_movie_close.
  std::lock_guard lock(korcam::g_movies_mutex);
  korcam::g_movies.insert(m.get());
  return m.release();
}

void korcam_movie_close(KORCAM_MOVIE movie) {
  if (!movie) return;
  {
    std::lock_guard lock(korcam::g_movies_mutex);
    // Taken out of the set first, so that no new call can lock the movie; then the wait below
    // covers calls that locked it earlier. If nothing was erased the handle is not open, and movie
    // is not touched.
    if (!korcam::g_movies.erase(movie)) return;
  }
  { std::lock_guard wait(movie->mutex); }  // a call still inside ends first
  delete movie;
}

int32_t korcam_movie_control(KORCAM_MOVIE movie, int32_t command, KORCAM_WINDOW window) {
  korcam_movie* m;
  auto lock = Lock(movie, m);
  if (!m) return 0;
  // Command 1 plays from the resting frame. On a movie that is already playing it leaves the
  // anchor alone, so playback does not jump, and only replaces the window.
  if (command == 1) {
    if (!m->playing) {
      m->anchor_time = korcam::Clock::now();
      m->playing = true;
    }
    m->window = window;
    return 1;
  }
  if (command == 2) {
    // The position has to be worked out before playing is cleared, since PositionLocked returns
    // the old anchor for a paused movie.
    m->anchor = m->PositionLocked();
    m->playing = false;
    return 1;
  }
  korcam::set_last_error(KORCAM_ERR_INVALID_ARGUMENT);
  return 0;
}

int32_t korcam_movie_duration(KORCAM_MOVIE movie, int64_t* minutes, int64_t* seconds, int64_t* milliseconds,
                              int64_t* microseconds) {
  korcam_movie* m;
  auto lock = Lock(movie, m);
  if (!m) return 0;
  // The time at which a frame after the last one would start: 40 frames at 7.5 frames per second
  // last 5 s 333 ms 333 us. Positions stop at the last frame, so the time position does not run on
  // to this value.
  korcam::Split(korcam::FrameTime(m->count, m->rate), minutes, seconds, milliseconds, microseconds);
  return 1;
}

int32_t korcam_movie_frame_rate(KORCAM_MOVIE movie, float* fps) {
  korcam_movie* m;
  auto lock = Lock(movie, m);
  if (!m) return 0;
  if (fps) *fps = m->rate;
  return 1;
}

int32_t korcam_movie_frame_count(KORCAM_MOVIE movie, int64_t* count) {
  korcam_movie* m;
  auto lock = Lock(movie, m);
  if (!m) return 0;
  if (count) *count = m->count;
  return 1;
}

int32_t korcam_movie_info(KORCAM_MOVIE movie, int32_t* width, int32_t* height, int32_t* kind, int32_t* bits) {
  korcam_movie* m;
  auto lock = Lock(movie, m);
  if (!m) return 0;
  if (width) *width = m->width;
  if (height) *height = m->height;
  if (kind) *kind = m->kind;
  if (bits) *bits = m->bits;
  return 1;
}

int32_t korcam_movie_frame_position(KORCAM_MOVIE movie, int64_t* frame) {
  korcam_movie* m;
  auto lock = Lock(movie, m);
  if (!m) return 0;
  // Worked out from the clock at this moment; while playing, two calls in a row can give different
  // frames.
  if (frame) *frame = m->PositionLocked();
  return 1;
}

int32_t korcam_movie_time_position(KORCAM_MOVIE movie, int64_t* minutes, int64_t* seconds, int64_t* milliseconds,
                                   int64_t* microseconds) {
  korcam_movie* m;
  auto lock = Lock(movie, m);
  if (!m) return 0;
  korcam::Split(korcam::FrameTime(m->PositionLocked(), m->rate), minutes, seconds, milliseconds, microseconds);
  return 1;
}

int32_t korcam_movie_seek_frame(KORCAM_MOVIE movie, int64_t frame) {
  korcam_movie* m;
  auto lock = Lock(movie, m);
  if (!m) return 0;
  m->SeekLocked(frame);
  return 1;
}

int32_t korcam_movie_seek_time(KORCAM_MOVIE movie, int64_t minutes, int64_t seconds, int64_t milliseconds,
                               int64_t microseconds) {
  korcam_movie* m;
  auto lock = Lock(movie, m);
  if (!m) return 0;
  // Exact in 128 bits: int64 minutes reach about 2^89 microseconds.
  const __int128 us = ((static_cast<__int128>(minutes) * 60 + seconds) * 1000 + milliseconds) * 1000 + microseconds;
  // The frame showing at that time; the small margin keeps exact frame times on their frame. A time
  // past what int64 frames hold is past the movie either way.
  const double frame = std::floor(static_cast<double>(us) * static_cast<double>(m->rate) / 1e6 + 1e-6);
  constexpr double kLimit = 9223372036854775807.0;  // 2^63
  // Converting a double outside the int64 range is undefined, so such values are replaced by the
  // limits first. SeekLocked then brings them, and negative times, to the first or last frame. In
  // the normal case 2 s at 7.5 frames per second gives frame 15.
  m->SeekLocked(frame >= kLimit    ? std::numeric_limits<int64_t>::max()
                : frame <= -kLimit ? std::numeric_limits<int64_t>::min()
                                   : static_cast<int64_t>(frame));
  return 1;
}

int32_t korcam_movie_read_frame(KORCAM_MOVIE movie, void* bgr24) {
  korcam_movie* m;
  auto lock = Lock(movie, m);
  if (!m) return 0;
  if (!bgr24) {
    korcam::set_last_error(KORCAM_ERR_INVALID_ARGUMENT);
    return 0;
  }
  // The buffer must hold width * height * 3 bytes, rows unpadded and bottom row first. Reading
  // does not move the position: it follows the clock or a seek, so a paused movie gives the same
  // frame each time, and a slow reader of a playing one skips frames.
  if (!m->Decode(m->PositionLocked(), static_cast<uint8_t*>(bgr24))) {
    korcam::set_last_error(KORCAM_ERR_BAD_MOVIE);
    return 0;
  }
  return 1;
}
