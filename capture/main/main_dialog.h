#pragma once
// The capture console's main window: a modal dialog (resource 102) with menu 131 and toolbar 1016
// that owns the open camera for the program's lifetime, creates the live preview and the camera's
// helpers, routes every command by its id and keeps the preview stream and the frame engines in
// step. Menu state is set on the items directly (EnableMenuItem, CheckMenuItem); toolbar buttons
// have their own state. Commands whose features are not built yet are present and disabled.
//
// GUI thread only, except kMsgFrameTick, which SDK threads post.
#include <QHash>

#include <cstdint>

#include "capture/main/frame_engine.h"
#include "platform/korcamapi/korcamapi.h"
#include "platform/ui/commands.h"
#include "platform/ui/dialog.h"
#include "platform/ui/messages.h"

class QAction;
class QComboBox;
class QMenuBar;
class QToolBar;
class QVBoxLayout;

namespace kp::capture {

class CExposureControl;
class CModeTable;
class CPreview;

class CMyDialog : public kp::ui::CDialog, public kp::ui::CCmdTarget {
 public:
  // Posted by the frame-rate display callback: the preview refreshes its title.
  static constexpr unsigned kMsgFrameTick = kp::ui::WM_APP + 1;
  static constexpr int kDefaultEngineWaitMs = 3000;

  explicit CMyDialog(QWidget* parent = nullptr);
  ~CMyDialog() override;

  // Bracket every stream, format, rate or capture-mode change. PauseAllEngines returns 1, or 0 when
  // an engine was still busy when the wait limit ran out (the caller carries on).
  int32_t PauseAllEngines();
  int32_t ResumeAllEngines();
  // Stop, then start the stream into the preview window.
  void RestartStream();
  // Moves the dialog to the saved main window position when it lies strictly inside the desktop,
  // else to (0, 0).
  void PlaceMainWindow();
  void CreateToolWindows();
  void LoadLastSettings();
  // Creates the preview window when missing and starts the stream into it; the SDK's result.
  int32_t StartPreview();
  int32_t InitCamera();
  void OnRestoreMainPosition();

  // Handlers of the tool windows' events (hooked by whoever creates the source).
  int OnSnapshotDlgClosed();
  int OnAutoSaveCheckChanged(int on);
  int OnPixelCount(int count);
  int OnSaturationCheckChanged(int on);
  int OnOverlayCheck(int on);
  int OnOverlayPreviewCheck(int on);
  int OnOverlayCaptureCheck(int on);
  int OnOverlayAlphaCheck(int on);

  void UncheckZoomItems();
  int OnZoomLevelChanged(float zoom);
  void OnPreviewZoom(int command);
  void OnRestorePreviewPosition();

  void BuildCameraDetails();
  void SetUpSystemMenuAndIcons();
  void OnAbout();

  void OnPreviewFrameRate();
  void InitPreviewFrameRate();

  // Menu items of menu 131 and the buttons of toolbar 1016, by command id.
  void EnableMenuItem(int id, bool enable);
  void CheckMenuItem(int id, bool check);
  bool IsMenuItemEnabled(int id) const;
  bool IsMenuItemChecked(int id) const;
  // True while the item is in the menu bar (not removed).
  bool MenuHasItem(int id) const;
  QAction* MenuAction(int id) const;
  void EnableToolbarButton(int id, bool enable);
  bool IsToolbarButtonEnabled(int id) const;
  QMenuBar* MenuBar() const { return m_menuBar; }
  QToolBar* ToolBar() const { return m_toolBar; }
  kp::ui::CommandRouter& Router() { return m_router; }

  CPreview* Preview() const;
  CModeTable* ModeTable() const;
  CExposureControl* ExposureControl() const;
  FrameEngineSlots& Engines() { return m_engines; }
  void SetEngineWaitLimit(int ms) { m_engineWaitMs = ms; }
  bool PixelShiftMode() const { return m_pixelShiftMode != 0; }
  bool ResolutionLock() const { return m_resolutionLock != 0; }
  int32_t FrameRateCallbackId() const { return m_frameRateCallbackId; }

  // Runs the destruction steps now (once); the dialog's end and its destructor call it too.
  void OnDestroy();

 protected:
  void OnInitDialog() override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 public:
  void done(int result) override;

 private:
  void BuildControls(QVBoxLayout* layout);
  void BuildMenus();
  void BuildToolbar();
  void DisableUnbuiltCommands();
  void EnableControl(int id, bool enable);
  void ShowControl(int id, bool show);
  void FillResolutionLists();
  void SetPreviewFormatAtCurrentRate();
  static int32_t OnStreamFrameTick(void* context, uint8_t* frame, uint32_t bytes);

  kp::ui::CommandRouter m_router;
  QMenuBar* m_menuBar = nullptr;
  QToolBar* m_toolBar = nullptr;
  QHash<int, QAction*> m_toolbarActions;
  QComboBox* m_previewList = nullptr;
  QComboBox* m_captureList = nullptr;
  FrameEngineSlots m_engines;
  int m_engineWaitMs = kDefaultEngineWaitMs;
  int m_pixelShiftMode = 0;
  int m_resolutionLock = 1;
  int m_sharpenOn = 0;
  int m_flatFieldConfirmed = 1;
  int32_t m_frameRateCallbackId = -1;
  bool m_firstRun = true;
  bool m_destroyed = false;
};

}  // namespace kp::capture
