#pragma once
// Flat-field correction: a gain per sensor pixel, built from frames of an empty evenly lit field,
// multiplied into every raw frame (the raw stills always, the raw stream when asked).
//
// Table: W x H float64 gains, row-major, W x H the sensor size (plus 4 positions on every side in
// border mode). ".ffc" file: int32 version 1, int32 byte count 8 x W x H, then the gains.
//
// Threads: OnFrame runs on the SDK's delivery threads (stream and still); everything else on the
// user-interface thread. OnFrame sets busy before it looks at paused, so the user-interface thread
// replaces the table and the format only after setting paused and seeing busy clear (BetweenFrames).
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "capture/model/console_controller.h"
#include "capture/tools/engines/engine_sdk.h"
#include "capture/tools/engines/frame_engine.h"

namespace kp::capture {

// The frame geometry the correction needs, as ReadFormat found it.
struct FlatFieldGeometry {
  int32_t xOffset = 0, yOffset = 0, width = 0, height = 0;
  uint16_t subX = 1, subY = 1, flagsX = 0, flagsY = 0;
  int32_t sensorWidth = 0, sensorHeight = 0;
  bool borderCapable = false, borderMode = false;
  bool interleaved = false;
  int32_t sampleMode = 3;  // 0 8-bit, 1 16-bit low byte first, 2 16-bit high byte first, 3 unchanged
};

// Multiplies a raw frame by the table in place. Samples whose table position falls outside the
// table are left alone. Vertically binned frames (sub-sampling y above 1 with flag bit 0) pass.
void FlatFieldCorrect(const FlatFieldGeometry& g, const double* table, int64_t tableSize, uint8_t* data,
                      uint32_t bytes);

// Builds the table from the average of the calibration frames (N = W x H samples, sensor rows
// unless interleaved): gain = mean of the pixel's 2 x 2 mosaic class / sample, 999999.0 for 0.
// False when the frame is too small to hold the four classes (N / 4 is 0).
bool FlatFieldGains(const std::vector<uint32_t>& averaged, int32_t w, int32_t h, bool interleaved,
                    std::vector<double>* gains);

class CFlatField : public IFrameEngine, public IFlatFieldCorrection {
 public:
  CFlatField(KORCAM_HANDLE camera, KORCAM_WINDOW owner, EngineSdk* sdk = nullptr, EngineEnv env = DefaultEngineEnv());
  ~CFlatField() override;
  CFlatField(const CFlatField&) = delete;
  CFlatField& operator=(const CFlatField&) = delete;

  bool ReadFormat();
  // Reads the format and replaces the table by a neutral one of the table size (W, H), returned;
  // the engine then has no valid table (HasTable false) until a calibration or a load succeeds.
  std::pair<int32_t, int32_t> AllocGains();
  // 1 a new table is in place. 0: no valid table any more (neither Start nor SaveGains until a
  // calibration or a load succeeds); the stream's format is put back and the stream restarted into
  // the owner window where the failure allowed.
  int32_t Calibrate() override;
  // 1 loaded; 0 not (missing, unreadable, or a byte count that does not fit the camera); a refused
  // file leaves the current table.
  int32_t LoadGains(const std::string& path) override;
  // 1 written (temporary file, then renamed), 0 not written, -1 no table.
  int32_t SaveGains(const std::string& path) const override;
  // -3 no table, -2 already started, -1 format unreadable or a callback refused (reported, not
  // started), the stream id when resuming, 1 started.
  int32_t Start(int32_t withPreview) override;
  int32_t Pause(int32_t pause) override;
  // -2 on time-out (reported; state kept), 1 the stream callback removed, -1 it was not, 0 not
  // started or nothing registered.
  int32_t Stop() override;
  // 1, or 0 when a stop timed out (table and camera kept: the owner must not delete the engine).
  int32_t Detach();
  bool WaitIdle(int32_t ms);
  bool IsBusy() const override { return m_busy.load(); }
  void OnFrame(uint8_t* data, uint32_t bytes);

  bool HasTable() const override { return m_loaded; }
  bool IsStarted() const override { return m_started.load() != 0; }
  bool IsPaused() const { return m_paused.load() != 0; }
  int32_t StreamId() const { return m_streamId; }
  int32_t StillId() const { return m_stillId; }
  int32_t ModelId() const { return m_modelId; }
  const FlatFieldGeometry& Geometry() const { return m_geometry; }
  const std::vector<double>& Table() const { return m_table; }
  int32_t TableWidth() const { return m_tableW; }
  int32_t TableHeight() const { return m_tableH; }

 private:
  // The table size for the current format (W x H as the table would need).
  void TableSize(int32_t* w, int32_t* h) const;
  template <class F>
  bool BetweenFrames(F change);
  static int32_t Trampoline(void* context, uint8_t* frame, uint32_t bytes);

  EngineSdk* m_sdk;
  EngineEnv m_env;
  KORCAM_HANDLE m_camera;
  KORCAM_WINDOW m_owner;
  std::atomic<int> m_started{0}, m_busy{0}, m_paused{0};
  int32_t m_streamId = -1, m_stillId = -1;
  int32_t m_modelId = 0;
  FlatFieldGeometry m_geometry;
  std::vector<double> m_table;
  int32_t m_tableW = 0, m_tableH = 0;
  bool m_loaded = false;
};

}  // namespace kp::capture
