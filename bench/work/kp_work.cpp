// kp_work: one composition or conversion as a whole process, files in and
// files out, so that scripts/bench-peers can time it and take its peak
// memory (/usr/bin/time) exactly as it does a peer program's.
//
//   kp_work negate IN.tif OUT.tif
//   kp_work focus OUT.tif SLICE.tif...     the multi-focus engine, no registration, each slice
//                                          read as it is added
//   kp_work fuse OUT.tif SLICE.tif...      the stitching library's fuser over a Field Group
//                                          holding every slice
//   kp_work blend OUT.tif FRAME.tif DX DY FRAME.tif DX DY...
//                                          the pyramid blender on 16-bit RGB frames, each
//                                          read as it is added
//   kp_work move IN.tif OUT.tif A B       a 16-bit frame showing IN moved by (A, B): its pixel (x, y)
//                                          is IN's (x + A, y - B), zero where IN does not reach
//   kp_work documents DIR N                N documents (DIR/docI.kpf) and the same pictures as BMP
//   kp_work convert-jpeg DOC.kpf...        the batch conversion to JPEG as the dialog runs it
//
// The peer of the batch conversion, an OpenCV imread / imwrite loop, is a
// program of its own (kp_cv_convert): each side loads only the libraries its
// work needs.
//
// Pictures are read and written through the program's own readers and
// writers; the 16-bit frames of the blender through libtiff, a row at a
// time. Exit status 0 on success.
#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_documents.h"
#include "bench/bench_pictures.h"
#include "image/colour_ops.h"
#include "image/compose/focus_stacker.h"
#include "image/compose/pyramid_blender.h"
#include "image/compose/stitching.h"
#include "image/document_convert.h"
#include "image/field_group.h"
#include "image/planar_image.h"

namespace {

int Fail(const std::string& what) {
  std::fprintf(stderr, "kp_work: %s\n", what.c_str());
  return 1;
}

int Negate(const std::string& in, const std::string& out) {
  kp::CPlanarImage image;
  if (!image.ReadPictureFile(in)) return Fail("cannot read " + in);
  kp::Negative(image, image);
  return image.WriteImageFile(out) ? 0 : Fail("cannot write " + out);
}

int Focus(const std::string& out, const std::vector<std::string>& slices) {
  kp::CFocusStacker stacker;
  {
    kp::CPlanarImage first;
    if (!first.ReadPictureFile(slices[0]) || !stacker.Init(first, 0, 0, 4, 64, 32)) return Fail("first slice");
  }
  for (std::size_t i = 1; i < slices.size(); ++i) {
    // Each slice read as it is added and let go after, as the application's run takes its fields.
    kp::CPlanarImage slice;
    if (!slice.ReadPictureFile(slices[i]) || !stacker.AddSlice(slice, 0, 0, nullptr, nullptr, nullptr))
      return Fail("cannot add " + slices[i]);
  }
  const std::unique_ptr<kp::CPlanarImage> result = stacker.Result();
  return result && result->WriteImageFile(out) ? 0 : Fail("cannot write " + out);
}

int Fuse(const std::string& out, const std::vector<std::string>& slices) {
  // The Field Group holds every field, as the application's does.
  kp::CFieldGroup group;
  std::int64_t megabytes = 0;
  std::vector<kp::CPlanarImage> none;
  for (const std::string& path : slices) {
    kp::CPlanarImage slice;
    if (!slice.ReadPictureFile(path)) return Fail("cannot read " + path);
    if (megabytes == 0) {
      megabytes = (static_cast<std::int64_t>(slice.GetPlaneSize()) * 3 * static_cast<std::int64_t>(slices.size()) >> 20) + 1;
      if (!group.Allocate(static_cast<int>(slices.size()), static_cast<int>(megabytes))) return Fail("no memory");
    }
    if (group.Add(slice) < 0) return Fail("the group cannot hold " + path);
  }
  std::unique_ptr<kp::CPlanarImage> fused;
  if (kp::ComposeLibraryFocus(group, fused) != kp::StitchStatus::kOk) return Fail("not fused");
  return fused->WriteImageFile(out) ? 0 : Fail("cannot write " + out);
}

// A 16-bit RGB TIFF (contiguous samples) as width x height x 3 values, rows top first.
bool ReadRgb16(const std::string& path, std::vector<std::uint16_t>& pixels, int& width, int& height) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return false;
  std::uint32_t w = 0, h = 0;
  std::uint16_t bits = 0, samples = 0, config = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &config);
  bool ok = bits == 16 && samples == 3 && config == PLANARCONFIG_CONTIG && w > 0 && h > 0 &&
            (width == 0 || (static_cast<int>(w) == width && static_cast<int>(h) == height));
  if (ok) {
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    pixels.resize(static_cast<std::size_t>(w) * h * 3);
    for (std::uint32_t r = 0; ok && r < h; ++r) ok = TIFFReadScanline(tif, &pixels[static_cast<std::size_t>(r) * w * 3], r) == 1;
  }
  TIFFClose(tif);
  return ok;
}

bool WriteRgb16(const std::string& path, const std::vector<std::uint16_t>& pixels, int width, int height) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return false;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  bool ok = true;
  std::vector<std::uint16_t> row(static_cast<std::size_t>(width) * 3);
  for (int r = 0; ok && r < height; ++r) {
    std::memcpy(row.data(), &pixels[static_cast<std::size_t>(r) * width * 3], row.size() * sizeof(std::uint16_t));
    ok = TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(r)) == 1;
  }
  TIFFClose(tif);
  return ok;
}

int Blend(const std::string& out, char** frames, int count) {
  if (count < 3 || count % 3 != 0) return Fail("blend takes FRAME DX DY triples");
  // Each frame read as it is added and let go after (the blender keeps what
  // it needs of it), as the focus series are.
  kp::CPyramidBlender blender;
  int width = 0, height = 0;
  for (int i = 0; i < count; i += 3) {
    std::vector<std::uint16_t> frame;
    if (!ReadRgb16(frames[i], frame, width, height)) return Fail(std::string("cannot read ") + frames[i]);
    if (i == 0 && !blender.Init(width, height)) return Fail("refused");
    blender.AddFrame(frame.data(), std::atoi(frames[i + 1]), std::atoi(frames[i + 2]));
  }
  std::vector<std::uint16_t> result(static_cast<std::size_t>(width) * height * 3);
  blender.Result(result.data());
  return WriteRgb16(out, result, width, height) ? 0 : Fail("cannot write " + out);
}

int Move(const std::string& in, const std::string& out, int a, int b) {
  std::vector<std::uint16_t> truth;
  int w = 0, h = 0;
  if (!ReadRgb16(in, truth, w, h)) return Fail("cannot read " + in);
  std::vector<std::uint16_t> moved(truth.size(), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int sx = x + a, sy = y - b;
      if (sx < 0 || sx >= w || sy < 0 || sy >= h) continue;
      std::memcpy(&moved[(static_cast<std::size_t>(y) * w + x) * 3], &truth[(static_cast<std::size_t>(sy) * w + sx) * 3],
                  3 * sizeof(std::uint16_t));
    }
  return WriteRgb16(out, moved, w, h) ? 0 : Fail("cannot write " + out);
}

int Documents(const std::string& dir, int count) {
  namespace fs = std::filesystem;
  fs::create_directories(dir);
  const kp::CPlanarImage specimen = kp::bench::Specimen(kp::bench::kSensorWidth, kp::bench::kSensorHeight / 32 * 32);
  for (int i = 0; i < count; ++i) {
    kp::CPlanarImage image = kp::bench::Turned(specimen, i);
    const std::string name = (fs::path(dir) / ("doc" + std::to_string(i))).string();
    kp::bench::WritePlainDocument(name + ".kpf", image);
    if (!image.WriteImageFile(name + ".bmp")) return Fail("cannot write " + name + ".bmp");
  }
  return 0;
}

int ConvertJpeg(const std::vector<std::string>& documents) {
  kp::ConversionWriters writers;
  for (const std::string& doc : documents) writers.Add(kp::RenderConvertedPicture(doc, kp::kConvertJpg, false, {}));
  for (kp::ConvertResult r : writers.Finish())
    if (r != kp::ConvertResult::kConverted) return Fail("a document was not converted");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Fail("usage: kp_work negate|focus|fuse|blend|move|documents|convert-jpeg ...");
  const std::string verb = argv[1];
  const std::vector<std::string> rest(argv + 2, argv + argc);
  if (verb == "negate" && rest.size() == 2) return Negate(rest[0], rest[1]);
  if (verb == "focus" && rest.size() >= 3) return Focus(rest[0], {rest.begin() + 1, rest.end()});
  if (verb == "fuse" && rest.size() >= 3) return Fuse(rest[0], {rest.begin() + 1, rest.end()});
  if (verb == "blend") return Blend(rest[0], argv + 3, argc - 3);
  if (verb == "move" && rest.size() == 4)
    return Move(rest[0], rest[1], std::atoi(rest[2].c_str()), std::atoi(rest[3].c_str()));
  if (verb == "documents" && rest.size() == 2) return Documents(rest[0], std::atoi(rest[1].c_str()));
  if (verb == "convert-jpeg") return ConvertJpeg(rest);
  return Fail("unknown command or wrong arguments: " + verb);
}
