#pragma once
// Shared pieces of the still and outlet tests: a tap between the library and
// the simulated SDK that keeps a copy of every frame and pixel-shift scan the
// library takes on the armed thread (test_stills_support.cpp defines the SDK
// functions it taps), and helpers that compute what a still must hold.
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "pellcam/test_camera_support.h"

namespace stilltest {

struct Scan {
  int32_t subframes = 0;
  std::vector<uint8_t> picture;  // top-down, as the SDK gives it
};

class FrameTap {
 public:
  static FrameTap& Get();
  // Records the takes of the calling thread from now on, forgetting earlier ones.
  void Arm();
  void Disarm();
  // The take with this number (0-based, counted since Arm) fails without
  // reaching the SDK; -1: none fails.
  void FailTake(int n);
  std::vector<std::vector<uint8_t>> Frames();  // korcam_take_video and korcam_fast_frame_read
  int FastReads();                             // of those, korcam_fast_frame_read
  std::vector<Scan> Scans();

  // Used by the tapped SDK functions.
  bool Armed();
  bool NextTakeFails();
  void AddFrame(const uint8_t* bytes, size_t n, bool fast);
  void AddScan(Scan scan);

 private:
  std::mutex mutex_;
  std::thread::id thread_;
  int takes_ = 0;
  int fail_ = -1;
  int fast_ = 0;
  std::vector<std::vector<uint8_t>> frames_;
  std::vector<Scan> scans_;
};

// Arms the tap for one scope.
class TapScope {
 public:
  TapScope() { FrameTap::Get().Arm(); }
  ~TapScope() { FrameTap::Get().Disarm(); }
};

// Per sample (integer) mean of the frames: 8-bit samples, or 16-bit samples in
// the camera's byte order (lowByteFirst or not), written back in that order.
std::vector<uint8_t> MeanFrame(const std::vector<std::vector<uint8_t>>& frames, bool sixteen, bool lowByteFirst);
// The still conversion of a raw full-sensor frame (high quality, light source).
std::vector<uint8_t> Convert24(pellcam::CPellixVision& cam, const std::vector<uint8_t>& raw);
std::vector<uint16_t> Convert48(pellcam::CPellixVision& cam, const std::vector<uint8_t>& raw);
// Integer means of f x f blocks of w-pixel rows into ((w / f / 8) x 8) x ((h / f / 8) x 8).
template <typename T>
std::vector<T> BlockMeans(const std::vector<T>& src, int w, int h, int f);

}  // namespace stilltest
