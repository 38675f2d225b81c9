#pragma once
// One open camera of the camera library: `EnumCameras` lists the attached
// cameras, `CPellixVision` opens one, streams it from two worker threads and
// serves display frames, sets its properties and keeps its presets.
//
// Threads and locks
// - The grab thread (BayerLoop) and the convert thread (ImageLoop) run from
//   the end of construction until destruction or the first failed grab.
// - `camera_lock` (re-entrant) serialises every use of the camera handle that
//   must not interleave: the live grab, stream restarts, stills, outlet mode,
//   Update_Flip and Update_ExposureTime (which the convert thread's auto
//   exposure also calls). It may be held while the look-up-table or histogram
//   lock is taken, never the reverse. Every lock section ends with a 1 ms yield.
// - Preview takes only the look-up-table and histogram locks. Its caller must
//   not hold a lock that a holder of `camera_lock` waits for.
// - Stills (_grab_whole, _grab_shift), WhiteBalance, Crop and Decimate hold
//   `camera_lock` for their whole run: the live threads and Preview wait.
// - Outlet mode: EnterOutletMode locks `camera_lock` and leaves it locked when
//   it returns; LeaveOutletMode, on the same thread, unlocks it. In between
//   every other thread's locked call (the grab thread, stills, setters) waits.
//   `outlet_owner` is that thread; Leave on another thread, or without Enter,
//   does nothing, and Enter again on the owning thread does not lock twice.
//   The outlet operations take `outlet_lock` (after `camera_lock` where both
//   are held) and may come from another thread meanwhile. Leave outlet mode
//   before destroying the object.
// - `parameters` is edited by the caller on its own thread. While streaming,
//   the convert thread reads `light_source`, `auto_exposure`,
//   `auto_exposure_target` and `exposure`, and auto exposure writes
//   `exposure`: the library reads and writes those fields with relaxed
//   std::atomic_ref; a caller that changes them while streaming does the same.
//   CImagingParameters' assignment copies field by field atomically, so
//   Select_Preset may run while streaming.
//
// Members are public because the application reads and writes them directly
// (the current parameter set, the exposure limits, the region, the display
// buffer) and calls operations the library also uses internally.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pellcam/bitmap_overlay.h"
#include "pellcam/histogram.h"
#include "pellcam/imaging_parameters.h"
#include "pellcam/live_lut.h"
#include "pellcam/pellcam_export.h"
#include "pellcam/pellcam_types.h"
#include "platform/korcamapi/korcamapi.h"

namespace pellcam {

// Room in the application's serial array; EnumCameras never writes more.
inline constexpr int kMaxCameras = 128;

// Writes the serial numbers of the attached cameras into serials[0 .. n-1],
// camera i in the SDK's order (opened as SDK index i + 1), and returns n:
// the number of cameras, at most kMaxCameras. 0: no camera (nothing written);
// a negative SDK error is passed through.
PELLCAM_API long EnumCameras(unsigned long* serials);

// Writes width x height pixels (packed rows, bottom row first; a negative
// height: top row first) to an image file at `path` (UTF-8) through the
// camera SDK, without a camera. 32 bits per
// pixel: blue, green, red, filler; 48: blue, green, red uint16; any other
// value: 24-bit blue, green, red. The extension chooses the file type: ".bmp",
// ".jpg", ".tif" or ".raw" (48 bits: ".tif" and ".raw" only). Nothing is
// reported; a failed write leaves any earlier file in place.
PELLCAM_API void SaveKorvaneBitmap(int bitsPerPixel, int width, int height, uint8_t* data, const char* path);

// Where a live frame lies: width x height delivered pixels, taken every
// `decimation` pixels from the sensor region x, y, region_width x
// region_height (unflipped sensor pixels). Read with the grab, so a crop or
// decimation on another thread changes only the frames grabbed after it.
struct FrameGeometry {
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;
  int region_width = 0;
  int region_height = 0;
  int decimation = 1;
};

// A counting semaphore with a maximum: a release that would raise the count
// above the maximum is lost.
class PELLCAM_API CFrameSemaphore {
 public:
  CFrameSemaphore(int initial, int maximum);
  CFrameSemaphore(const CFrameSemaphore&) = delete;
  CFrameSemaphore& operator=(const CFrameSemaphore&) = delete;
  void Release();
  void Acquire();     // waits without limit
  bool TryAcquire();  // takes a unit when one is there, without waiting
  int Count();

 private:
  std::mutex mutex_;
  std::condition_variable available_;
  int count_;
  const int maximum_;
};

// Receives the converted live frames of a recording. One per process: the
// recorder installs itself for the time of a recording.
class PELLCAM_API CFrameRecorder {
 public:
  virtual ~CFrameRecorder();
  // Called on a camera's convert thread with each converted live frame
  // (width x height pixels, blue, green, red, rows as converted). May block
  // until the previous frame has been taken; must return once End() is called.
  virtual void HandOver(const uint8_t* frame, int width, int height) = 0;
  // Ends the recording; a HandOver waiting returns, later ones return at once.
  virtual void End() = 0;
};

// Installs the recorder, or none. Removing it waits for a running HandOver to
// return, so call End() first.
PELLCAM_API void SetFrameRecorder(CFrameRecorder* recorder);
PELLCAM_API CFrameRecorder* GetFrameRecorder();

// The camera object's preset list. `items` holds at least `count` records;
// only the first `count` are presets (a caller deleting one moves the later
// ones down and decrements `count`).
struct CPresetList {
  int current = -1;  // selected preset, -1 none
  int count = 0;
  std::vector<CImagingParameters> items;
};

// The preset list file ("Presets-<serial>"): int count; count times the name
// and the preset record; count ints `cooling`; count pairs `auto_exposure`,
// `auto_exposure_target`. Reading fills `list` and returns its count: 0 (and
// an empty list) for a count below 1 or one the bytes left cannot hold, or a
// record cut short before the last; the last record may end early (then the
// two trailing parts are not read), and either trailing part may be missing.
PELLCAM_API int ReadPresetList(CArchive& ar, std::vector<CImagingParameters>& list);
// Writes the first `count` records of `list` (count clamped to its size);
// false when the archive raised an error.
PELLCAM_API bool WritePresetList(CArchive& ar, std::vector<CImagingParameters>& list, int count);

class PELLCAM_API CPellixVision {
 public:
  // Opens SDK camera `cameraIndex` (1-based) whose serial number is `serial`,
  // describes its model, reads "Presets-<serial>" and "Default-<serial>" from
  // `folder` (which ends with a path separator), applies the settings and
  // starts streaming. *name receives the model name and " sn<serial>", or is
  // left empty when the camera cannot be opened, its model is unknown or it
  // lists no frame rates; the caller then deletes the object at once. The
  // lent objects must outlive this object. Call on the caller's UI thread.
  CPellixVision(unsigned long cameraIndex, unsigned long serial, CLiveLut* liveLut, CHistogram* histogramIn,
                CBitmapOverlay* overlayIn, std::string folder, std::string* name);
  // Ends a running recording, stops and joins both threads, turns cooling
  // off, stops the stream, writes the preset list and the last settings, and
  // closes the camera. No other thread may be inside the object (stop the
  // live-preview thread first).
  ~CPellixVision();
  CPellixVision(const CPellixVision&) = delete;
  CPellixVision& operator=(const CPellixVision&) = delete;

  int IsColorCamera();
  double Speed();          // frames per second the camera reports for its format
  double DegreeCelsius();  // sensor temperature
  void SetMonoMode(int on);

  // ---- display frames ----
  // The next display frame into display_buffer: 0 at once when streaming has
  // stopped (a failed grab), else waits for the newest converted frame and
  // returns 1. histogram: also count it into the lent histogram. skip:
  // consume the frame, leave display_buffer untouched. reconvert: convert it
  // again with high-quality demosaicing first. One caller thread at a time;
  // display_geometry then says where the frame lies.
  int Preview(int histogram, int skip, int reconvert);

  // ---- parameters: write the field(s) of `parameters`, then call ----
  void Update_ExposureTime();  // switches streamed/snapshot preview at max_exposure
  void Update_Gain();
  void Update_AnalogColorGains();
  void Update_DigitalColorGains();
  void Update_Gamma();
  void Update_Contrast();
  void Update_Brightness();
  void Update_Saturation();
  void Update_Hue();
  void Update_Flip();
  void Update_Cooling();
  void SynchronizeCameraToParameters();  // all of the above, in that order
  void EnableMultiTap(int on);
  void SetVeryFast(int on);
  int GetVeryFast();

  // ---- presets ----
  // Appends `parameters` named `name` as a new preset and selects it.
  void Create_Preset(std::string name);
  // A valid index copies that preset into `parameters` (flips kept); in every
  // case the camera is then synchronised to `parameters`.
  void Select_Preset(int index);
  // Stores `parameters` into the selected preset (its flips kept).
  void Update_Preset();

  // ---- recording (one recording per process; call on the UI thread) ----
  // *list (when given) := the names of the usable video compressors,
  // numbered from 0; *defaultIndex := the number of "MJPEG Compressor", or -1.
  void Encoders(std::vector<std::string>* list, int* defaultIndex);
  // Completes a running recording, then records the live frames
  // ((frame_width / decimation) x (frame_height / decimation)) into the AVI
  // file at `path` with compressor `compressorIndex` of Encoders' list
  // (outside it: uncompressed). avi_path := path when the recording runs;
  // when the file cannot be written it stays empty and streaming carries on.
  void EnterCapture(std::string path, int compressorIndex);
  // Ends the recording, completes the file with the measured frame rate and
  // empties avi_path; returns at once when nothing records.
  void LeaveCapture();

  // ---- stills ----
  // A still of the full sensor. Outputs: `rgb24` sensor width x height x 3
  // bytes (pixel shift: factor x width by factor x height x 3), `rgb48` width
  // x height x 6 bytes; blue, green, red, rows in the order of the live
  // frames (the SDK's colour conversion under the flip setting). *width and
  // *height receive the output size, 0 and 0 when the still fails. Result 1,
  // or 0 when the still fails (a frame that could not be taken, a refused
  // factor or count of shots): the outputs are then left as they were.
  //   With shift_kind 2, factor 1 and sixteenBit: a normal 16-bit still.
  //   Otherwise with shift_kind 1 or 2: a pixel-shift still (8-bit only).
  //   Otherwise a normal still, 48-bit output only with sixteenBit.
  int Capture(int* width, int* height, int shots, int factor, float* exposure, float* gain, uint8_t* rgb24,
              uint8_t* rgb48, int snapshot, int sixteenBit) {
    if (shift_kind == 2 && factor == 1 && sixteenBit)
      return _grab_whole(width, height, shots, factor, exposure, gain, rgb24, rgb48, snapshot);
    if (shift_kind != 0) return _grab_shift(width, height, shots, factor, exposure, gain, rgb24);
    return _grab_whole(width, height, shots, factor, exposure, gain, rgb24, sixteenBit ? rgb48 : nullptr, snapshot);
  }
  // Normal still: the mean of `shots` frames (up to 65536; fewer than 1 take
  // one) in 16-bit samples when rgb48 is given, converted, mapped through the
  // applied look-up table, stamped with the overlay when it is on captures,
  // and binned by `factor` (1 to 4; other factors are refused) to
  // ((W / factor / 8) x 8) x ((H / factor / 8) x 8).
  // snapshot: fast frames instead of stream frames. exposure and gain (ms,
  // gain factor) may be null for the current ones. Streaming is restored.
  int _grab_whole(int* width, int* height, int shots, int factor, float* exposure, float* gain, uint8_t* rgb24,
                  uint8_t* rgb48, int snapshot);
  // Pixel-shift still on pixel-shift models (refused on others): factor 1 to 4
  // scans 1, 2, 4 or 8 sub-frames into a picture factor times the sensor size
  // in each direction; the mean of `shots` scans (1 to 257).
  int _grab_shift(int* width, int* height, int shots, int factor, float* exposure, float* gain, uint8_t* rgb24);
  void StillExposure(float ms);  // fast-frame exposure and its time-out
  // One-shot white balance from the live frame: the 12 x 12 spot around
  // *point (frame-buffer pixels), or the whole frame when null. Sets the
  // analog, then the digital colour gains; changes nothing more once a frame
  // cannot be taken.
  void WhiteBalance(CPoint* point);
  // Region of interest from *region (sensor pixels, unflipped): clipped to
  // the sensor, the whole sensor when under 128 x 128, aligned as the model
  // needs; the region used is written back. Restarts the stream.
  void Crop(CRect* region);
  // Toggles decimation between 1 and decimation_factor; *region (may be
  // null) receives the requested region. Restarts the stream.
  void Decimate(CRect* region);
  // JPEG quality of the camera's image files: index 1, 2, 3, 4 give 95, 85,
  // 70, 50; any other 99.
  void JpegQuality(int index);
  // SaveKorvaneBitmap (the free function) through this camera, whose JPEG
  // quality applies.
  void SaveKorvaneBitmap(int bitsPerPixel, int width, int height, uint8_t* data, const char* path);

  // ---- outlet mode (the multispectral wizard's direct grabbing) ----
  // mode: 0 normal, 1 unity gain, 2 exposure simulation with exposures capped
  // at maxExposure (ms); bits: 16 or 8 sample depth (16 falls back to 8 on
  // cameras without 16-bit fast frames). Locks camera_lock until Leave (see
  // the top of this file); call both on one thread, with the live view
  // stopped.
  void EnterOutletMode(int mode, float maxExposure, int bits);
  void LeaveOutletMode();
  void OutletExpo(float ms);
  void OutletGain(float gain);
  // Full-sensor frame as 24-bit pixels (grey with mono_mode), rows in the
  // order of the live frames. 0 when no frame could be taken (output
  // untouched).
  int OutletPreview(uint8_t* rgb24);
  // Full-sensor 48-bit capture at the given exposure (ms) and gain in modes 1
  // and 2; in mode 0 with noGrab, from the frame the last OutletPreview took.
  // 0 when no frame could be taken (output untouched).
  int OutletCapture(uint8_t* rgb48, float exposure, float gain, int noGrab);

  // ---- operations the library uses itself ----
  void BayerLoop();  // grab thread body
  void ImageLoop();  // convert thread body
  // One live raw frame; non-zero on success. *geometry (may be null) gets where it lies, read
  // with the grab under camera_lock.
  int _grab(uint8_t* destination, FrameGeometry* geometry = nullptr);
  void PreviewInSnapshotMode(int on);
  KORCAM_CONVERSION _conversion(int highQuality, int useLightSource);
  KORCAM_FRAME_FORMAT _sensor(int sixteenBit);
  KORCAM_FRAME_FORMAT _format();
  KORCAM_SNAPSHOT _snapshot(const float* exposure, const float* gain, int fullSensor, int sixteenBit);
  void _auto_exposure(const uint8_t* raw, int width, int height);
  int _mean_intensity(const uint8_t* raw, int width, int height);
  float _critical_exposure_time();
  int _reset_exposure_time();
  void _adjust_exposure_time(int mean);
  // Steps of a normal still; the int results are 0 on a failure. Caller
  // holds camera_lock.
  int _suspend_stream(int snapshot, int sixteenBit);
  int enter_grab_whole_mode(int previewWasSnapshot, int snapshot, int sixteenBit, const float* exposure,
                            const float* gain);
  int _form(uint8_t* rgb24, uint8_t* rgb48, int* width, int* height, int snapshot, int shots, int factor);
  void leave_grab_whole_mode(int previewWasSnapshot, int snapshot);
  void _restore_stream(int snapshot);
  // Pixel-shift scan into work_buffer: rows in the reverse of the live order.
  int _scan(int factor);
  void _temperature(int restore);  // light source property for pixel shift; restore: 0
  // Channel ratios (largest sum / channel sum) of work_buffer's live frame
  // over the spot or the whole frame; 1, 1, 1 when any sum is below 60.
  void _color_gains(const CPoint* point, float* red, float* green, float* blue);
  void EnumFrameRateTime();
  void SpeedStart();
  int SpeedRight();
  void _restart_stream();  // caller holds camera_lock
  void window_to_region();
  void camera_to_region();
  void region_to_margin();
  std::string describe_camera(int32_t modelId);
  void range_parameter();
  void LoadPresets();
  void SavePresets();
  void SaveDefaults();

  // ---- data members, in the interface's order ----
  CLiveLut* lut;                   // lent, never freed here
  CHistogram* histogram;           // lent
  CBitmapOverlay* overlay;         // lent
  KORCAM_HANDLE camera = nullptr;  // null: no camera
  std::recursive_mutex camera_lock;
  std::mutex outlet_lock;
  int outlet_mode = 0;  // 0 normal, 1 unity gain, 2 exposure simulation
  int outlet_bits = 16;
  int mono_mode = 0;
  float outlet_max_exposure = 100.0f;  // ms
  float outlet_exposure = 0.0f;        // ms
  float outlet_gain = 0.0f;
  std::atomic<std::thread::id> outlet_owner{};  // thread in outlet mode, holding camera_lock
  int outlet_frame_ok = 0;                      // still_buffer holds the last outlet frame read (outlet_lock)
  std::string presets_path;
  std::string default_path;
  int decimation_factor = 2;
  int rate_switch = 0;             // 0 rate list; 1, 2 fast/slow at switch_exposure; 3 also fast readout
  float last_exposure = 1.0f;      // ms last applied (under camera_lock)
  float switch_exposure = 380.0f;  // ms
  float fast_rate = 1000.0f;       // fps
  float slow_rate = 2.0f;          // fps
  std::vector<uint8_t> raw_ring;   // 3 slots of `pixels` bytes
  std::vector<uint8_t> rgb_ring;   // 3 slots of `rgb_slot_bytes`
  CFrameSemaphore raw_ready{0, 3};
  CFrameSemaphore rgb_ready{0, 3};
  int pixels = 0;  // sensor width x height
  int rgb_slot_bytes = 0;
  int grab_slot = 0;     // grab thread only
  int convert_slot = 0;  // convert thread only
  // The frame in each slot of both rings, as grabbed; handed on with the slot.
  std::array<FrameGeometry, 3> slot_geometry{};
  std::atomic<int> display_slot{0};
  std::thread grab_thread;
  std::thread convert_thread;
  std::atomic<int> running{1};
  std::atomic<int> snapshot_preview{0};  // changed only by PreviewInSnapshotMode
  int exposure_capped = 0;
  KORCAM_FRAME_FORMAT saved_format{};
  float saved_rate = 1000.0f;
  int speed_read_126 = 0;
  int speed_read_106 = 0;
  float speed_126 = 0.0f;
  float speed_106 = 2.0f;
  std::vector<uint32_t> sum_buffer;        // `pixels` sums
  std::vector<uint8_t> still_buffer;       // `pixels` x 2 bytes
  std::vector<uint16_t> shift_sum_buffer;  // `pixels` x 3 x 16; pixel-shift models only
  std::vector<uint8_t> work_buffer;        // `pixels` x 3 x 16 (pixel shift) or x 2
  std::string avi_path;                    // file being recorded; empty when not recording
  int rate_count = 0;
  int rate_index = 0;
  std::vector<float> rates;  // fastest first
  int color_camera = 1;
  CPresetList presets;
  CImagingParameters parameters;
  CImagingParameters minimum;
  CImagingParameters maximum;
  float model_max_exposure = 500.0f;        // ms
  std::atomic<float> max_exposure{500.0f};  // ms; streamed/snapshot preview threshold
  float extended_max_exposure = 2000.0f;    // ms
  int sensor_width = 0;
  int sensor_height = 0;
  int shift_kind = 0;       // 0 none, 1 every still, 2 not for 16-bit at factor 1
  int decimation_kind = 0;  // 0 none, 1 full frame only, 2 keeps the region
  int snapshot_flag = 0;
  int cooling_capable = 0;
  int single_green = 0;
  int very_fast_capable = 0;
  int extended_allowed = 1;
  int tap_switch = 0;
  int multi_tap = 1;
  int quad_tap = 0;
  int tap_one = 0;
  float tap_threshold = 0.0f;  // ms
  int margin_x = 0;
  int margin_y = 0;
  int request_width = 0;
  int request_height = 0;
  int request_left = 0;  // unflipped sensor coordinates
  int request_top = 0;
  int frame_width = 0;  // actual region, before decimation
  int frame_height = 0;
  int frame_x = 0;
  int frame_y = 0;
  int decimation = 1;
  // Last display frame: display_geometry's width x height pixels of blue,
  // green, red, rows packed. Both written by Preview; read them on its
  // caller's thread (frame_x ... decimation may already describe a later
  // region).
  std::vector<uint8_t> display_buffer;
  FrameGeometry display_geometry;
  std::atomic<float> ae_time_limit{200.0f};  // ms, longest exposure auto exposure sets
  std::atomic<int> ae_limit_hit{0};          // set by auto exposure; the caller clears it
  int ae_period = 3;                         // auto exposure on every n-th converted frame
};

}  // namespace pellcam
