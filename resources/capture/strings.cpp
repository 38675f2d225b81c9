/*
 * Finds a command's prompt by id in a table built on first use and returns it as a QString, either
 * whole or just the tooltip half. Each entry is one UTF-8 literal with the status text before the
 * line break and the tooltip after it. TooltipText goes through LoadString and cuts there, so both
 * depend on that layout.
 */
#include "resources/capture/strings.h"

#include <map>

#include "resources/capture/ids.h"

namespace kp::capture::res {

namespace {
const std::map<int, const char*>& Table() {
  static const std::map<int, const char*> table = {
      {ID_LOAD_SETTINGS, "Load camera settings from a file\nLoad Settings"},
      {ID_FILE_SAVE, "Save the camera settings to the current settings file\nSave Settings"},
      {ID_CAPTURE_IMAGE, "Capture an image from the camera\nCapture Image"},
      {ID_SAVE_IMAGE_AS, "Save the captured image to a file\nSave Image As"},
      {ID_WB_GLOBAL, "White balance on the whole picture\nOne Shot Global White Balance"},
      {ID_WB_MANUAL, "Adjust the colour gains by hand\nManual White Balance"},
      {ID_WB_SPOT, "White balance on a spot clicked in the preview\nOne Shot Spot White Balance"},
      {ID_WB_TARGET, "Choose the colour that white balance aims at\nWhite Balance Color Target"},
      {ID_HUE_SATURATION, "Adjust hue and saturation\nHue / Saturation"},
      {ID_BRIGHTNESS_CONTRAST, "Adjust brightness, contrast and gamma\nBrightness / Contrast / Gamma"},
      {ID_ABOUT, "Show program, version and camera information\nAbout"},
      {ID_FLIP_HORIZONTAL, "Mirror the picture left to right\nHorizontal Mirror"},
      {ID_FLIP_VERTICAL, "Flip the picture top to bottom\nVertical Flip"},
      {ID_PREVIEW_HISTOGRAM, "Show a live histogram on the preview\nPreview Histogram"},
      {ID_AVI_SETTINGS, "Set up video recording\nAVI Capture Settings"},
      {ID_AVI_SETTINGS_BUTTON, "Set up video recording\nAVI Capture Settings"},
      {ID_CONVERT_AVI, "Convert a recorded movie file\nConvert AVI File"},
      {ID_AUTO_SAVING, "Save captured images automatically\nAuto-Saving"},
  };
  return table;
}
}  // namespace

// An unknown id gives a null QString; TooltipText finds no line break in it and returns an empty
// string too.
QString LoadString(int id) {
  const auto& t = Table();
  auto it = t.find(id);
  return it == t.end() ? QString() : QString::fromUtf8(it->second);
}

QString TooltipText(int id) {
  const QString s = LoadString(id);
  const qsizetype nl = s.indexOf(QLatin1Char('\n'));
  if (nl < 0) return QString();
  // For ID_CAPTURE_IMAGE the break is at index 32, so the text from index 33 on, "Capture Image",
  // is returned.
  return s.mid(nl + 1).left(80);
}

}  // namespace kp::capture::res
