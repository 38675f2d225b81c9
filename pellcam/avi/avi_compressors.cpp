/*
 * Keeps a fixed catalogue of AVI compressors and offers those whose encoder FFmpeg has at run
 * time. Names, indices and CompressorAt all refer to the same filtered list, so an index is a
 * position among the usable entries, not in the catalogue.
 */
#include "pellcam/avi/avi_compressors.h"

#include <iterator>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixfmt.h>
}

namespace pellcam {

namespace avi_detail {

namespace {

// Encoders AVI players commonly read, in the order they are offered.
const Compressor kCatalogue[] = {
    {"Huffyuv Lossless Compressor", "huffyuv", AV_PIX_FMT_RGB24, 0, false},
    {"MJPEG Compressor", "mjpeg", AV_PIX_FMT_YUV420P, 3, true},
    {"MPEG-4 Part 2 Compressor", "mpeg4", AV_PIX_FMT_YUV420P, 3, false},
    {"Uncompressed", nullptr, AV_PIX_FMT_BGR24, 0, false},
};

// Built once, on first use. The list is never empty, since the uncompressed entry needs no
// encoder.
const std::vector<const Compressor*>& Usable() {
  static const std::vector<const Compressor*> usable = [] {
    std::vector<const Compressor*> list;
    for (const Compressor& c : kCatalogue)
      if (!c.encoder || avcodec_find_encoder_by_name(c.encoder)) list.push_back(&c);
    return list;
  }();
  return usable;
}

}  // namespace

const Compressor& CompressorAt(int index) {
  const auto& usable = Usable();
  if (index >= 0 && index < static_cast<int>(usable.size())) return *usable[index];
  // Relies on the uncompressed entry standing last in the catalogue.
  return kCatalogue[std::size(kCatalogue) - 1];
}

}  // namespace avi_detail

std::vector<std::string> AviCompressorNames() {
  std::vector<std::string> names;
  for (const avi_detail::Compressor* c : avi_detail::Usable()) names.emplace_back(c->name);
  return names;
}

int AviDefaultCompressor(const std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == kDefaultCompressorName) return static_cast<int>(i);
  return -1;
}

}  // namespace pellcam
