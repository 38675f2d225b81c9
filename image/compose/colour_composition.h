#pragma once
// Tone curves and pixel work of the colour composition: a colour image built
// from up to three Field Group planes, each channel shaped by tone curves.
//
// Composed pixels are width x height x 3 bytes, blue, green, red, rows
// without padding; channel c (0 red, 1 green, 2 blue) is byte 2 - c of every
// pixel.
//
// The two-point curve file (".CCL") is 16 bytes, no header: x1, y1, x2, y2 as
// little-endian 32-bit floats. A curve is usable when every value is a
// number in 0..1 and x1 < x2; anything else is the identity curve.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kp {

using ToneTable = std::array<std::uint8_t, 256>;

struct ToneCurve {
  float x1 = 0.0f, y1 = 0.0f, x2 = 1.0f, y2 = 1.0f;
  bool Usable() const;
};

// T[i] = trunc(255 ln(i + 1) / ln 256).
ToneTable LogTable();
// T[i] = trunc(255 (e^(i / 255) - 1) / (e - 1)).
ToneTable ExpTable();
// The polyline through (0, 0), (x1, y1), (x2, y2), (1, 1); the identity for
// a curve that is not usable.
ToneTable CurveTable(const ToneCurve& curve);

// In place on one channel of composed pixels.
void ApplyToChannel(std::vector<std::uint8_t>& pixels, int channel, const ToneTable& table);
// Stretches the channel's values lo..hi to 0..255 (trunc((v - lo) /
// (hi - lo) x 255)); nothing when the channel is constant.
void SpanChannel(std::vector<std::uint8_t>& pixels, int channel);
void InvertChannel(std::vector<std::uint8_t>& pixels, int channel);
// Copies a plane (width x height bytes) into a channel, or fills the channel
// with value when plane is null.
void FillChannel(std::vector<std::uint8_t>& pixels, int channel, const std::uint8_t* plane, std::uint8_t value);

// Display forms: 0 the composed pixels, 1 the channel as grey, 2 the channel
// alone with the other two bytes 0.
void RenderComposition(const std::vector<std::uint8_t>& composed, int mode, int channel,
                       std::vector<std::uint8_t>& display);

// Per-channel counts (red, green, blue) of composed pixels of the given width
// and height, rows exactly width x 3 bytes long.
std::array<std::array<std::uint32_t, 256>, 3> CountComposition(const std::vector<std::uint8_t>& composed, int width,
                                                               int height);

// True with the file's curve when it holds a usable one; otherwise false and
// the identity curve.
bool ReadCurveFile(const std::string& path, ToneCurve& curve);
// Written through a temporary file; false (old file kept) on failure.
bool WriteCurveFile(const std::string& path, const ToneCurve& curve);

}  // namespace kp
