// Movies: recording the stream into ".kvi", converting to the AVI kinds (read back by ffprobe and
// ffmpeg), the ".kvi" reader over damaged files, and the playback positions.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <limits>
#include <mutex>
#include <thread>

#include "movie_probe.h"
#include "sim_camera.h"

using korcam_test::attach_and_open;
using korcam_test::make_format;

namespace {

namespace fs = std::filesystem;

// Owns one movie handle for a scope. A failed open leaves m null, which the tests check
// themselves; the destructor still passes it to korcam_movie_close, which accepts null.
struct Movie {
  explicit Movie(const fs::path& p) : m(korcam_movie_open(p.c_str())) {}
  ~Movie() { korcam_movie_close(m); }
  KORCAM_MOVIE m;
};

int64_t FramePosition(KORCAM_MOVIE m) {
  int64_t f = -1;
  EXPECT_TRUE(korcam_movie_frame_position(m, &f));
  return f;
}

// Records two seconds of camera time of a 640 x 480 colour stream; returns the number of frames in
// the file.
uint32_t RecordTwoSeconds(KORCAM_HANDLE camera, const fs::path& file) {
  const auto f = make_format(976, 732, 640, 480);
  EXPECT_TRUE(korcam_set_format(camera, &f, 30.0f));
  // The test drives this clock, so the recording's length depends on advance(2000) and not on how
  // fast the machine runs. It is in place before the recording starts, so the whole recording runs
  // on it.
  korcam_test::DrivenClock clock;
  EXPECT_TRUE(korcam_record_movie(camera, KORCAM_MOVIE_RECORD, file.c_str(), nullptr)) << korcam_last_error();
  clock.advance(2000);
  EXPECT_TRUE(korcam_record_movie(camera, KORCAM_MOVIE_STOP, nullptr, nullptr)) << korcam_last_error();
  const auto bytes = movie_test::ReadFile(file);
  // gtest's ASSERT macros cannot be used in a function that returns a value, so a short file is
  // reported here and 0 goes back; callers stop on their check for at least 10 frames.
  EXPECT_GE(bytes.size(), 64u);
  if (bytes.size() < 64) return 0;
  // The frame count is a little-endian 32-bit number at offset 32: bytes 60, 0, 0, 0 mean 60
  // frames.
  return uint32_t(bytes[32]) | uint32_t(bytes[33]) << 8 | uint32_t(bytes[34]) << 16 | uint32_t(bytes[35]) << 24;
}

TEST(MovieRecording, KviHoldsEveryFrameWithAHeaderMatchingTheFile) {
  auto camera = attach_and_open("colour5m:noise=0");
  const auto dir = movie_test::Folder("record");
  const auto file = dir / "run.tmp";
  const uint32_t n = RecordTwoSeconds(camera, file);
  EXPECT_EQ(korcam_stream_state(camera, 0), KORCAM_STATE_STOPPED);  // stopping the recording stops the stream
  ASSERT_GE(n, 10u);

  const auto bytes = movie_test::ReadFile(file);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "KVI1");
  // At 8 bits a frame takes 640 * 480 = 307200 bytes, so the file is the 64-byte header and the
  // frames, with no padding or index between or after them.
  EXPECT_EQ(bytes.size(), 64u + size_t(n) * 640 * 480);
  float rate;
  std::memcpy(&rate, bytes.data() + 28, 4);
  float stream_rate = 0;
  // The camera may run at another rate than the 30 that was requested, so the rate in force is the
  // reference for both checks.
  korcam_test::format_of(camera, &stream_rate);
  EXPECT_NEAR(n, 2 * stream_rate, 1.0);  // two seconds of camera time
  EXPECT_NEAR(rate, stream_rate, 0.01);  // measured from the delivery times

  Movie movie(file);
  ASSERT_NE(movie.m, nullptr);
  int32_t w = 0, h = 0, kind = -1, bits = 0;
  ASSERT_TRUE(korcam_movie_info(movie.m, &w, &h, &kind, &bits));
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(kind, KORCAM_MOVIE_RAW);
  EXPECT_EQ(bits, 8);
  int64_t count = 0;
  korcam_movie_frame_count(movie.m, &count);
  EXPECT_EQ(count, n);
}

struct AviKind {
  int32_t kind;
  const char* codec;
  const char* tag;
  bool exact;
};

// One case per kind: ffmpeg decodes each file back, and a case each lets the runs spread.
class EachAviKind : public testing::TestWithParam<AviKind> {};

TEST_P(EachAviKind, ReadsBackWithSizeFramesAndCodec) {
  const AviKind& k = GetParam();
  auto camera = attach_and_open("colour5m:noise=0");
  const auto dir = movie_test::Folder("convert");
  const auto raw = dir / "run.tmp";
  const uint32_t n = RecordTwoSeconds(camera, raw);
  ASSERT_GE(n, 10u);

  // Frame 0 as the camera converts it, bottom row first: the reference for the lossless kinds.
  const auto bytes = movie_test::ReadFile(raw);
  std::vector<uint8_t> expected(640 * 480 * 3);
  const KORCAM_CONVERSION c{KORCAM_DEMOSAIC_HIGH_QUALITY, KORCAM_CORRECTION_NONE};
  ASSERT_TRUE(korcam_convert_rgb24(camera, expected.data(), bytes.data() + 64, 640, 480, 0, &c));

  const auto avi = dir / ("run" + std::to_string(k.kind) + ".avi");
  ASSERT_TRUE(korcam_convert_movie(camera, avi.c_str(), raw.c_str(), k.kind)) << korcam_last_error();
  EXPECT_FALSE(fs::exists(avi.string() + ".part"));
  auto p = movie_test::Probe(avi);
  EXPECT_EQ(p["codec_name"], k.codec);
  if (k.tag) {
    EXPECT_EQ(p["codec_tag_string"], k.tag);
  }
  EXPECT_EQ(p["width"], "640");
  EXPECT_EQ(p["height"], "480");
  EXPECT_NEAR(std::atoi(p["nb_read_frames"].c_str()), double(n), 1.0);

  const auto decoded = movie_test::DecodeFrame(avi, 0);
  ASSERT_EQ(decoded.size(), expected.size());
  // The decoder delivers the top row first and the reference has the bottom row first, so row y
  // meets row 479 - y; a row is 640 * 3 = 1920 bytes. The sum becomes the mean difference per
  // byte.
  double diff = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640 * 3; ++x)
      diff += std::abs(int(decoded[size_t(y) * 1920 + x]) - int(expected[size_t(479 - y) * 1920 + x]));
  diff /= double(expected.size());
  if (k.exact)
    EXPECT_EQ(diff, 0.0);
  else
    EXPECT_LT(diff, 6.0);  // MPEG-4 at a fine quantiser

  // The player reads the same file: size, kind and frame count.
  Movie movie(avi);
  ASSERT_NE(movie.m, nullptr);
  int32_t w = 0, h = 0, kind = -1, bits = 0;
  korcam_movie_info(movie.m, &w, &h, &kind, &bits);
  EXPECT_EQ(kind, k.kind);
  EXPECT_EQ(bits, k.kind == KORCAM_MOVIE_AVI32 ? 32 : 24);
  int64_t count = 0;
  korcam_movie_frame_count(movie.m, &count);
  EXPECT_EQ(count, int64_t(n));
  if (k.exact) {
    std::vector<uint8_t> frame(expected.size());
    ASSERT_TRUE(korcam_movie_read_frame(movie.m, frame.data()));
    EXPECT_EQ(frame, expected);
  }
  // A frame past the first group of pictures, reached by seeking back and forth, is the one ffmpeg
  // decodes at that index.
  const int late = int(n) - 1;
  // The same buffer takes all three reads, and the one compared is the last. Going from the last
  // frame back to frame 1 and forward again would expose a decoder that keeps old state, or a read
  // that leaves frame 1 in the buffer.
  std::vector<uint8_t> frame(expected.size());
  ASSERT_TRUE(korcam_movie_seek_frame(movie.m, late));
  ASSERT_TRUE(korcam_movie_read_frame(movie.m, frame.data()));
  ASSERT_TRUE(korcam_movie_seek_frame(movie.m, 1));
  ASSERT_TRUE(korcam_movie_read_frame(movie.m, frame.data()));
  ASSERT_TRUE(korcam_movie_seek_frame(movie.m, late));
  ASSERT_TRUE(korcam_movie_read_frame(movie.m, frame.data()));
  const auto reference = movie_test::DecodeFrame(avi, late);
  ASSERT_EQ(reference.size(), frame.size());
  double late_diff = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640 * 3; ++x)
      late_diff += std::abs(int(reference[size_t(y) * 1920 + x]) - int(frame[size_t(479 - y) * 1920 + x]));
  late_diff /= double(frame.size());
  EXPECT_LT(late_diff, k.exact ? 0.001 : 2.0);  // MPEG-4: only the colour conversions' rounding differs
}

INSTANTIATE_TEST_SUITE_P(MovieRecording, EachAviKind,
                         testing::Values(AviKind{KORCAM_MOVIE_AVI24, "rawvideo", nullptr, true},
                                         AviKind{KORCAM_MOVIE_AVI32, "rawvideo", nullptr, true},
                                         AviKind{KORCAM_MOVIE_XVID, "mpeg4", "XVID", false}),
                         [](const testing::TestParamInfo<AviKind>& info) {
                           // The returned text becomes the end of the test's name, which gtest
                           // requires to be unique and made of letters, digits and underscores.
                           return info.param.kind == KORCAM_MOVIE_AVI24   ? std::string("Avi24")
                                  : info.param.kind == KORCAM_MOVIE_AVI32 ? std::string("Avi32")
                                                                          : std::string("Xvid");
                         });

TEST(MovieRecording, RefusedStartsLeaveNothingRunning) {
  auto camera = attach_and_open("colour5m");
  const auto dir = movie_test::Folder("refused");
  EXPECT_FALSE(korcam_record_movie(camera, KORCAM_MOVIE_STOP, nullptr, nullptr));
  EXPECT_EQ(korcam_last_error(), KORCAM_ERR_NOT_RECORDING);
  EXPECT_FALSE(korcam_record_movie(camera, KORCAM_MOVIE_RECORD, "", nullptr));
  EXPECT_EQ(korcam_last_error(), KORCAM_ERR_INVALID_ARGUMENT);
  const auto missing = dir / "no such folder" / "a.tmp";
  EXPECT_FALSE(korcam_record_movie(camera, KORCAM_MOVIE_RECORD, missing.c_str(), nullptr));
  EXPECT_EQ(korcam_last_error(), KORCAM_ERR_FILE);
  // A start that fails on its file must not leave the stream running, since no recording exists
  // that could later stop it.
  EXPECT_EQ(korcam_stream_state(camera, 0), KORCAM_STATE_STOPPED);

  const auto file = dir / "a.tmp";
  ASSERT_TRUE(korcam_record_movie(camera, KORCAM_MOVIE_RECORD, file.c_str(), nullptr));
  // The refused second start must neither create its file nor end the first recording, which the
  // successful stop below confirms.
  EXPECT_FALSE(korcam_record_movie(camera, KORCAM_MOVIE_RECORD, (dir / "b.tmp").c_str(), nullptr));
  EXPECT_EQ(korcam_last_error(), KORCAM_ERR_BUSY);
  EXPECT_FALSE(fs::exists(dir / "b.tmp"));
  EXPECT_TRUE(korcam_record_movie(camera, KORCAM_MOVIE_STOP, nullptr, nullptr));
}

// Writes past the limit fail as they do on a full disk (EFBIG in place of ENOSPC), for this process.
class FileSizeLimit {
 public:
  // SIGXFSZ ends the process by default, so it is ignored before the limit drops; writes beyond
  // the limit then return an error. Only the soft limit is lowered, which lets the destructor
  // raise it again without privileges. The limit holds for every file the process writes, so tests
  // keep the object in a narrow scope.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    signal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit goes back first: with the signal handler restored earlier, a write in between could
  // still end the process.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, signal_);
  }

 private:
  rlimit saved_{};
  void (*signal_)(int) = SIG_DFL;
};

// Waits until the camera has delivered n more stream frames. Callbacks run in registration order,
// so a recording started before has written each of them by then.
void WaitForFrames(KORCAM_HANDLE camera, int n) {
  // The callback gets a pointer to this local, so it has to be removed before the function
  // returns.
  struct Count {
    std::mutex mutex;
    std::condition_variable changed;
    int frames = 0;
  } count;
  const int32_t id = korcam_add_stream_callback(
      camera,
      [](void* context, uint8_t*, uint32_t) -> int32_t {
        auto* c = static_cast<Count*>(context);
        std::lock_guard lock(c->mutex);
        ++c->frames;
        c->changed.notify_all();
        return 0;
      },
      &count);
  ASSERT_GE(id, 0);
  {
    // The inner scope frees the mutex before the callback is removed, so a callback that is just
    // running can finish instead of waiting on this thread.
    std::unique_lock lock(count.mutex);
    // A timeout is only an EXPECT failure: returning here would leave the callback registered with
    // a pointer to a dead stack object. The predicate also covers frames that arrive before the
    // wait starts.
    EXPECT_TRUE(count.changed.wait_for(lock, std::chrono::seconds(60), [&] { return count.frames >= n; }));
  }
  korcam_remove_stream_callback(camera, id);
}

// Recording over a movie on a full disk truncated it and then removed it when the header did not
// fit: the new movie is written beside the old one and takes its place only once it holds frames.
TEST(MovieRecording, ARecordingThatCannotBeWrittenLeavesTheOldMovieWhole) {
  auto camera = attach_and_open("small:noise=0");
  const size_t frame = korcam_test::frame_bytes(korcam_test::format_of(camera));
  const auto dir = movie_test::Folder("full");
  const auto file = dir / "run.kvi", part = dir / "run.kvi.part";
  movie_test::WriteGreyKvi(file, 4, 2, 3, 25.0f);
  const auto old = movie_test::ReadFile(file);
  {
    // 32 bytes is half of the 64-byte header, so the start itself must fail, before any frame
    // arrives.
    FileSizeLimit full(32);  // not even the header
    EXPECT_FALSE(korcam_record_movie(camera, KORCAM_MOVIE_RECORD, file.c_str(), nullptr));
    EXPECT_EQ(korcam_last_error(), KORCAM_ERR_FILE);
  }
  EXPECT_EQ(movie_test::ReadFile(file), old);
  EXPECT_FALSE(fs::exists(part));
  {
    // The start succeeds because the header fits, the first frame then fails in mid-write, and the
    // error surfaces at the stop. With no whole frame recorded, the old movie stays.
    FileSizeLimit full(64 + frame / 2);  // the header, not one frame
    ASSERT_TRUE(korcam_record_movie(camera, KORCAM_MOVIE_RECORD, file.c_str(), nullptr));
    WaitForFrames(camera, 2);
    EXPECT_FALSE(korcam_record_movie(camera, KORCAM_MOVIE_STOP, nullptr, nullptr));
    EXPECT_EQ(korcam_last_error(), KORCAM_ERR_FILE);
  }
  EXPECT_EQ(movie_test::ReadFile(file), old);
  EXPECT_FALSE(fs::exists(part));
  {
    // Room for two and a half frames: the third write breaks off, and waiting for four frames
    // makes sure it has been tried. The stop still reports failure although the two whole frames
    // replace the old movie.
    FileSizeLimit full(64 + frame * 5 / 2);  // two frames
    ASSERT_TRUE(korcam_record_movie(camera, KORCAM_MOVIE_RECORD, file.c_str(), nullptr));
    WaitForFrames(camera, 4);
    EXPECT_FALSE(korcam_record_movie(camera, KORCAM_MOVIE_STOP, nullptr, nullptr));
  }
  // The frames written before the failure are the new movie.
  EXPECT_EQ(fs::file_size(file), 64 + 2 * frame);
  EXPECT_FALSE(fs::exists(part));
  {
    Movie movie(file);
    ASSERT_NE(movie.m, nullptr);
    int64_t count = 0;
    korcam_movie_frame_count(movie.m, &count);
    EXPECT_EQ(count, 2);
  }
  ASSERT_TRUE(korcam_record_movie(camera, KORCAM_MOVIE_RECORD, file.c_str(), nullptr));
  WaitForFrames(camera, 3);
  EXPECT_TRUE(fs::exists(part)) << "recorded beside the old movie";
  EXPECT_EQ(fs::file_size(file), 64 + 2 * frame);
  EXPECT_TRUE(korcam_record_movie(camera, KORCAM_MOVIE_STOP, nullptr, nullptr));
  EXPECT_GE(fs::file_size(file), 64 + 3 * frame);
  EXPECT_FALSE(fs::exists(part));
}

TEST(MovieReader, DamagedKviFilesAreRefused) {
  using movie_test::KviFields;
  const auto dir = movie_test::Folder("damaged");
  // Three frames of 8 bytes, matching the default header fields; the cases with a count of 4 or 9
  // frame bytes contradict this data.
  const std::vector<uint8_t> frames(3 * 8, 7);
  auto with_frames = [&](const KviFields& f, long extra = 0) {
    auto b = movie_test::KviBytes(f);
    b.insert(b.end(), frames.begin(), frames.end());
    // A negative extra converts to a huge unsigned value, and the sum wraps back to the intended
    // size: 88 - 1 gives 87.
    if (extra < 0) b.resize(b.size() + extra);
    if (extra > 0) b.insert(b.end(), size_t(extra), 0);
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  KviFields good;
  std::vector<Case> cases;
  // Each variant starts from a copy of the good header and changes one thing, so a refusal can be
  // put down to that change.
  auto variant = [&](const char* what, auto change, long extra = 0) {
    KviFields f = good;
    change(f);
    cases.push_back({what, with_frames(f, extra)});
  };
  variant("magic", [](KviFields& f) { std::memcpy(f.magic, "AVI1", 4); });
  variant("version", [](KviFields& f) { f.version = 2; });
  variant("header size", [](KviFields& f) { f.header_bytes = 32; });
  variant("width 0", [](KviFields& f) { f.width = 0; });
  variant("negative height", [](KviFields& f) { f.height = -2; });
  variant("pixel format", [](KviFields& f) { f.pixel_format = 2; });
  variant("unknown flag", [](KviFields& f) { f.flags = 8; });
  variant("frame bytes", [](KviFields& f) { f.frame_bytes = 9; });
  // The format changes to 16-bit samples while the frame bytes stay at the 8-bit size, so the
  // header contradicts itself.
  variant("16-bit frame bytes", [](KviFields& f) { f.pixel_format = 1; });
  variant("rate 0", [](KviFields& f) { f.rate = 0; });
  // NaN compares false with everything, so a test such as rate <= 0 alone would let it through.
  variant("rate NaN", [](KviFields& f) { f.rate = std::nanf(""); });
  variant("no frames", [](KviFields& f) { f.count = 0; });
  variant("count past the end", [](KviFields& f) { f.count = 4; });
  // 0xFFFFFFFF frames of 8 bytes need more than 32 bits; a size check in 32-bit arithmetic would
  // wrap.
  variant("huge count", [](KviFields& f) { f.count = 0xFFFFFFFFu; });
  variant(
      "short last frame", [](KviFields&) {}, -1);
  variant(
      "trailing bytes", [](KviFields&) {}, 5);
  auto cut = movie_test::KviBytes(good);
  cut.resize(40);
  cases.push_back({"header cut short", cut});
  cases.push_back({"empty file", {}});

  const auto good_file = dir / "good.kvi";
  // Without this check a broken fixture would be refused on its own account, and every damaged
  // case below would pass for the wrong reason.
  movie_test::WriteFile(good_file, with_frames(good));
  {
    Movie m(good_file);
    EXPECT_NE(m.m, nullptr) << "the unchanged fixture opens";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto file = dir / "bad.kvi";
    movie_test::WriteFile(file, c.bytes);
    Movie m(file);
    EXPECT_EQ(m.m, nullptr);
    EXPECT_EQ(korcam_last_error(), KORCAM_ERR_BAD_MOVIE);
    // A conversion of it fails and leaves an earlier output as it was.
    const auto out = dir / "out.avi";
    movie_test::WriteFile(out, {'o', 'l', 'd'});
    EXPECT_FALSE(korcam_convert_movie(nullptr, out.c_str(), file.c_str(), KORCAM_MOVIE_AVI24));
    EXPECT_EQ(movie_test::ReadFile(out), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_FALSE(fs::exists(out.string() + ".part"));
  }
  Movie missing(dir / "missing.kvi");
  EXPECT_EQ(missing.m, nullptr);
}

TEST(MoviePlayer, DurationAndTimeSeeksFollowTheRate) {
  const auto dir = movie_test::Folder("player");
  // 751 frames at 25 fps: 30.04 s.
  const auto file = dir / "grey.kvi";
  movie_test::WriteGreyKvi(file, 4, 2, 751, 25.0f);
  Movie movie(file);
  ASSERT_NE(movie.m, nullptr);
  int64_t m = -1, s = -1, ms = -1, us = -1;
  ASSERT_TRUE(korcam_movie_duration(movie.m, &m, &s, &ms, &us));
  EXPECT_EQ((std::vector<int64_t>{m, s, ms, us}), (std::vector<int64_t>{0, 30, 40, 0}));

  constexpr int64_t kMax = std::numeric_limits<int64_t>::max(), kMin = std::numeric_limits<int64_t>::min();
  // Each row is a time and the frame it must land on. A frame covers 40 ms at 25 fps and the
  // position rounds down: 10.039999 s * 25 = 250.99 gives 250, while 10.040 s gives 251. Times
  // after the end land on 750 and negative ones on 0. In rows of mixed signs the largest term
  // decides: kMax seconds outweigh minus one minute.
  struct Seek {
    int64_t m, s, ms, us, frame;
  } seeks[] = {{0, 0, 0, 0, 0},
               {0, 10, 0, 0, 250},
               {0, 10, 39, 999, 250},
               {0, 10, 40, 0, 251},
               {0, 30, 0, 0, 750},
               {5, 0, 0, 0, 750},
               {0, 0, 0, -5, 0},
               // Times past int64 microseconds are clamped by their sign, not wrapped.
               {kMax, 0, 0, 0, 750},
               {kMin, 0, 0, 0, 0},
               {kMax, kMax, kMax, kMax, 750},
               {kMax, kMin, kMin, kMin, 750},
               {-1, kMax, 0, 0, 750},
               {1, kMin, 0, 0, 0},
               {kMax / 60, 0, 0, 0, 750}};
  for (const Seek& k : seeks) {
    SCOPED_TRACE(k.frame);
    ASSERT_TRUE(korcam_movie_seek_time(movie.m, k.m, k.s, k.ms, k.us));
    EXPECT_EQ(FramePosition(movie.m), k.frame);
  }
  // Frame 501 is at 20.04 s.
  ASSERT_TRUE(korcam_movie_seek_frame(movie.m, 501));
  ASSERT_TRUE(korcam_movie_time_position(movie.m, &m, &s, &ms, &us));
  EXPECT_EQ((std::vector<int64_t>{m, s, ms, us}), (std::vector<int64_t>{0, 20, 40, 0}));
  std::vector<uint8_t> bgr(4 * 2 * 3);
  ASSERT_TRUE(korcam_movie_read_frame(movie.m, bgr.data()));
  // The pixel value is the frame number modulo 256, so all 24 bytes of frame 501 are 501 - 256 =
  // 245.
  EXPECT_EQ(bgr, std::vector<uint8_t>(bgr.size(), uint8_t(501 % 256)));  // grey frame i holds i
  EXPECT_TRUE(korcam_movie_seek_frame(movie.m, 9999));
  EXPECT_EQ(FramePosition(movie.m), 750);
}

TEST(MoviePlayer, ATimeBeyondWhatMicrosecondsHoldIsHeldAtTheLargest) {
  // Two frames at 1e-30 fps: the second frame is 1e36 us in, the movie twice that.
  const auto dir = movie_test::Folder("slow");
  const auto file = dir / "slow.kvi";
  movie_test::WriteGreyKvi(file, 4, 2, 2, 1e-30f);
  Movie movie(file);
  ASSERT_NE(movie.m, nullptr);
  // INT64_MAX us = 153722867280 min 54 s 775 ms 807 us.
  const std::vector<int64_t> largest = {153722867280, 54, 775, 807};
  int64_t m = -1, s = -1, ms = -1, us = -1;
  ASSERT_TRUE(korcam_movie_duration(movie.m, &m, &s, &ms, &us));
  EXPECT_EQ((std::vector<int64_t>{m, s, ms, us}), largest);
  ASSERT_TRUE(korcam_movie_seek_frame(movie.m, 1));
  ASSERT_TRUE(korcam_movie_time_position(movie.m, &m, &s, &ms, &us));
  EXPECT_EQ((std::vector<int64_t>{m, s, ms, us}), largest);
  // Frame 0 starts at time 0 whatever the rate, which shows that the largest value is a limit and
  // not a fixed answer for this slow movie.
  ASSERT_TRUE(korcam_movie_seek_frame(movie.m, 0));
  ASSERT_TRUE(korcam_movie_time_position(movie.m, &m, &s, &ms, &us));
  EXPECT_EQ((std::vector<int64_t>{m, s, ms, us}), (std::vector<int64_t>{0, 0, 0, 0}));
}

TEST(MoviePlayer, PlayingAdvancesAndRestsOnTheLastFrame) {
  const auto dir = movie_test::Folder("play");
  const auto file = dir / "fast.kvi";
  movie_test::WriteGreyKvi(file, 2, 2, 10, 1000.0f);
  Movie movie(file);
  ASSERT_NE(movie.m, nullptr);
  int marker = 0;
  korcam_test::DrivenClock clock;
  ASSERT_TRUE(korcam_movie_control(movie.m, 1, &marker));
  // At 1 ms per frame, 4.5 ms falls in the middle of frame 4, so small rounding in the clock
  // cannot move the result to a neighbour.
  clock.advance(4.5);  // 1000 frames per second
  EXPECT_EQ(FramePosition(movie.m), 4);
  clock.advance(30);
  EXPECT_EQ(FramePosition(movie.m), 9);
  ASSERT_TRUE(korcam_movie_control(movie.m, 2, nullptr));
  // The seek works while paused, and the 20 ms that follow would carry a playing movie from frame
  // 3 to the end.
  ASSERT_TRUE(korcam_movie_seek_frame(movie.m, 3));
  clock.advance(20);
  EXPECT_EQ(FramePosition(movie.m), 3);  // paused: stays
  EXPECT_FALSE(korcam_movie_control(movie.m, 7, nullptr));
}

TEST(MoviePlayer, ClosedOrUnknownHandlesAreRefused) {
  const auto dir = movie_test::Folder("handles");
  movie_test::WriteGreyKvi(dir / "a.kvi", 2, 2, 2, 10.0f);
  KORCAM_MOVIE m = korcam_movie_open((dir / "a.kvi").c_str());
  ASSERT_NE(m, nullptr);
  korcam_movie_close(m);
  int64_t count = 0;
  // m still holds the old pointer value after the close, so the library has to recognise a closed
  // handle and answer with an error.
  EXPECT_FALSE(korcam_movie_frame_count(m, &count));
  EXPECT_EQ(korcam_last_error(), KORCAM_ERR_INVALID_HANDLE);
  korcam_movie_close(m);  // twice: nothing happens
  korcam_movie_close(nullptr);
}

}  // namespace
