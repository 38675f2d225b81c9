// The SDK spy: these definitions take the place of the simulated SDK's for
// the library (the executable's symbols come first), record the call and
// pass it on to the real function.
#include <dlfcn.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <ostream>

#include "pellcam/test_camera_support.h"
#include "support/test_env.h"

namespace camtest {

// Logs the SDK calls that the library makes, lets a test alter some of their results, and supplies
// the fixture and helpers shared by the camera tests. A call enters a korcam_ wrapper, which as a
// rule adds an SdkCall to the single spy and then continues to the simulated camera through a
// pointer found with dlsym. Fields of the spy such as fake_model_id, extra_cameras and no_rates
// change what the library gets back. SetUp resets the log and those fields, and TearDown destroys
// the camera before the simulated cameras are taken away.
SdkSpy& SdkSpy::Get() {
  static SdkSpy spy;
  return spy;
}

void SdkSpy::Clear() {
  std::lock_guard<std::mutex> guard(mutex_);
  calls_.clear();
}

// Returns a copy, so a test can walk through the calls while streaming threads go on adding to the
// log.
std::vector<SdkCall> SdkSpy::Calls() {
  std::lock_guard<std::mutex> guard(mutex_);
  return calls_;
}

// Runs on the thread that made the SDK call. The lock is released before the observer is called,
// so an observer may itself use Calls or Clear; with the lock held that would deadlock, as
// std::mutex is not recursive.
void SdkSpy::Record(const SdkCall& call) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    calls_.push_back(call);
  }
  if (observer) observer(call);
}

std::vector<PropertyWrite> PropertyWrites(const std::vector<SdkCall>& calls) {
  std::vector<PropertyWrite> out;
  for (const auto& c : calls)
    if (c.fn == "set_property") out.push_back({c.id, c.value, c.flags});
  return out;
}

// GoogleTest finds this by its name and argument type and uses it in failure messages. The stream
// goes back to decimal so that later numbers don't print in hex.
void PrintTo(const PropertyWrite& w, std::ostream* os) {
  *os << "{" << w.id << ", " << w.value << ", 0x" << std::hex << w.flags << std::dec << "}";
}

float Property(KORCAM_HANDLE camera, int32_t id, uint32_t* flags) {
  // The SDK's result is not checked. If the read leaves the value alone, this improbable number
  // shows up in the failing comparison.
  float v = -12345.0f;
  korcam_get_property(camera, id, &v, flags);
  return v;
}

// Measures how far a picture is from neutral: the largest channel sum divided by the smallest.
// Equal channels give 1; sums of 200, 100 and 50 give 4. The conversion settings come from the
// camera object, so its own colour handling is what gets measured.
double ChannelSpread(pellcam::CPellixVision& cam) {
  const int w = cam.frame_width, h = cam.frame_height;
  std::vector<uint8_t> raw(static_cast<size_t>(w) * h), rgb(raw.size() * 3);
  EXPECT_TRUE(korcam_sim::render_frame(cam.camera, 0, raw.data()));
  const KORCAM_CONVERSION c = cam._conversion(0, 0);
  EXPECT_TRUE(korcam_convert_rgb24(cam.camera, rgb.data(), raw.data(), w, h, 0, &c));
  double sum[3] = {0, 0, 0};
  for (size_t i = 0; i < rgb.size(); ++i) sum[i % 3] += rgb[i];
  return std::max({sum[0], sum[1], sum[2]}) / std::min({sum[0], sum[1], sum[2]});
}

// A file that can't be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void CameraTest::SetUp() {
  SdkSpy::Get().Clear();
  SdkSpy::Get().fake_model_id = 0;
  SdkSpy::Get().extra_cameras = 0;
  SdkSpy::Get().no_rates = false;
  SdkSpy::Get().observer = nullptr;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // A folder for each test, named after suite and test, keeps saved settings apart; emptying it
  // first removes what an earlier run left.
  folder = kp::test::TempRoot() / (std::string(info->test_suite_name()) + "." + info->name());
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // Appends a bare separator, because the file names are later joined to this string directly.
  folder += "/";
}

void CameraTest::TearDown() {
  cam.reset();
  SdkSpy::Get().observer = nullptr;
  korcam_sim::set_cameras("");
}

// A failed assertion here returns only from Attach; the test is marked as failed but its body runs
// on.
void CameraTest::Attach(const std::string& list) {
  std::string error;
  ASSERT_TRUE(korcam_sim::set_cameras(list, &error)) << error;
}

// Takes an index counted from 1 and returns 0 when no such camera is listed.
unsigned long CameraTest::SerialOf(int index) {
  unsigned long serials[pellcam::kMaxCameras] = {};
  const long n = pellcam::EnumCameras(serials);
  return index >= 1 && index <= n ? serials[index - 1] : 0;
}

// The camera gets pointers to members of the fixture, so it must be destroyed before they are;
// TearDown sees to that. Tests take a name that is still empty as a failed open.
std::unique_ptr<pellcam::CPellixVision> CameraTest::Open(int index) {
  return std::make_unique<pellcam::CPellixVision>(index, SerialOf(index), &lut, &histogram, &overlay, folder.string(),
                                                  &name);
}

std::string CameraTest::PresetsFile(unsigned long serial) const {
  return folder.string() + "Presets-" + std::to_string(serial);
}

std::string CameraTest::DefaultFile(unsigned long serial) const {
  return folder.string() + "Default-" + std::to_string(serial);
}

}  // namespace camtest

using camtest::SdkCall;
using camtest::SdkSpy;

namespace {

// RTLD_NEXT searches the libraries loaded after this executable, which skips the wrapper of the
// same name. Calling the function by name would only call the wrapper again. Taking F from
// decltype keeps each pointer type in step with the declaration.
template <typename F>
F Real(const char* symbol) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, symbol));
}

}  // namespace

extern "C" {

KORCAM_HANDLE korcam_open(int32_t index) {
  // The static makes the lookup happen once, and its initialisation is safe when several threads
  // arrive together.
  static auto real = Real<decltype(&korcam_open)>("korcam_open");
  SdkCall c;
  c.fn = "open";
  c.id = index;
  SdkSpy::Get().Record(c);
  return real(index);
}

int32_t korcam_close(KORCAM_HANDLE camera) {
  static auto real = Real<decltype(&korcam_close)>("korcam_close");
  SdkCall c;
  c.fn = "close";
  SdkSpy::Get().Record(c);
  return real(camera);
}

int32_t korcam_camera_count() {
  static auto real = Real<decltype(&korcam_camera_count)>("korcam_camera_count");
  const int32_t n = real();
  // A negative count is passed on unchanged, so that extra cameras can't hide an error.
  return n < 0 ? n : n + SdkSpy::Get().extra_cameras;
}

int32_t korcam_enum_versions(KORCAM_VERSION* versions, int32_t n) {
  static auto real = Real<decltype(&korcam_enum_versions)>("korcam_enum_versions");
  const int32_t filled = real(versions, n);
  if (filled < 0) return filled;
  int32_t total = filled;
  // Extra cameras are copies of the first entry with serials from 1000 up, and never run past the
  // caller's array. With one real camera, five extras and room for 4, serials 1000 to 1002 are
  // added and 4 is returned.
  for (int32_t i = 0; i < SdkSpy::Get().extra_cameras && total < n; ++i, ++total) {
    versions[total] = versions[0];
    versions[total].serial = 1000u + static_cast<uint32_t>(i);
  }
  return total;
}

int32_t korcam_camera_id(KORCAM_HANDLE camera, int32_t* model_id) {
  static auto real = Real<decltype(&korcam_camera_id)>("korcam_camera_id");
  const int32_t ok = real(camera, model_id);
  // The model is replaced only after a successful read, and 0 means that the real id stands.
  if (ok && SdkSpy::Get().fake_model_id && model_id) *model_id = SdkSpy::Get().fake_model_id;
  return ok;
}

int32_t korcam_set_property(KORCAM_HANDLE camera, int32_t id, float value, uint32_t flags) {
  static auto real = Real<decltype(&korcam_set_property)>("korcam_set_property");
  SdkCall c;
  c.fn = "set_property";
  c.id = id;
  c.value = value;
  c.flags = flags;
  // Logged before the real call, so writes that the camera refuses are in the log as well, and an
  // observer runs before the value takes effect.
  SdkSpy::Get().Record(c);
  return real(camera, id, value, flags);
}

int32_t korcam_set_format(KORCAM_HANDLE camera, const KORCAM_FRAME_FORMAT* format, float rate) {
  static auto real = Real<decltype(&korcam_set_format)>("korcam_set_format");
  SdkCall c;
  c.fn = "set_format";
  c.value = rate;
  // Copied by value, since the caller's structure may be gone by the time a test reads the log.
  if (format) c.format = *format;
  SdkSpy::Get().Record(c);
  return real(camera, format, rate);
}

int32_t korcam_frame_rates(KORCAM_HANDLE camera, int32_t n, float* rates) {
  static auto real = Real<decltype(&korcam_frame_rates)>("korcam_frame_rates");
  // Reports no rates without touching the caller's array.
  if (SdkSpy::Get().no_rates) return 0;
  return real(camera, n, rates);
}

int32_t korcam_stream_control(KORCAM_HANDLE camera, int32_t mode, KORCAM_WINDOW window) {
  static auto real = Real<decltype(&korcam_stream_control)>("korcam_stream_control");
  SdkCall c;
  c.fn = "stream";
  c.id = mode;
  SdkSpy::Get().Record(c);
  return real(camera, mode, window);
}

int32_t korcam_fast_frames_begin(KORCAM_HANDLE camera, const KORCAM_SNAPSHOT* snapshot) {
  static auto real = Real<decltype(&korcam_fast_frames_begin)>("korcam_fast_frames_begin");
  SdkCall c;
  c.fn = "fast_begin";
  if (snapshot) c.snapshot = *snapshot;
  SdkSpy::Get().Record(c);
  return real(camera, snapshot);
}

int32_t korcam_fast_frames_end(KORCAM_HANDLE camera) {
  static auto real = Real<decltype(&korcam_fast_frames_end)>("korcam_fast_frames_end");
  SdkCall c;
  c.fn = "fast_end";
  SdkSpy::Get().Record(c);
  return real(camera);
}

}  // extern "C"
