#pragma once
// The live look-up tables: one tone curve per colour channel, each a
// polyline (0, s) - (x1, y1) - (x2, y2) - (1, e) with s = 0, e = 1, or
// s = 1, e = 0 when the channel is inverted, turned into an 8-bit table
// (256 entries) and a 16-bit table (65536 entries).
//
// One instance is owned by the application and lent to the camera object;
// the application also reads and writes the public members directly.
// Locking: every member is guarded by `lock`. Whoever touches a member
// enters the lock, copies or updates, leaves it and then sleeps 1 ms so the
// streaming threads are not held off. The methods below do this themselves.
// `lock` is re-entrant, so a thread that holds it may call Gen08/Gen16 (or
// any other method) to regenerate the tables after writing the curves.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "pellcam/pellcam_export.h"

namespace pellcam {

class PELLCAM_API CLiveLut {
 public:
  // Identity tables, curves (0, 0)-(1, 1), no inversion, not applied,
  // edited channel 0.
  CLiveLut();
  ~CLiveLut();
  CLiveLut(const CLiveLut&) = delete;
  CLiveLut& operator=(const CLiveLut&) = delete;

  // A curve is valid when x1, y1, x2, y2 all lie in 0..1 and x2 - x1 > 0.05.
  static bool IsValidCurve(float x1, float y1, float x2, float y2);

  // Stores the fifteen values (per channel red, green, blue: invert flag,
  // x1, y1, x2, y2) and regenerates both table sets, but only when all three
  // curves are valid; otherwise nothing changes. No pointer may be null.
  void Set(const int* invertRed, const float* redX1, const float* redY1, const float* redX2, const float* redY2,
           const int* invertGreen, const float* greenX1, const float* greenY1, const float* greenX2,
           const float* greenY2, const int* invertBlue, const float* blueX1, const float* blueY1, const float* blueX2,
           const float* blueY2);
  // Reads the same fifteen values. No pointer may be null.
  void Get(int* invertRed, float* redX1, float* redY1, float* redX2, float* redY2, int* invertGreen, float* greenX1,
           float* greenY1, float* greenX2, float* greenY2, int* invertBlue, float* blueX1, float* blueY1, float* blueX2,
           float* blueY2);

  void Apply_Get(int* on);
  void Apply_Set(const int* on);

  void Channel_Get(int* channelOut);
  // 0..3 sets the edited channel; other values are ignored. Setting 0 links
  // the channels: each curve value becomes the mean over the three channels,
  // every invert flag becomes 1 only when red and blue are both inverted, and
  // both table sets are regenerated.
  void Channel_Set(const int* channelIn);

  // Regenerate the 8-bit or 16-bit tables from the curves; nothing changes
  // unless all three curves are valid.
  void Gen08();
  void Gen16();

  // When `applied`, maps `count` packed pixels in place: 24-bit blue, green,
  // red bytes, or 48-bit blue, green, red samples. `applied` is read before
  // the lock is taken (atomically), so a change counts from the next call.
  void Map08(int count, uint8_t* pixels);
  void Map16(int count, uint16_t* pixels);
  // Map `count` bytes of one plane through one 8-bit table, applied or not.
  void MapR(int count, uint8_t* bytes);
  void MapG(int count, uint8_t* bytes);
  void MapB(int count, uint8_t* bytes);
  // Each byte v becomes (table_blue[v] + table_green[v] + table_red[v]) / 3.
  void MapM(int count, uint8_t* bytes);

  // load != 0 reads, load == 0 writes the 68-byte ".LUT" file at `path`
  // (UTF-8): 17 little-endian 4-byte values, per channel the invert flag and
  // x1, y1, x2, y2, then `applied` and `channel`. A load stores the values as
  // read, brought into their ranges (flags 0/1, channel 0..3, curve points
  // 0..1, a point that is not a number to the identity curve's), and
  // regenerates both table sets (an invalid curve keeps the old
  // tables). Returns 1 on success; 0 when the file cannot be opened or
  // written, or is shorter than 68 bytes (then nothing is changed).
  int Persist(const std::string& path, int load);

  std::recursive_mutex lock;
  std::vector<uint8_t> table_red, table_green, table_blue;         // 256 entries each
  std::vector<uint16_t> table16_red, table16_green, table16_blue;  // 65536 entries each
  float red_x1 = 0.0f, red_y1 = 0.0f, red_x2 = 1.0f, red_y2 = 1.0f;
  float green_x1 = 0.0f, green_y1 = 0.0f, green_x2 = 1.0f, green_y2 = 1.0f;
  float blue_x1 = 0.0f, blue_y1 = 0.0f, blue_x2 = 1.0f, blue_y2 = 1.0f;
  int invert_red = 0, invert_green = 0, invert_blue = 0;
  int applied = 0;  // the camera maps live frames and stills while set
  int channel = 0;  // edited channel: 0 all linked, 1 red, 2 green, 3 blue

 private:
  bool IsApplied();
  bool CurvesValid() const;
  void Generate8();   // caller holds lock
  void Generate16();  // caller holds lock
  void MapPlane(const std::vector<uint8_t>& table, int count, uint8_t* bytes);
};

}  // namespace pellcam
