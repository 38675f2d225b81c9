#pragma once
// Arithmetic of the console's white balance: the target ratios, the spot window around a clicked
// image point, the colour-mosaic means of a frame and the gains the frame-means balance sets, and the
// slider scales of the colour and tone dialogs. No Qt.
#include <cstdint>

namespace kp::capture {

struct TargetRatios {
  float redToGreen = 1.0f;
  float blueToGreen = 1.0f;
};
// Target green 0 gives 255 for both.
TargetRatios ComputeTargetRatios(int32_t red, int32_t green, int32_t blue);

struct SpotWindow {
  int32_t left = 0, top = 0, width = 0, height = 0;
};
// The 16 x 16 window around the image point under the client point (x, y) of the preview window:
// point = trunc((client + scroll) / zoom), halved vertically with the halved-height quirk, made even,
// window left/top 8 before it (at least 0) and cut at the frame's edge.
SpotWindow ComputeSpotWindow(int32_t clientX, int32_t clientY, int32_t scrollX, int32_t scrollY, float zoom,
                             bool halvedHeight, int32_t frameWidth, int32_t frameHeight);

// Means of the four mosaic positions of an 8-bit frame in buffer order: even row and even column
// green 1, even row and odd column red, odd row and even column blue, odd row and odd column green 2;
// each sum divided by (width x height) / 4.
struct MosaicMeans {
  float red = 0, green1 = 0, green2 = 0, blue = 0;
};
MosaicMeans ComputeMosaicMeans(const uint8_t* frame, int32_t width, int32_t height);

// The next gain of one channel in the frame-means balance: overall mean x gain / channel mean,
// limited to [min, max]; min > max means the range could not be read and the gain is not limited.
// A channel mean of 0 gives an infinite gain, which the limit makes the maximum. A result that is
// not a number (0 / 0), or infinite without a range, keeps the current gain: the camera never gets it.
float FrameMeansGain(float overallMean, float currentGain, float channelMean, float min, float max);

// Tone dialog scales (positions are slider positions).
int32_t ContrastToPosition(float contrast, bool roundHalf);
float ContrastFromPosition(int32_t position);
int32_t GammaToPosition(float gamma);
float GammaFromPosition(int32_t position);

}  // namespace kp::capture
