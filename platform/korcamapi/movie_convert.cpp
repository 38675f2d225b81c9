// korcam_convert_movie: ".kvi" to AVI through the FFmpeg libraries.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/korcamapi/api_support.h"
#include "platform/korcamapi/convert.h"
#include "platform/korcamapi/kvi.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace korcam {
namespace {

// One AVI file being written from bottom-row-first 24-bit BGR frames.
class AviWriter {
 public:
  // Also cleans up after an Open that failed half way: the members start as null, which these
  // FFmpeg calls accept. pb is still open here only when Finish did not close it, and it has to be
  // closed before the context that holds it is freed.
  ~AviWriter() {
    sws_freeContext(scaler_);
    av_frame_free(&picture_);
    av_packet_free(&packet_);
    avcodec_free_context(&encoder_);
    if (out_) {
      if (out_->pb) avio_closep(&out_->pb);
      avformat_free_context(out_);
    }
  }

  // Sets up everything that can be refused before it creates the file, so an unsupported request
  // fails without writing to path. After any error the object is good only for destruction; Write
  // and Finish need a successful Open.
  Status Open(const std::string& path, int32_t kind, int w, int h, float rate) {
    width_ = w;
    height_ = h;
    kind_ = kind;
    // The rate becomes a fraction and its inverse the time base, so that one tick is one frame:
    // 7.5 becomes 15/2 and the time base 2/15 s. A rate too small for a denominator of 65535 comes
    // out as 0, which could not be inverted, and is refused.
    const AVRational frame_rate = av_d2q(rate, 65535);
    if (frame_rate.num <= 0 || frame_rate.den <= 0) return KORCAM_ERR_BAD_MOVIE;
    const AVRational time_base = av_inv_q(frame_rate);
    if (avformat_alloc_output_context2(&out_, nullptr, "avi", nullptr) < 0 || !out_) return KORCAM_ERR_FILE;
    stream_ = avformat_new_stream(out_, nullptr);
    packet_ = av_packet_alloc();
    if (!stream_ || !packet_) return KORCAM_ERR_FILE;
    stream_->time_base = time_base;
    if (kind != KORCAM_MOVIE_XVID) {
      AVCodecParameters* p = stream_->codecpar;
      p->codec_type = AVMEDIA_TYPE_VIDEO;
      p->codec_id = AV_CODEC_ID_RAWVIDEO;
      p->codec_tag = 0;
      p->format = kind == KORCAM_MOVIE_AVI32 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
      p->width = w;
      p->height = h;
      p->bits_per_coded_sample = kind == KORCAM_MOVIE_AVI32 ? 32 : 24;
      // Rows go in bottom row first, as AVI bitmaps are stored.
      av_opt_set_int(out_->priv_data, "flipped_raw_rgb", 1, 0);
    } else {
      const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
      // YUV420P stores one chroma sample for each 2 by 2 block of pixels, hence the demand for an
      // even width and height. The raw kinds have no such limit.
      if (!codec || (w % 2) != 0 || (h % 2) != 0) return KORCAM_ERR_NOT_SUPPORTED;
      if (!(encoder_ = avcodec_alloc_context3(codec))) return KORCAM_ERR_FILE;
      encoder_->width = w;
      encoder_->height = h;
      encoder_->pix_fmt = AV_PIX_FMT_YUV420P;
      encoder_->time_base = time_base;
      encoder_->framerate = frame_rate;
      encoder_->codec_tag = MKTAG('X', 'V', 'I', 'D');
      encoder_->thread_count = 0;
      // At most 12 frames lie between key frames. A player that seeks goes to a key frame and
      // decodes forward, so a longer distance would make smaller files but slower seeks.
      encoder_->gop_size = 12;
      // Constant quality instead of a target bit rate: the flag makes the encoder use
      // global_quality, which is given in lambda units and so needs the factor for a quantiser of
      // 3.
      encoder_->flags |= AV_CODEC_FLAG_QSCALE;
      encoder_->global_quality = FF_QP2LAMBDA * 3;
      if (avcodec_open2(encoder_, codec, nullptr) < 0) return KORCAM_ERR_NOT_SUPPORTED;
      if (avcodec_parameters_from_context(stream_->codecpar, encoder_) < 0) return KORCAM_ERR_FILE;
      // AviMovie::Open in the player reports KORCAM_MOVIE_XVID for MPEG-4 with just this tag; with
      // another one the file would come back as KORCAM_MOVIE_OTHER.
      stream_->codecpar->codec_tag = MKTAG('X', 'V', 'I', 'D');
      scaler_ =
          sws_getContext(w, h, AV_PIX_FMT_BGR24, w, h, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
      picture_ = av_frame_alloc();
      if (!scaler_ || !picture_) return KORCAM_ERR_FILE;
      picture_->format = AV_PIX_FMT_YUV420P;
      picture_->width = w;
      picture_->height = h;
      if (av_frame_get_buffer(picture_, 0) < 0) return KORCAM_ERR_FILE;
    }
    if (avio_open(&out_->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return KORCAM_ERR_FILE;
    if (avformat_write_header(out_, nullptr) < 0) return KORCAM_ERR_FILE;
    return KORCAM_ERR_NONE;
  }

  // Takes one frame of height_ rows of width_ * 3 bytes, without padding and bottom row first. Raw
  // kinds are copied into a packet as they are; for MPEG-4 the frame is flipped, converted and
  // encoded. False means the file cannot be completed.
  bool Write(const uint8_t* bgr) {
    const size_t row = size_t(width_) * 3;
    if (!encoder_) {
      const size_t pixel = kind_ == KORCAM_MOVIE_AVI32 ? 4 : 3;
      // AVI bitmap rows are padded to a multiple of 4 bytes. A 24-bit row 1390 pixels wide has
      // 4170 bytes and takes 4172, the last two set to zero below; 32-bit rows need no padding.
      const size_t out_row = (size_t(width_) * pixel + 3) & ~size_t(3);
      if (av_new_packet(packet_, static_cast<int>(out_row * height_)) < 0) return false;
      for (int y = 0; y < height_; ++y) {
        uint8_t* d = packet_->data + size_t(y) * out_row;
        const uint8_t* s = bgr + size_t(y) * row;
        if (pixel == 3) {
          std::memcpy(d, s, row);
          std::memset(d + row, 0, out_row - row);
        } else {
          for (int x = 0; x < width_; ++x, d += 4, s += 3) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = 255;
          }
        }
      }
      // Timestamps are plain frame numbers, which works because the time base is one frame long.
      packet_->pts = packet_->dts = next_pts_++;
      packet_->duration = 1;
      packet_->flags |= AV_PKT_FLAG_KEY;
      return Put(packet_);
    }
    // The encoder may still hold a reference to the previous picture; this gives picture_ a buffer
    // of its own then, so that scaling does not overwrite a frame in use.
    if (av_frame_make_writable(picture_) < 0) return false;
    // Bottom row first in, top row first out.
    const uint8_t* src[1] = {bgr + size_t(height_ - 1) * row};
    const int stride[1] = {-static_cast<int>(row)};
    sws_scale(scaler_, src, stride, 0, height_, picture_->data, picture_->linesize);
    picture_->pts = next_pts_++;
    // Taking out all finished packets after each frame keeps room in the encoder, so the next send
    // is not turned away with EAGAIN.
    return avcodec_send_frame(encoder_, picture_) >= 0 && Drain();
  }

  // Call once, after a successful Open. The null frame tells the encoder that no more input comes,
  // and Drain then collects the packets it held back. The error state is read before the close,
  // since avio_closep sets pb to null; the close has its own result because it can still have
  // buffered data to write.
  bool Finish() {
    if (encoder_ && (avcodec_send_frame(encoder_, nullptr) < 0 || !Drain())) return false;
    const bool ok = av_write_trailer(out_) >= 0 && out_->pb->error == 0;
    return avio_closep(&out_->pb) >= 0 && ok;
  }

 private:
  bool Put(AVPacket* p) {
    // Encoded packets carry the encoder's time base, while writing the header may have changed the
    // stream's. Raw packets are already counted in the stream's own.
    av_packet_rescale_ts(p, encoder_ ? encoder_->time_base : stream_->time_base, stream_->time_base);
    p->stream_index = stream_->index;
    // The muxer takes over the packet's data and leaves the packet blank, so packet_ can be filled
    // again at once.
    return av_interleaved_write_frame(out_, p) >= 0 && out_->pb->error == 0;
  }
  bool Drain() {
    int r;
    while ((r = avcodec_receive_packet(encoder_, packet_)) >= 0)
      if (!Put(packet_)) return false;
    // EAGAIN means the encoder wants another frame, EOF that it has been flushed to the end. Both
    // are normal ends of the loop; another code is a failure.
    return r == AVERROR(EAGAIN) || r == AVERROR_EOF;
  }

  AVFormatContext* out_ = nullptr;
  AVStream* stream_ = nullptr;
  AVCodecContext* encoder_ = nullptr;
  SwsContext* scaler_ = nullptr;
  AVFrame* picture_ = nullptr;
  AVPacket* packet_ = nullptr;
  int width_ = 0, height_ = 0, kind_ = 0;
  int64_t next_pts_ = 0;
};

Status Convert(KORCAM_HANDLE camera, const char* destination, const char* source, int32_t kind) {
  if (!destination || !*destination || !source || !*source) return KORCAM_ERR_INVALID_ARGUMENT;
  if (kind != KORCAM_MOVIE_AVI24 && kind != KORCAM_MOVIE_AVI32 && kind != KORCAM_MOVIE_XVID)
    return KORCAM_ERR_INVALID_ARGUMENT;
  // A null camera is allowed and selects the plain conversion below. With a handle given, it must
  // belong to a camera, and the shared_ptr keeps the device object alive until the last frame is
  // done.
  std::shared_ptr<Device> device;
  if (camera && !(device = api::camera_of(camera))) return KORCAM_ERR_INVALID_HANDLE;
  KviReader in;
  if (!in.Open(source)) return KORCAM_ERR_BAD_MOVIE;
  const KviHeader& h = in.header();
  // The movie grows under a temporary name and gets its real one only when complete, so a failed
  // conversion leaves whatever stood at destination as it was.
  const std::string part = std::string(destination) + ".part";
  Status status = KORCAM_ERR_NONE;
  {
    // The inner block ends the writer's life before the rename or removal below, so after an error
    // its destructor has closed the file by then.
    AviWriter out;
    status = out.Open(part, kind, h.width, h.height, h.rate);
    std::vector<uint8_t> raw(h.frame_bytes), bgr(size_t(h.width) * h.height * 3);
    RawLayout layout;
    layout.width = h.width;
    layout.height = h.height;
    layout.sixteen = h.pixel_format == 1;
    layout.low_byte_first = (h.flags & kKviFlagLowByteFirst) != 0;
    layout.mosaic = (h.flags & kKviFlagMosaic) != 0;
    Conversion plain;
    plain.demosaic = KORCAM_DEMOSAIC_HIGH_QUALITY;
    const KORCAM_CONVERSION c{KORCAM_DEMOSAIC_HIGH_QUALITY, KORCAM_CORRECTION_NONE};
    // An error from Open or from any frame ends the loop through status, skips Finish and leads to
    // the removal of the partial file.
    for (uint32_t i = 0; status == KORCAM_ERR_NONE && i < h.frame_count; ++i) {
      if (!in.ReadFrame(i, raw.data())) {
        status = KORCAM_ERR_BAD_MOVIE;
      } else if (device) {
        status = device->convert(raw.data(), h.width, h.height, layout.sixteen, c, Output::Bgr24, bgr.data());
      } else if (!korcam::convert(layout, raw.data(), plain, Output::Bgr24, bgr.data())) {
        status = KORCAM_ERR_BAD_MOVIE;
      }
      if (status == KORCAM_ERR_NONE && !out.Write(bgr.data())) status = KORCAM_ERR_FILE;
    }
    if (status == KORCAM_ERR_NONE && !out.Finish()) status = KORCAM_ERR_FILE;
  }
  // A failed rename sets status too, so the next line also removes the finished but unnamed file.
  if (status == KORCAM_ERR_NONE && std::rename(part.c_str(), destination) != 0) status = KORCAM_ERR_FILE;
  if (status != KORCAM_ERR_NONE) std::remove(part.c_str());
  return status;
}

}  // namespace
}  // namespace korcam

int32_t korcam_convert_movie(KORCAM_HANDLE camera, const char* destination, const char* source, int32_t kind) {
  return korcam::api::finish(korcam::Convert(camera, destination, source, kind));
}

// Raw and uncompressed kinds need no encoder. For KORCAM_MOVIE_XVID the answer comes from the same
// lookup that AviWriter::Open makes, so it depends on how the FFmpeg libraries in use were built.
// An unknown kind gives 0 without setting an error.
int32_t korcam_movie_codec_present(int32_t kind) {
  switch (kind) {
    case KORCAM_MOVIE_RAW:
    case KORCAM_MOVIE_AVI24:
    case KORCAM_MOVIE_AVI32:
      return 1;
    case KORCAM_MOVIE_XVID:
      return avcodec_find_encoder(AV_CODEC_ID_MPEG4) != nullptr ? 1 : 0;
    default:
      return 0;
  }
}
