// Attached cameras: counting, enumeration, opening and closing, the start-up list and hot-plug faults.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "sim_camera.h"
#include "support/test_env.h"

using korcam_test::Camera;

namespace {

// The camera tests swap the simulator's shared camera list through set_cameras and check the
// result through the SDK's count, enumerate, open and close calls. versions() is their common
// reader: it sizes its buffer from the count, treats a negative count as no cameras, and expects
// enumeration to fill exactly that many records. Faults come from list options such as open_fail
// or from run-time calls such as unplug. Since the list outlives a test, one that depends on it
// sets its own first. The start-up test instead reruns the binary in a child process, which
// reports what versions() finds there.
std::vector<KORCAM_VERSION> versions() {
  const int32_t n = korcam_camera_count();
  std::vector<KORCAM_VERSION> v(std::max(n, 0));
  if (n > 0) {
    EXPECT_EQ(korcam_enum_versions(v.data(), n), n);
  }
  return v;
}

}  // namespace

TEST(KorcamCameras, CountAndEnumerateFollowTheList) {
  struct Case {
    const char* list;
    std::vector<uint32_t> models;
  };
  // The last list mixes commas, a newline, a comment line and a hexadecimal id: 0x1A5 is 256 + 160
  // + 5 = 421. The comment line takes no position, so the three cameras get serials 1001, 1002 and
  // 1003.
  const Case cases[] = {
      {"", {}},
      {"colour5m", {453}},
      {"mono1m, 0x1A5\n# a comment line\ntap3m:mono", {431, 421, 1555}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(korcam_sim::set_cameras(c.list)) << c.list;
    EXPECT_EQ(korcam_camera_count(), static_cast<int32_t>(c.models.size())) << c.list;
    const auto v = versions();
    // Has to stop the test on a mismatch, because the loop indexes c.models by the size of v.
    ASSERT_EQ(v.size(), c.models.size());
    for (size_t i = 0; i < v.size(); ++i) {
      EXPECT_EQ(v[i].model_id, c.models[i]);
      EXPECT_EQ(v[i].serial, 1001 + i) << "default serial is 1000 + position";
    }
  }
}

TEST(KorcamCameras, EnumerationFillsNoMoreThanAsked) {
  ASSERT_TRUE(korcam_sim::set_cameras("colour5m,mono1m,cool1m"));
  // Room for two records while three cameras are attached, so a third record would be written past
  // the array.
  KORCAM_VERSION v[2] = {};
  EXPECT_EQ(korcam_enum_versions(v, 2), 2);
  EXPECT_EQ(v[1].model_id, 431u);
  // A null buffer with a positive count is an error, -1, while asking for zero records is a valid
  // call that fills none.
  EXPECT_EQ(korcam_enum_versions(nullptr, 3), -1);
  EXPECT_EQ(korcam_enum_versions(v, 0), 0);
}

TEST(KorcamCameras, OpenGivesTheCameraAtThatPosition) {
  ASSERT_TRUE(korcam_sim::set_cameras("colour5m:serial=77,mono1m:serial=88:interface=1"));
  // Positions count from 1, so 2 is the second list entry, the one with serial 88.
  Camera second(korcam_open(2));
  ASSERT_NE(second.get(), nullptr);
  int32_t id = 0, type = 0;
  KORCAM_VERSION v{};
  EXPECT_TRUE(korcam_camera_id(second, &id));
  EXPECT_TRUE(korcam_interface_type(second, &type));
  EXPECT_TRUE(korcam_camera_versions(second, &v));
  EXPECT_EQ(id, 431);
  EXPECT_EQ(type, KORCAM_INTERFACE_USB11);
  EXPECT_EQ(v.serial, 88u);
  EXPECT_EQ(v.model_id, 431u);
}

TEST(KorcamCameras, OpenOutsideTheListFails) {
  ASSERT_TRUE(korcam_sim::set_cameras("colour5m"));
  // With one camera attached only position 1 is valid; 0 and 2 are its direct neighbours.
  for (int32_t index : {0, 2, -1}) {
    EXPECT_EQ(korcam_open(index), nullptr) << index;
    EXPECT_EQ(korcam_last_error(), KORCAM_ERR_INVALID_ARGUMENT);
  }
}

TEST(KorcamCameras, CallsOnAClosedOrNullHandleFail) {
  ASSERT_TRUE(korcam_sim::set_cameras("colour5m"));
  // Held as a plain handle because the test closes it by hand and goes on using the stale value;
  // the Camera wrapper would close it once more at scope end.
  KORCAM_HANDLE h = korcam_open(1);
  ASSERT_TRUE(korcam_close(h));
  int32_t id = 0;
  EXPECT_FALSE(korcam_camera_id(h, &id));
  EXPECT_EQ(korcam_last_error(), KORCAM_ERR_INVALID_HANDLE);
  EXPECT_FALSE(korcam_close(h));
  EXPECT_FALSE(korcam_camera_id(nullptr, &id));
  EXPECT_EQ(korcam_stream_state(nullptr, 0), -1);
}

TEST(KorcamCameras, TwoHandlesShareOneCameraUntilTheLastCloses) {
  ASSERT_TRUE(korcam_sim::set_cameras("small"));
  Camera a(korcam_open(1));
  ASSERT_TRUE(korcam_set_timeout(a, KORCAM_TIMEOUT_VIDEO, 60000));  // a frame late on a loaded machine is no fault
  // A plain handle again, since b is closed midway while a stays open to the end of the test.
  KORCAM_HANDLE b = korcam_open(1);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(korcam_set_property(a, KORCAM_PROP_GAIN, 3.0f, 0));
  // Set through a and read through b: the gain belongs to the camera, not to the handle.
  EXPECT_FLOAT_EQ(korcam_test::property(b, KORCAM_PROP_GAIN), 3.0f);
  ASSERT_TRUE(korcam_stream_control(a, KORCAM_STREAM_START, nullptr));
  ASSERT_TRUE(korcam_close(b));
  EXPECT_EQ(korcam_stream_state(a, 0), KORCAM_STATE_NO_DISPLAY) << "closing one of two handles keeps streaming";
  EXPECT_TRUE(korcam_take_video(a, 1, nullptr));
}

TEST(KorcamCameras, OpenFailureInjected) {
  ASSERT_TRUE(korcam_sim::set_cameras("colour5m:open_fail,mono1m"));
  EXPECT_EQ(korcam_open(1), nullptr);
  EXPECT_EQ(korcam_last_error(), KORCAM_ERR_OPEN_FAILED);
  Camera second(korcam_open(2));
  EXPECT_NE(second.get(), nullptr);
  // Applies to the camera at position 2 while it is already open; the next open is refused all the
  // same.
  ASSERT_TRUE(korcam_sim::configure(2, "open_fail"));
  EXPECT_EQ(korcam_open(2), nullptr) << "fault switched on at run time";
}

TEST(KorcamCameras, CountFailureInjected) {
  ASSERT_TRUE(korcam_sim::set_cameras("colour5m"));
  korcam_sim::fail_camera_count(-1);
  EXPECT_EQ(korcam_camera_count(), -1);
  // Zero ends the injected failure rather than reporting zero cameras, so the real count of 1
  // returns.
  korcam_sim::fail_camera_count(0);
  EXPECT_EQ(korcam_camera_count(), 1);
}

TEST(KorcamCameras, UnplugRemovesTheCameraAndFailsItsHandle) {
  ASSERT_TRUE(korcam_sim::set_cameras("colour5m,mono1m"));
  KORCAM_HANDLE h = korcam_open(1);
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(korcam_sim::unplug(1));
  EXPECT_EQ(korcam_camera_count(), 1);
  EXPECT_EQ(versions().at(0).model_id, 431u) << "the other camera moves up";
  float v = 0;
  // The handle outlives its camera: calls report the removal, not an invalid handle, and the owner
  // can still close it.
  EXPECT_FALSE(korcam_get_property(h, KORCAM_PROP_GAIN, &v, nullptr));
  EXPECT_EQ(korcam_last_error(), KORCAM_ERR_DEVICE_REMOVED);
  EXPECT_TRUE(korcam_close(h));
}

TEST(KorcamCameras, ReplacingTheListUnplugsOpenCameras) {
  ASSERT_TRUE(korcam_sim::set_cameras("colour5m"));
  Camera old(korcam_open(1));
  ASSERT_TRUE(korcam_sim::set_cameras("mono1m"));
  int32_t id = 0;
  EXPECT_FALSE(korcam_camera_id(old, &id));
  EXPECT_EQ(korcam_last_error(), KORCAM_ERR_DEVICE_REMOVED);
  // plug adds to the list where set_cameras replaces it, hence 1 + 1 = 2.
  ASSERT_TRUE(korcam_sim::plug("cool1m"));
  EXPECT_EQ(korcam_camera_count(), 2);
}

TEST(KorcamCameras, BadListsAreRefusedAndChangeNothing) {
  ASSERT_TRUE(korcam_sim::set_cameras("colour5m"));
  // In turn: an unknown model name, an unknown option, a value that is no number, an id without a
  // model and a refused interface number.
  for (const char* bad : {"nosuchmodel", "colour5m:bogus", "colour5m:grab_fail=x", "12345", "mono1m:interface=7"}) {
    std::string error;
    EXPECT_FALSE(korcam_sim::set_cameras(bad, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
  // A refused list is dropped as a whole, so the camera attached before it is still there.
  EXPECT_EQ(korcam_camera_count(), 1);
  EXPECT_EQ(versions().at(0).model_id, 453u);
}

TEST(KorcamCameras, NoMoreThan128CamerasAreAttached) {
  std::string list128;
  for (int i = 0; i < 128; ++i) list128 += "mono1m,";
  std::string error;
  // list128 already ends in a comma, so this makes 129 entries. The trailing comma alone adds no
  // camera, as the count of 128 below shows.
  EXPECT_FALSE(korcam_sim::set_cameras(list128 + "mono1m", &error));
  EXPECT_FALSE(error.empty());
  ASSERT_TRUE(korcam_sim::set_cameras(list128));
  EXPECT_EQ(korcam_camera_count(), 128);
  EXPECT_FALSE(korcam_sim::plug("mono1m", &error));
  EXPECT_EQ(korcam_camera_count(), 128);
  ASSERT_TRUE(korcam_sim::set_cameras("colour5m"));
}

TEST(KorcamCameras, ModelTableIsConsistent) {
  for (const auto& m : korcam_sim::models()) {
    SCOPED_TRACE(m.alias);
    // Compares addresses: of two entries sharing an id, a lookup could return only one, and the
    // other would fail here.
    EXPECT_EQ(korcam_sim::find_model(m.id), &m) << "ids are unique";
    EXPECT_EQ(korcam_sim::find_model(std::string(m.alias)), &m) << "aliases are unique";
    ASSERT_GE(m.rate_count, 2);
    for (int i = 1; i < m.rate_count; ++i) EXPECT_LT(m.rates[i - 1], m.rates[i]) << "slowest first";
    EXPECT_TRUE(m.tap_mode == 0 || m.tap_mode == 1 || m.tap_mode == 4);
    EXPECT_EQ(m.width % 2, 0);
    EXPECT_EQ(m.height % 2, 0);
  }
}

// The start-up list is read once per process, so each case runs this test binary again with its
// own environment and reads back what it attached.
TEST(KorcamCameras, StartupListComesFromTheEnvironmentTheFileOrTheDefault) {
  // This branch runs in the child. It writes "model:serial " per camera, trailing space included,
  // and returns before the fork below, so children start no children.
  if (const char* report = std::getenv("KORCAM_TEST_REPORT")) {
    std::ofstream out(report);
    for (const auto& v : versions()) out << v.model_id << ":" << v.serial << " ";
    return;
  }
  const auto dir = kp::test::TempRoot() / "startup";
  std::filesystem::create_directories(dir);
  const auto config = dir / "cameras.txt";
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // child reads it. Unlike set_cameras, start-up skips the unknown name and keeps the rest: 431:5
  // and 421:1002.
  std::ofstream(config) << "# lab cameras\nmono1m:serial=5\n\ncool1m , nosuchmodel\n";

  struct Case {
    const char* cameras;  // null: unset
    bool use_file;
    std::string expected;
  };
  // A list of 8,000 cameras built 8,000 devices; the enumeration holds 128.
  std::string many, first128;
  // Start-up cuts an overlong list to its first 128 cameras, serials 1001 to 1128, where
  // set_cameras refuses it.
  for (int i = 0; i < 8000; ++i) many += i ? ",mono1m" : "mono1m";
  for (int serial = 1001; serial <= 1128; ++serial) first128 += "431:" + std::to_string(serial) + " ";
  const Case cases[] = {
      {many.c_str(), false, first128},
      {nullptr, false, "453:1001 "},
      {"tap1m,colour5m:serial=9", false, "1809:1001 453:9 "},
      {"", false, ""},
      {nullptr, true, "431:5 421:1002 "},
      {"mono4m", true, "455:1001 "},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const auto report = dir / ("report" + std::to_string(i));
    // The child's environment is built here: between fork and exec only exec runs.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string var = *e;
      // Not the shard settings either: the child runs this one case whatever shard runs the parent.
      if (var.rfind("KORCAM_SIM_", 0) != 0 && var.rfind("KORCAM_TEST_", 0) != 0 && var.rfind("GTEST_", 0) != 0)
        env.push_back(var);
    }
    if (c.cameras) env.push_back(std::string("KORCAM_SIM_CAMERAS=") + c.cameras);
    if (c.use_file) env.push_back("KORCAM_SIM_CONFIG=" + config.string());
    env.push_back("KORCAM_TEST_REPORT=" + report.string());
    // Points into the strings of env, so it must be filled after the last push_back there; a
    // reallocation would leave the pointers dangling. execve needs the closing null.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=KorcamCameras.StartupListComesFromTheEnvironmentTheFileOrTheDefault";
    char name[] = "test_korcamapi";
    char* argv[] = {name, filter.data(), nullptr};
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      execve("/proc/self/exe", argv, envp.data());
      // Reached only if execve fails. _exit skips the exit handlers and buffered output inherited
      // from the parent, and 127 fails the status check below.
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "case " << i;
    std::ifstream in(report);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, c.expected) << "case " << i;
  }
}
