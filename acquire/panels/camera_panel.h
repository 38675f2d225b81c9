#pragma once
// What the task pane's camera panels share: a caption-less child widget that
// knows its dialog id (translated by it when it opens), reaches the camera
// through the workspace host (null: the panel is disabled and its handlers
// do nothing), shows no context menu, and hands Enter and Escape to the
// panel (the camera, colour and capture options panels apply their edits,
// the time-lapse panel starts and aborts its series).
//
// The panels call each other through PanelLinks (the capture panel's
// EnableUpdatePreset after every camera change; the other panels' value
// reload after a preset was selected), and the application through the host
// and PanelServices. User-interface thread only.
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <string>

#include "workspace/doc/workspace_host.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSlider;

namespace pellcam {
class CPellixVision;
}

namespace kp::acquire {

// The panels' calls to one another; any may be empty.
struct PanelLinks {
  std::function<void()> enable_update_preset;  // the capture panel's Update button
  std::function<void()> refresh_values;        // camera, colour, flip and light panels after a preset
  std::function<void()> light_refresh_values;  // the light source panel shows the camera's value
};

// What the panels need of the application beyond the workspace host; any
// may be empty (the action is then left out).
struct PanelServices {
  std::function<bool()> is_recording;            // a video recording runs
  std::function<void()> record_video;            // the Video Capture command
  std::function<std::string()> recording_folder;  // folder of the last recording; empty before one
  std::function<void(const std::string& folder)> open_folder;
  std::function<void()> area_white_balance;   // the live view's area white balance tool
  std::function<void()> calibration_changed;  // the active image view shows its size again
};

class CCameraPanel : public QWidget {
 public:
  CCameraPanel(CWorkspaceHost& host, int dialogId, QWidget* parent);

  int DialogId() const { return m_dialogId; }
  CWorkspaceHost& Host() const { return m_host; }
  pellcam::CPellixVision* Camera() const { return m_host.Camera(); }
  void SetLinks(const PanelLinks* links) { m_links = links; }
  void SetServices(const PanelServices* services) { m_services = services; }

  // Enter and Escape as the panel takes them.
  virtual void OnOk() {}
  virtual void OnCancel() {}

 protected:
  // Translates the panel by its dialog id.
  void Translate();
  void EnableUpdatePreset() const;
  const PanelLinks* Links() const { return m_links; }
  const PanelServices* Services() const { return m_services; }

  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

  // Control helpers: each child gets its control id.
  QSlider* MakeSlider(int id);
  QLineEdit* MakeEdit(int id, bool readOnly = false);
  QPushButton* MakeButton(int id, const QString& text);
  QCheckBox* MakeCheckBox(int id, const QString& text);

 private:
  CWorkspaceHost& m_host;
  int m_dialogId;
  const PanelLinks* m_links = nullptr;
  const PanelServices* m_services = nullptr;
};

// Reads a number from an edit ("" or junk reads as 0, as the class
// library's data exchange of a float field gives on a blank field).
double ReadNumber(const QLineEdit* edit);
// Sets an edit's text without emitting editingFinished.
void ShowText(QLineEdit* edit, const QString& text);
// Moves a slider without running its handler.
void SetSliderQuietly(QSlider* slider, int position);
void SetSliderRange(QSlider* slider, int low, int high, int page);
// "%g"-like text of a float as the class library's float data exchange shows it.
QString FloatText(double value);
// A string of the active language.
QString LoadText(unsigned id);

// Fields of the camera's `parameters` that the streaming side reads or
// writes (exposure, light source, auto exposure and its target) are
// touched through these, as the camera library does.
template <typename T>
T LoadField(T& field) {
  return std::atomic_ref<T>(field).load(std::memory_order_relaxed);
}
template <typename T>
void StoreField(T& field, T value) {
  std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

}  // namespace kp::acquire
