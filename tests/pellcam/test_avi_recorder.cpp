// The AVI recorder: compressor list, files read back by ffprobe and ffmpeg,
// the frame hand-over, failures, and the header patch.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "pellcam/avi/avi_compressors.h"
#include "pellcam/avi/avi_header.h"
#include "pellcam/avi/avi_recorder.h"
#include "pellcam/test_avi_support.h"

using pellcam::AviCompressorNames;
using pellcam::AviDefaultCompressor;
using pellcam::CAviRecorder;

namespace {

// A clock that moves on by `step` nanoseconds at each reading.
CAviRecorder::Clock SteppingClock(int64_t step) {
  // The lambda keeps its own time, so the first reading is 1000 + step and successive readings
  // differ by exactly `step`. Measured frame rates then depend on the step and not on the speed of
  // the machine.
  return [t = int64_t(1000), step]() mutable { return t += step; };
}

// A picture, top row first: quadrants of four colours with a fine texture.
std::vector<uint8_t> Picture(int w, int h, bool texture = true) {
  // Channels are in blue, green, red order, the order in which DecodeFrames returns them. The
  // brightest value is 200 and the texture adds at most 15, so no sum wraps past 255.
  static const uint8_t kQuadrant[4][3] = {{40, 60, 200}, {200, 50, 40}, {30, 190, 60}, {180, 180, 170}};
  std::vector<uint8_t> p(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The index is 0 or 1 for the top half and 2 or 3 for the bottom, odd on the right. Four
      // different colours make a picture flipped either way show up.
      const uint8_t* q = kQuadrant[(y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1)];
      for (int c = 0; c < 3; ++c)
        p[(static_cast<size_t>(y) * w + x) * 3 + c] =
            static_cast<uint8_t>(q[c] + (texture ? (x * 7 + y * 13 + c * 5) % 16 : 0));
    }
  return p;
}

// The same rows in the camera's order: bottom row first.
std::vector<uint8_t> BottomUp(const std::vector<uint8_t>& picture, int w, int h) {
  // Row y takes source row h - 1 - y, with rows packed at w * 3 bytes and no padding. Applying it
  // twice restores the picture, so tests also use it to turn camera frames upright.
  std::vector<uint8_t> f(picture.size());
  const size_t row = static_cast<size_t>(w) * 3;
  for (int y = 0; y < h; ++y) std::memcpy(&f[y * row], &picture[(h - 1 - y) * row], row);
  return f;
}

// Gives a name's position in the compressor list, the number Start() takes. A missing name gives
// -2, which stays apart from the -1 that AviDefaultCompressor returns when it finds no default.
int IndexOf(const std::string& name) {
  const auto names = AviCompressorNames();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -2;
}

// Ties a compressor's listed name to the codec ffprobe should report and to how closely the
// decoded picture must match.
struct Codec {
  const char* compressor;
  const char* codec_name;  // as ffprobe names it
  int tolerance;           // mean error allowed per channel; 0 exact
};

// The list test compares this table's size with the compressor list, so a compressor added there
// needs a row here too.
const Codec kCodecs[] = {
    {"Huffyuv Lossless Compressor", "huffyuv", 0},
    {"MJPEG Compressor", "mjpeg", 6},
    {"MPEG-4 Part 2 Compressor", "mpeg4", 6},
    {"Uncompressed", "rawvideo", 0},
};

// Records `n` copies of `picture` (top row first) with frames `step` ns apart.
bool Record(const std::filesystem::path& file, int compressor, int w, int h, double rate, int n, int64_t step,
            const std::vector<uint8_t>& picture) {
  // The stepping clock makes the frames appear `step` ns apart, however fast the loop below runs.
  // `rate` is just the starting rate, which the measured one replaces once there are two or more
  // frames.
  CAviRecorder rec(SteppingClock(step));
  if (!rec.Start(file.string(), compressor, w, h, rate)) return false;
  const auto frame = BottomUp(picture, w, h);
  for (int i = 0; i < n; ++i) rec.HandOver(frame.data(), w, h);
  // The result is true only when both Start() and Stop() succeed.
  return rec.Stop();
}

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty vector.
std::vector<uint8_t> FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads four bytes, lowest first: 40 9C 00 00 in hex gives 0x9C40, or 40000. The top byte is
// widened to uint32_t before the shift because a byte is promoted to signed int, where a value of
// 0x80 or more would reach the sign bit. `at` + 3 must lie inside the vector.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

}  // namespace

// ---- the compressor list ----

TEST(AviCompressors, ListsTheAviEncodersWithMjpegAsDefault) {
  const auto names = AviCompressorNames();
  for (const Codec& c : kCodecs) EXPECT_NE(IndexOf(c.compressor), -2) << c.compressor;
  // With the loop above, equal sizes mean that the list holds the table's compressors and nothing
  // else. Their order is left open.
  EXPECT_EQ(names.size(), std::size(kCodecs));
  const int d = AviDefaultCompressor(names);
  ASSERT_GE(d, 0);
  EXPECT_EQ(names[d], "MJPEG Compressor");
  // Callers pass a compressor as an index into a list fetched earlier, so two calls must give the
  // same order.
  EXPECT_EQ(AviCompressorNames(), names);  // numbering is stable
}

TEST(AviCompressors, DefaultIsTheExactName) {
  EXPECT_EQ(AviDefaultCompressor({}), -1);
  // Neither a difference in case nor a trailing space counts as a match.
  EXPECT_EQ(AviDefaultCompressor({"Uncompressed", "mjpeg compressor", "MJPEG Compressor "}), -1);
  EXPECT_EQ(AviDefaultCompressor({"Uncompressed", "X", "MJPEG Compressor"}), 2);
}

// ---- files read back ----

TEST(AviRecorder, EachCompressorWritesFramesSizeRateAndCodecThatFfprobeReads) {
  const auto dir = avitest::Folder("codecs");
  for (const Codec& c : kCodecs) {
    SCOPED_TRACE(c.compressor);
    const auto file = dir / (std::string(c.codec_name) + ".avi");
    // Started at 10 fps; frames 40 ms apart make it 25 fps.
    ASSERT_TRUE(Record(file, IndexOf(c.compressor), 64, 48, 10.0, 12, 40'000'000, Picture(64, 48)));
    const auto p = avitest::Probe(file);
    EXPECT_EQ(p.at("codec_name"), c.codec_name);
    EXPECT_EQ(p.at("width"), "64");
    EXPECT_EQ(p.at("height"), "48");
    EXPECT_EQ(p.at("nb_frames"), "12");
    EXPECT_EQ(p.at("nb_read_frames"), "12");
    // 1e9 / 40'000'000 = 25: the spacing of the frames wins over the 10 fps given at the start.
    EXPECT_EQ(p.at("avg_frame_rate"), "25/1");
    // No ".part" file may remain beside a completed recording.
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".part"));
  }
}

TEST(AviRecorder, AnIndexOutsideTheListRecordsUncompressed) {
  const auto dir = avitest::Folder("outside");
  // The two indices are the nearest ones outside the list: one below the first entry and one past
  // the last.
  for (int index : {-1, static_cast<int>(AviCompressorNames().size())}) {
    const auto file = dir / ("i" + std::to_string(index) + ".avi");
    ASSERT_TRUE(Record(file, index, 32, 16, 25.0, 3, 40'000'000, Picture(32, 16)));
    EXPECT_EQ(avitest::Probe(file).at("codec_name"), "rawvideo");
  }
}

TEST(AviRecorder, MeasuredRateKeepsItsPrecision) {
  const auto dir = avitest::Folder("precision");
  struct Case {
    int frames;
    int64_t step_ns;
    double start_rate;
    double expected_rate;
    // The main header stores whole microseconds, so 33'366'667 ns is rounded to 33367.
    uint32_t expected_us;
  };
  const Case cases[] = {
      {20, 33'366'667, 10.0, 1e9 / 33'366'667, 33367},  // 29.97 fps, from 10
      {5, 250'000'000, 30.0, 4.0, 250000},              // slow stream, from 30
      {1, 40'000'000, 12.5, 12.5, 80000},               // one frame: the start rate stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    const auto file = dir / ("f" + std::to_string(c.frames) + ".avi");
    ASSERT_TRUE(Record(file, IndexOf("Uncompressed"), 16, 8, c.start_rate, c.frames, c.step_ns, Picture(16, 8)));
    const auto p = avitest::Probe(file);
    EXPECT_EQ(p.at("nb_frames"), std::to_string(c.frames));
    // The tolerance is one part in 1e9. A rate derived from the rounded 33367 microseconds would
    // be off by about one part in 1e5 and fail, so the stream header has to carry the finer value.
    EXPECT_NEAR(avitest::Rate(p.at("avg_frame_rate")), c.expected_rate, c.expected_rate * 1e-9);
    const auto bytes = FileBytes(file);
    EXPECT_EQ(Le32(bytes, pellcam::kAviMainHeaderOffset + pellcam::kAvihMicroSecPerFrame), c.expected_us);
    EXPECT_EQ(Le32(bytes, pellcam::kAviMainHeaderOffset + pellcam::kAvihTotalFrames), uint32_t(c.frames));
  }
}

TEST(AviRecorder, ARecordingWithoutFramesIsStillAFile) {
  const auto file = avitest::Folder("empty") / "none.avi";
  CAviRecorder rec;
  ASSERT_TRUE(rec.Start(file.string(), IndexOf("MJPEG Compressor"), 32, 16, 25.0));
  EXPECT_TRUE(rec.Stop());
  EXPECT_EQ(avitest::Probe(file).at("codec_name"), "mjpeg");
  // Nothing to measure or spread: the headers stay as written.
  const auto bytes = FileBytes(file);
  EXPECT_EQ(Le32(bytes, pellcam::kAviStreamHeaderOffset + pellcam::kStrhLength), 0u);
  // 1'000'000 / 25 = 40000 microseconds, straight from the starting rate.
  EXPECT_EQ(Le32(bytes, pellcam::kAviMainHeaderOffset + pellcam::kAvihMicroSecPerFrame), 40000u);
}

TEST(AviRecorder, FramesComeOutUpright) {
  const auto dir = avitest::Folder("upright");
  // 186 is not a multiple of four, so uncompressed AVI rows take 188 bytes. Mishandled padding
  // would shift the rows against one another and break the exact comparison.
  const int w = 62, h = 46;  // rows of 186 bytes: padded in uncompressed files
  const auto picture = Picture(w, h);
  for (const Codec& c : kCodecs) {
    SCOPED_TRACE(c.compressor);
    const auto file = dir / (std::string(c.codec_name) + ".avi");
    ASSERT_TRUE(Record(file, IndexOf(c.compressor), w, h, 25.0, 2, 40'000'000, picture));
    auto decoded = avitest::DecodeFrames(file);
    ASSERT_EQ(decoded.size(), picture.size() * 2);
    // Both frames are the same picture, so checking the first is enough.
    decoded.resize(picture.size());
    if (c.tolerance == 0) {
      EXPECT_EQ(decoded, picture);
      continue;
    }
    // Lossy: each quadrant's mean colour, away from the edges the codec blurs.
    for (int q = 0; q < 4; ++q) {
      // q % 2 picks the column and q / 2 the row, the same numbering as in Picture(). Half the
      // frame is 31 x 23 pixels.
      const int x0 = (q % 2) * (w / 2), y0 = (q / 2) * (h / 2);
      for (int ch = 0; ch < 3; ++ch) {
        double got = 0, want = 0;
        int n = 0;
        // A margin of 6 on each side leaves 19 x 11 = 209 pixels per quadrant to average.
        for (int y = y0 + 6; y < y0 + h / 2 - 6; ++y)
          for (int x = x0 + 6; x < x0 + w / 2 - 6; ++x, ++n) {
            const size_t at = (static_cast<size_t>(y) * w + x) * 3 + ch;
            got += decoded[at];
            want += picture[at];
          }
        EXPECT_NEAR(got / n, want / n, c.tolerance) << "quadrant " << q << " channel " << ch;
      }
    }
  }
}

// ---- the hand-over ----

TEST(AviRecorder, EachFrameIsCopiedBeforeTheCallerChangesItInPlace) {
  const auto file = avitest::Folder("copy") / "lut.avi";
  const int w = 40, h = 30, n = 16;
  CAviRecorder rec(SteppingClock(40'000'000));
  ASSERT_TRUE(rec.Start(file.string(), IndexOf("Uncompressed"), w, h, 25.0));
  std::vector<uint8_t> frame(static_cast<size_t>(w) * h * 3);
  for (int k = 0; k < n; ++k) {
    // k * 17 runs from 0 to 255 over the 16 frames, so no two frames share a pattern.
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 31 + k * 17);
    rec.HandOver(frame.data(), w, h);
    // Inverting the buffer right after the hand-over exposes a recorder that kept the pointer: the
    // file would then hold inverted or later bytes.
    for (uint8_t& b : frame) b = static_cast<uint8_t>(255 - b);  // a look-up table mapping in place
  }
  ASSERT_TRUE(rec.Stop());
  const auto decoded = avitest::DecodeFrames(file);
  ASSERT_EQ(decoded.size(), frame.size() * n);
  for (int k = 0; k < n; ++k) {
    // The pattern is built afresh, since the loop above left the buffer inverted.
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 31 + k * 17);
    const auto upright = BottomUp(frame, w, h);
    EXPECT_TRUE(std::equal(upright.begin(), upright.end(), decoded.begin() + k * frame.size())) << "frame " << k;
  }
}

TEST(AviRecorder, FramesHandedOverFasterThanTheEncoderDrainsAreAllKept) {
  // The convert thread waits for the writer: no frame is dropped or repeated.
  const auto file = avitest::Folder("pace") / "pace.avi";
  const int w = 320, h = 240, n = 40;
  CAviRecorder rec(SteppingClock(40'000'000));
  ASSERT_TRUE(rec.Start(file.string(), IndexOf("MPEG-4 Part 2 Compressor"), w, h, 25.0));
  std::vector<uint8_t> frame(static_cast<size_t>(w) * h * 3);
  for (int k = 0; k < n; ++k) {
    // Flat grey frames from 20 up to 20 + 39 * 5 = 215, so the level identifies the frame without
    // wrapping.
    std::fill(frame.begin(), frame.end(), static_cast<uint8_t>(20 + k * 5));
    rec.HandOver(frame.data(), w, h);
  }
  ASSERT_TRUE(rec.Stop());
  EXPECT_EQ(avitest::Probe(file).at("nb_read_frames"), std::to_string(n));
  const auto decoded = avitest::DecodeFrames(file);
  ASSERT_EQ(decoded.size(), frame.size() * n);
  for (int k = 0; k < n; ++k) {
    double sum = 0;
    for (size_t i = 0; i < frame.size(); ++i) sum += decoded[k * frame.size() + i];
    // Neighbouring frames differ by 5 levels, so a tolerance of 1 still catches a dropped,
    // repeated or swapped frame.
    EXPECT_NEAR(sum / frame.size(), 20 + k * 5, 1.0) << "frame " << k;
  }
}

TEST(AviRecorder, AFrameOfAnotherSizeIsLeftOut) {
  const auto file = avitest::Folder("size") / "size.avi";
  CAviRecorder rec(SteppingClock(40'000'000));
  ASSERT_TRUE(rec.Start(file.string(), IndexOf("Uncompressed"), 32, 16, 25.0));
  const auto frame = BottomUp(Picture(32, 16), 32, 16);
  const std::vector<uint8_t> smaller(16 * 8 * 3, 7);
  rec.HandOver(frame.data(), 32, 16);
  // This buffer holds only 16 x 8 pixels, so the size must be checked before 32 x 16 pixels are
  // copied from it. The frame is skipped and the recording goes on, which leaves two frames.
  rec.HandOver(smaller.data(), 16, 8);
  rec.HandOver(frame.data(), 32, 16);
  ASSERT_TRUE(rec.Stop());
  EXPECT_EQ(avitest::Probe(file).at("nb_read_frames"), "2");
}

// ---- failures ----

TEST(AviRecorder, AWriterThatCannotStartLeavesNothingWaiting) {
  const auto dir = avitest::Folder("nostart");
  struct Case {
    std::filesystem::path file;
    int width;
    double rate;
  };
  const Case cases[] = {
      {dir / "missing" / "clip.avi", 32, 25.0},  // no such folder
      {dir / "zero.avi", 0, 25.0},
      {dir / "norate.avi", 32, 0.0},
  };
  const std::vector<uint8_t> frame(32 * 16 * 3, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CAviRecorder rec;
    EXPECT_FALSE(rec.Start(c.file.string(), 0, c.width, 16, c.rate));
    // With no writer to take frames, a hand-over that waited for one would hang the test here.
    for (int i = 0; i < 3; ++i) rec.HandOver(frame.data(), c.width, 16);  // returns at once
    EXPECT_FALSE(rec.Stop());
    EXPECT_FALSE(std::filesystem::exists(c.file));
    // Neither the final name nor the ".part" name may exist after a failed start.
    EXPECT_FALSE(std::filesystem::exists(c.file.string() + ".part"));
  }
}

TEST(AviRecorder, StartingAgainCompletesTheRunningRecording) {
  const auto dir = avitest::Folder("again");
  CAviRecorder rec(SteppingClock(40'000'000));
  const auto frame = BottomUp(Picture(32, 16), 32, 16);
  ASSERT_TRUE(rec.Start((dir / "a.avi").string(), IndexOf("Uncompressed"), 32, 16, 25.0));
  for (int i = 0; i < 3; ++i) rec.HandOver(frame.data(), 32, 16);
  // Start() on a running recorder first finishes a.avi with its three frames. The next hand-over
  // then goes to b.avi alone.
  ASSERT_TRUE(rec.Start((dir / "b.avi").string(), IndexOf("Uncompressed"), 32, 16, 25.0));
  rec.HandOver(frame.data(), 32, 16);
  ASSERT_TRUE(rec.Stop());
  EXPECT_EQ(avitest::Probe(dir / "a.avi").at("nb_read_frames"), "3");
  EXPECT_EQ(avitest::Probe(dir / "b.avi").at("nb_read_frames"), "1");
}

TEST(AviRecorderDeathTest, AWriteFailureReleasesTheConvertThreadAndRemovesThePartialFile) {
  // The "threadsafe" style runs the body in a freshly started process. The size limit and the
  // ignored signal apply to a whole process, so they must not reach the other tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto file = avitest::Folder("full") / "full.avi";
  auto body = [&] {
    // A file size limit makes the disk "full" after about two frames.
    std::signal(SIGXFSZ, SIG_IGN);
    // One frame takes 320 * 240 * 3 = 230400 bytes: two fit within 500000, a third does not. With
    // SIGXFSZ ignored, the write that goes over the limit returns an error instead of ending the
    // process.
    const rlimit limit{500'000, 500'000};
    setrlimit(RLIMIT_FSIZE, &limit);
    CAviRecorder rec;
    if (!rec.Start(file.string(), IndexOf("Uncompressed"), 320, 240, 25.0)) std::_Exit(3);
    const std::vector<uint8_t> frame(320 * 240 * 3, 9);
    // Far more frames than fit are handed over, so some arrive after the write has failed. They
    // must still return, or the child process would hang.
    for (int i = 0; i < 50; ++i) rec.HandOver(frame.data(), 320, 240);
    const bool completed = rec.Stop();
    const bool left = std::filesystem::exists(file) || std::filesystem::exists(file.string() + ".part");
    // Exit code 0 needs both a failed Stop() and no file left under either name; 3 means that
    // recording never started. _Exit ends the child at once, without running destructors.
    std::_Exit(!completed && !left ? 0 : 1);
  };
  EXPECT_EXIT(body(), ::testing::ExitedWithCode(0), "");
}

// ---- the header patch ----

namespace {

// The start of an AVI file as the multiplexer lays it out, with the fields
// the patch reads.
std::vector<uint8_t> Headers(uint32_t us, uint32_t total, uint32_t scale, uint32_t rate, uint32_t length) {
  std::vector<uint8_t> b(400, 0);
  auto put = [&](size_t at, uint32_t v) {
    // Stores the lowest byte first, the counterpart of Le32.
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
  };
  auto tag = [&](size_t at, const char* t) { std::memcpy(&b[at], t, 4); };
  tag(0, "RIFF");
  // A RIFF size leaves out the tag and the size field itself: 400 - 8 = 392.
  put(4, 392);
  tag(8, "AVI ");
  tag(12, "LIST");
  tag(20, "hdrl");
  tag(24, "avih");
  put(28, 56);
  // The main header's data begins at 32, which puts the frame time at 32 and the frame total at
  // 48.
  put(32 + 0, us);
  put(32 + 16, total);
  tag(88, "LIST");
  tag(96, "strl");
  tag(100, "strh");
  put(104, 56);
  tag(108, "vids");
  // The stream header's data begins at 108, so scale, rate and length land at 128, 132 and 140,
  // the offsets the tests read.
  put(108 + 20, scale);
  put(108 + 24, rate);
  put(108 + 32, length);
  return b;
}

}  // namespace

TEST(AviHeaderPatch, SetsFramesAndTiming) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    // num / den is in seconds: 1001 / 30000 is one frame at 29.97 fps.
    uint64_t num, den;  // measured frame time, 0/0 none
    uint32_t us, total, scale, rate;
  };
  // In the first case nothing was measured, so the header's own duration is spread over the real
  // count: 50 * 40000 microseconds over 100 frames gives 20000, and 1/25 s per frame becomes 1/50.
  // A measured time goes into scale and rate as it stands, and rounded into the microsecond field.
  // Without either source the frame time stays 0.
  const Case cases[] = {
      {"50 frames in the header, 100 in the stream", Headers(40000, 50, 400000, 10000000, 100), 0, 0, 20000, 100, 1,
       50},
      {"measured 29.97 fps over a rate of 25", Headers(40000, 12, 1, 25, 12), 1001, 30000, 33367, 12, 1001, 30000},
      {"measured frame time finer than a microsecond", Headers(100000, 3, 1, 10, 3), 33'366'667, 1'000'000'000, 33367,
       3, 33'366'667, 1'000'000'000},
      {"no frame time in the header", Headers(0, 7, 1, 25, 7), 0, 0, 0, 7, 1, 25},
  };
  const auto dir = avitest::Folder("patch");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto file = dir / "h.avi";
    { std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(c.file.data()), c.file.size()); }
    EXPECT_TRUE(pellcam::PatchAviHeaders(file.string(), c.num, c.den));
    auto b = FileBytes(file);
    EXPECT_EQ(Le32(b, 32), c.us);
    EXPECT_EQ(Le32(b, 48), c.total);
    EXPECT_EQ(Le32(b, 128), c.scale);
    EXPECT_EQ(Le32(b, 132), c.rate);
    EXPECT_EQ(Le32(b, 140), Le32(c.file, 140));  // stream length kept
    // Nothing else changes.
    for (size_t at : {32u, 48u, 128u, 132u}) std::memcpy(&b[at], &c.file[at], 4);
    // The four patched fields were just put back to their input values, so any other byte that
    // changed shows up here.
    EXPECT_EQ(b, c.file);
  }
}

// A frame time of 2^64 - 1 over 1 divided by zero once both were halved into 63 bits.
TEST(AviHeaderPatch, AFrameTimeBeyondEveryFieldGivesTheLargest) {
  const auto dir = avitest::Folder("huge");
  const auto file = dir / "h.avi";
  const auto headers = Headers(40000, 12, 1, 25, 12);
  { std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(headers.data()), headers.size()); }
  EXPECT_TRUE(pellcam::PatchAviHeaders(file.string(), UINT64_MAX, 1));
  const auto b = FileBytes(file);
  // The field has 32 bits, so the frame time is capped at its largest value and does not wrap
  // round.
  EXPECT_EQ(Le32(b, 32), UINT32_MAX);
  EXPECT_EQ(Le32(b, 48), 12u);
  EXPECT_EQ(b.size(), headers.size());
}

TEST(AviHeaderPatch, LeavesAFileItCannotPatchUntouched) {
  const auto dir = avitest::Folder("nopatch");
  auto notAvi = Headers(40000, 50, 1, 25, 100);
  // Bytes 100 to 103 held "strh"; without that tag the stream header is not recognised.
  std::memcpy(&notAvi[100], "strf", 4);
  auto cut = Headers(40000, 50, 1, 25, 100);
  // The cut at 120 bytes falls inside the stream header, before the scale at 128.
  cut.resize(120);
  const std::vector<std::vector<uint8_t>> files = {
      Headers(40000, 50, 1, 25, 0),  // stream length 0
      notAvi,
      cut,
  };
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    const auto file = dir / "h.avi";
    { std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(files[i].data()), files[i].size()); }
    // The frame time passed is a valid 1/25 s, so the refusal comes from the file alone.
    EXPECT_FALSE(pellcam::PatchAviHeaders(file.string(), 1, 25));
    EXPECT_EQ(FileBytes(file), files[i]);
  }
  EXPECT_FALSE(pellcam::PatchAviHeaders((dir / "missing.avi").string(), 1, 25));
}
