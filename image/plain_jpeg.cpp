#include "image/plain_jpeg.h"

#include <csetjmp>
// jpeglib.h needs the stdio declarations first.
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include <opencv2/core.hpp>

#include "image/image_files.h"
#include "image/scratch.h"

namespace kp {

namespace {

struct Failure {
  jpeg_error_mgr manager;
  std::jmp_buf back;
};

[[noreturn]] void Fail(j_common_ptr info) { std::longjmp(reinterpret_cast<Failure*>(info->err)->back, 1); }
void Quiet(j_common_ptr) {}

// The decoding itself, apart from C++ objects with destructors, which a
// jump out of libjpeg would skip. Rows past the kept ones are decoded too,
// so that damage anywhere in the file is found as the general reader finds
// it.
bool Decode(jpeg_decompress_struct& info, Failure& failure, CPlanarImage& read, unsigned char* strip,
            std::size_t stripRows) {
  if (setjmp(failure.back)) return false;
  const int w = read.GetWidth(), h = read.GetHeight();
  const std::size_t stride = static_cast<std::size_t>(w);
  const int components = info.output_components;
  const std::size_t rowBytes = static_cast<std::size_t>(info.output_width) * components;
  JSAMPROW rows[32];
  for (std::size_t i = 0; i < stripRows; ++i) rows[i] = strip + i * rowBytes;
  while (info.output_scanline < info.output_height) {
    const int first = static_cast<int>(info.output_scanline);
    const int got = static_cast<int>(jpeg_read_scanlines(&info, rows, static_cast<JDIMENSION>(stripRows)));
    for (int i = 0; i < got && first + i < h; ++i) {
      const std::size_t at = static_cast<std::size_t>(first + i) * stride;
      if (components == 1) {
        for (int c = 0; c < 3; ++c) std::memcpy(read.GetPlane(c) + at, rows[i], stride);
        continue;
      }
      cv::Mat planes[3] = {cv::Mat(1, w, CV_8UC1, read.GetPlane(0) + at), cv::Mat(1, w, CV_8UC1, read.GetPlane(1) + at),
                           cv::Mat(1, w, CV_8UC1, read.GetPlane(2) + at)};
      cv::split(cv::Mat(1, w, CV_8UC3, rows[i]), planes);
    }
  }
  jpeg_finish_decompress(&info);
  return true;
}

struct Decompressor {
  jpeg_decompress_struct info;
  Failure failure;
  bool created = false;
  ~Decompressor() {
    if (created) jpeg_destroy_decompress(&info);
  }
};

// Header and settings; false for a picture this road leaves to the general
// reader.
bool Start(Decompressor& d, const unsigned char* data, std::size_t bytes) {
  d.info.err = jpeg_std_error(&d.failure.manager);
  d.failure.manager.error_exit = Fail;
  d.failure.manager.output_message = Quiet;
  if (setjmp(d.failure.back)) return false;
  jpeg_create_decompress(&d.info);
  d.created = true;
  jpeg_mem_src(&d.info, data, static_cast<unsigned long>(bytes));
  if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK) return false;
  const bool colour = d.info.num_components == 3 && d.info.out_color_space == JCS_RGB;
  const bool grey = d.info.num_components == 1 && d.info.out_color_space == JCS_GRAYSCALE;
  if (!colour && !grey) return false;
  // The general reader's "accurate" decoding is the library's default.
  d.info.dct_method = JDCT_ISLOW;
  d.info.do_fancy_upsampling = TRUE;
  jpeg_start_decompress(&d.info);
  return d.info.output_components == (colour ? 3 : 1);
}

}  // namespace

int ReadPlainJpeg(const unsigned char* data, std::size_t bytes, CPlanarImage& image) {
  try {
    if (!data || bytes < 4 || data[0] != 0xFF || data[1] != 0xD8) return 0;
    Decompressor d;
    if (!Start(d, data, bytes)) return 0;
    const JDIMENSION fullWidth = d.info.output_width, fullHeight = d.info.output_height;
    if (fullWidth > static_cast<JDIMENSION>(kMaxFileImageSide) ||
        fullHeight > static_cast<JDIMENSION>(kMaxFileImageSide))
      return 0;
    const int width = static_cast<int>(fullWidth), height = static_cast<int>(fullHeight);
    if (width < kPictureGranule || height < kPictureGranule || !AcceptableFileImageSize(width, height)) return 0;
    const int w = width & ~(kPictureGranule - 1), h = height & ~(kPictureGranule - 1);
    // A strip of the rows the decoder hands out at once (at most 32).
    const std::size_t stripRows = std::clamp<std::size_t>(static_cast<std::size_t>(d.info.rec_outbuf_height), 1, 32);
    CScratch strip(stripRows * fullWidth * static_cast<std::size_t>(d.info.output_components));
    CPlanarImage read;
    read.Create(w, h, 3);
    if (!Decode(d.info, d.failure, read, strip.As<unsigned char>(), stripRows)) return 0;
    image = std::move(read);
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  } catch (const cv::Exception&) {
    return 0;
  }
}

}  // namespace kp
