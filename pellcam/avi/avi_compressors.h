#pragma once
// The video compressors a recording can use: the encoders of the FFmpeg
// libraries that an AVI file can carry, as far as they exist at run time.
#include <string>
#include <vector>

#include "pellcam/pellcam_export.h"

namespace pellcam {

// The compressor chosen when the application has no choice of its own.
inline constexpr char kDefaultCompressorName[] = "MJPEG Compressor";

// Names of the usable compressors, numbered from 0; a name's position is the
// compressor index CAviRecorder::Start takes. The list is the same on every
// call of a process.
PELLCAM_API std::vector<std::string> AviCompressorNames();

// Position of kDefaultCompressorName in `names` (exact, case-sensitive), or
// -1 when it is not there.
PELLCAM_API int AviDefaultCompressor(const std::vector<std::string>& names);

namespace avi_detail {

// One usable compressor. `encoder` is the FFmpeg encoder's name, or null for
// uncompressed 24-bit frames (written without an encoder).
struct Compressor {
  const char* name;
  const char* encoder;
  int pixel_format;  // AVPixelFormat the encoder is fed
  int quality;       // fixed quantiser scale; 0 none
  bool full_range;   // luma and chroma over 0 .. 255 (JPEG)
};

// The usable compressor at `index` of AviCompressorNames(); an index outside
// the list gives the uncompressed one.
const Compressor& CompressorAt(int index);

}  // namespace avi_detail

}  // namespace pellcam
