#pragma once
// "Overlay" (dialog 117): owns the bitmap overlay engine, holds the user's choices and reports them
// through eight events the main dialog uses to keep its Overlay menu in step. Enter applies the
// alpha value and Esc does nothing; "Close" applies and hides (the overlay keeps running).
//
// File choices go through chooseFile (a test replaces it); the chosen overlay path is also left in
// the console's shared last-overlay-path text. User-interface thread only.
#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "capture/model/events.h"
#include "capture/tools/engines/bitmap_overlay.h"
#include "capture/tools/tool_window_state.h"
#include "platform/ui/dialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace kp::capture {

class CBitmapOverlayDlg : public kp::ui::CDialog, public IBitmapOverlayState {
 public:
  static constexpr int IDD = 117;
  static constexpr int IDC_CLOSE = 1001, IDC_USE_OVERLAY = 1027, IDC_OVERLAY_PATH = 1028, IDC_OVERLAY_OPEN = 1029,
                       IDC_USE_ALPHA = 1030, IDC_ALPHA_VALUE = 1031, IDC_ALPHA_EDIT = 1032, IDC_ALPHA_BITMAP = 1033,
                       IDC_ALPHA_OPEN = 1034, IDC_ON_PREVIEW = 1035, IDC_ON_CAPTURE = 1036, IDC_ALPHA_PATH = 1037,
                       IDC_APPLY = 1038;
  // Position buttons, row by row (top, middle, bottom), left to right.
  static constexpr int kPositionIds[9] = {1041, 1044, 1058, 1065, 1066, 1067, 1068, 1069, 1070};

  // Creates the engine for the camera and makes 255, 255, 255 the key colour.
  CBitmapOverlayDlg(QWidget* parent, KORCAM_HANDLE camera, EngineSdk* sdk = nullptr,
                    EngineEnv env = DefaultEngineEnv());
  ~CBitmapOverlayDlg() override;

  // Applies saved settings: the overlay bitmap is loaded from its path, the alpha bitmap is not.
  void SetSettings(int useOverlay, int alphaFromValue, float alphaPercent, int horizontal, int vertical,
                   int alphaBlending, int onPreview, int onCapture, const std::string& overlayPath,
                   const std::string& alphaPath);

  bool IsOverlayUsed() const { return m_engine->useOverlay.load() != 0; }
  bool IsPreviewChecked() const { return IsOverlayUsed() && m_engine->onPreview.load(); }
  bool IsCaptureChecked() const { return IsOverlayUsed() && m_engine->onCapture.load(); }
  bool IsAlphaChecked() const { return IsOverlayUsed() && m_engine->alphaBlendingOn.load(); }
  void SetPreviewChecked(bool on) { m_engine->onPreview = on ? 1 : 0; }
  void SetCaptureChecked(bool on) { m_engine->onCapture = on ? 1 : 0; }
  void SetAlphaChecked(bool on) { m_engine->alphaBlendingOn = on ? 1 : 0; }
  float GetAlpha() const { return m_engine->GetAlpha(); }
  bool IsAlphaValueMode() const { return m_engine->alphaFromValue.load() != 0; }
  int GetHorizontalPlacement() const { return m_engine->Horizontal(); }
  int GetVerticalPlacement() const { return m_engine->Vertical(); }
  std::string GetOverlayPath() const { return m_engine->overlayPath; }
  std::string GetAlphaPath() const { return m_engine->alphaPath; }
  bool UseOverlayChecked() const override;

  // The "Use bitmap overlay" action (the main dialog also runs it right after showing the dialog).
  void OnUseOverlay();
  // Copies the switches into the engine and runs or stops it; asks for a bitmap first when asked
  // and none is set.
  void EnableOverlay(int askForBitmap);
  void ApplyAlpha();
  // "Apply" (and Enter): a value from 0.0 to 100.0 becomes the alpha percent; anything else is
  // refused with a message and the edit shows the engine's value again.
  void OnApply();
  void OnOpenOverlay();
  void OnOpenAlpha();
  void OnPosition();

  CBitmapOverlayEngine& Engine() { return *m_engine; }
  // Returns the chosen file for a filter, or an empty string.
  std::function<QString(const QString& filter)> chooseFile;
  // Where the chosen overlay path is shared with the main dialog.
  std::function<void(const std::string& path)> setSharedOverlayPath;

  CEvent<int> EventMenuItemCheckOverlay, EventMenuItemCheckPreview, EventMenuItemCheckCapture, EventMenuItemCheckAlpha,
      EventMenuItemEnablePreview, EventMenuItemEnableCapture, EventMenuItemEnableAlpha, EventLoadedBitmapPath;

 protected:
  void OnInitDialog() override;
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override {}

 private:
  void ShowPath(QLabel* label, const std::string& path);
  void SetCheck(int id, bool on);
  bool IsChecked(int id) const;
  void EnableControls(bool used);
  QString AlphaText() const;

  std::unique_ptr<CBitmapOverlayEngine> m_engine;
  QLineEdit* m_alphaEdit = nullptr;
  QLabel *m_overlayPathLabel = nullptr, *m_alphaPathLabel = nullptr;
};

}  // namespace kp::capture
