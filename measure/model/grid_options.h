#pragma once
// The values behind the "Grid Options" dialog: a stored origin and spacing
// (image pixels) per grid type, shown and read in pixels or in the
// calibration unit. The dialog works on a copy and hands it back on OK or
// "Use Mouse", so Cancel keeps the previous settings.
#include <string>

namespace kp {

struct GridOptions {
  enum Type { kRectangular = 0, kCircular = 1 };
  enum Unit { kPixel = 0, kMetric = 1 };

  int origin_x[2] = {0, 0};
  int origin_y[2] = {0, 0};
  int spacing[2] = {16, 16};
  // Set by the caller before the dialog opens.
  int image_width = 0;
  int image_height = 0;
  double units_per_pixel = 1.0;  // sampling interval / micrometres per unit
  std::string unit_text = "um";

  int type = kRectangular;
  int previous_type = kRectangular;
  int unit = kPixel;
  bool use_mouse = false;

  // The three edit texts: x, y, spacing.
  std::string x_text, y_text, spacing_text;

  // Opening: Pixel, no mouse, the current type's values shown.
  void Open();
  // Writes the stored values of `previous_type` into the texts in the unit.
  void ShowValues();
  // Reads the texts into slot `slot`; a spacing below 2 becomes 2. Texts that
  // are not numbers read as 0; metric values are divided by units per pixel
  // (ignored when that is not above 0) and truncated toward zero.
  void ReadValues(int slot);
  // Origin buttons: 0 top left, 1 top right, 2 bottom left, 3 bottom right,
  // 4 centre; the texts are read first and all three shown again.
  void SetOrigin(int corner);
  void ChooseUnit(int newUnit);
  void ChooseType(int newType);
  // OK: the texts into the current type's slot.
  void Accept();
  // "Use Mouse": the chosen type counts, nothing is read.
  void ChooseMouse();
};

}  // namespace kp
