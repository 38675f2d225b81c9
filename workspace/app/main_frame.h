#pragma once
// The analysis application's one main window: an MDI frame with the menu bar,
// four toolbars, the 13-pane status bar, the docking bars and the Control
// Panel. It receives the messages of the worker threads and of the Field
// Group list (by number, through platform/ui/messages.h), shows help pages,
// switches between the menus for "no image window" (128) and "an image
// window" (129), and stores the window state when it closes.
//
// Bars whose contents come from other parts of the program are docks with a
// placeholder; the owner of the content puts it in with SetDockContent and,
// where the frame needs it, registers the hooks below (help browser, camera
// panels, task pane, dialogs to re-translate).
//
// User-interface thread only; the worker threads reach the frame by posted
// messages.
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "workspace/doc/workspace_host.h"
#include "platform/ui/commands.h"
#include "platform/ui/messages.h"

class QDockWidget;
class QMdiArea;
class QMenu;

namespace kp {

class CMeasureInfoBar;
class CStatisticBar;

class CChildFrame;
class CDBWorkBar;
class CKp9App;
class CKpStatusBar;
class CKpToolBar;
class CMainToolBar;
class CTaskPane;
class CView;
class CVisFields;
namespace acquire {
class CCameraPanels;
class ITickTimer;
}

// Messages the frame handles (wParam, lParam as noted).
constexpr unsigned WM_OPEN_IMAGE_ALT = kp::ui::WM_USER + 200;       // as WM_OPEN_IMAGE
constexpr unsigned WM_OPEN_FIELD = kp::ui::WM_USER + 201;           // CImageHistory* (owned), field index
constexpr unsigned WM_MULTISPECTRAL_ENDED = kp::ui::WM_USER + 202;  // non-zero: start a new capture
constexpr unsigned WM_CAMERA_STATUS = kp::ui::WM_USER + 203;        // kind, value (see OnCameraStatus)
constexpr unsigned WM_OPEN_IMAGE = kp::ui::WM_USER + 206;           // CImageHistory* (owned), const QString* title
constexpr unsigned WM_HISTOGRAM_READY = kp::ui::WM_USER + 210;      // to the histogram bar
constexpr unsigned WM_STILL_GRABBED = kp::ui::WM_USER + 211;        // width, height
constexpr unsigned WM_FRAME_RATE = kp::ui::WM_USER + 212;           // elapsed ms (unsigned), frames
constexpr unsigned WM_RETRANSLATE = kp::ui::WM_APP + 0x200;         // returns 1
constexpr unsigned WM_DEVICECHANGE = 0x0219;                        // a camera may have been plugged in

// The camera panels of the Control Panel, as the frame uses them.
class ICameraPanels {
 public:
  virtual ~ICameraPanels() = default;
  virtual void ShowExposure() = 0;
  virtual void EnableUpdatePreset() = 0;
  virtual void ShowTemperature() = 0;
  // After a camera was connected: every panel refreshes from it.
  virtual void RefreshFromCamera() = 0;
};

// The Control Panel's task groups 1..7, as the frame uses them.
class ITaskPane {
 public:
  virtual ~ITaskPane() = default;
  virtual bool IsGroupCollapsed(int group) const = 0;
  virtual void SetGroupCollapsed(int group, bool collapsed) = 0;
  // Captions of the pages and groups in the active language.
  virtual void Retranslate() = 0;
};

class CMainFrame : public QMainWindow, public kp::ui::CCmdTarget, public CFrameHost {
 public:
  // Ids of the docking bars (also the commands that show and hide them).
  static constexpr int kControlPanel = 32980;
  static constexpr int kHelpDesk = 32783;
  static constexpr int kDatabase = 32952;
  static constexpr int kMeasurementResult = 32968;
  static constexpr int kPhotometry = 33073;
  static constexpr int kHistogram = 33021;

  explicit CMainFrame(CKp9App& app);
  ~CMainFrame() override;

  // Builds the frame: checks the screen's colour depth (24 or 32 bits; else a
  // message and false), makes the menu bar, toolbars, status bar, docking
  // bars and the Control Panel, docks them, and on the first run of the
  // program (Settings/FirstInstance non-zero) applies Simple Mode.
  bool LoadFrame();
  // The colour depth the frame checks: the primary screen's, unless a test
  // set another (0 restores the screen's).
  static int ScreenColourDepth();
  static void SetScreenColourDepthForTest(int bitsPerPixel);
  // The time-lapse clock of the camera panels a frame makes from now on:
  // one from `make`, unless it is empty (the panel's window timer).
  static void SetTimeLapseTimerForTest(std::function<std::unique_ptr<acquire::ITickTimer>()> make);

  kp::ui::CommandRouter& Router() { return *m_router; }
  QMdiArea* MdiArea() const { return m_mdi; }
  CKpStatusBar* StatusBar() const { return m_status; }
  // Toolbar by resource id: 128, 167, 160, 201 (229 is never shown).
  CKpToolBar* ToolBar(int resourceId) const override;
  QWidget* HostWindow() override { return this; }
  CMainToolBar* GetStandardToolBar() const;
  QDockWidget* Dock(int barId) const;
  // Replaces the placeholder of a docking bar; the dock takes ownership.
  void SetDockContent(int barId, QWidget* content);

  // Adds an image window to the MDI area, shows it and makes it the active
  // one (the document template's frame host).
  void AddChildFrame(CChildFrame* frame);
  // The active image window; while the frame is inactive, the one that was
  // active.
  CChildFrame* ActiveChildFrame() const;
  // The menu now in the menu bar: 128 or 129.
  int CurrentMenuId() const { return m_menuId; }
  QMenu* TopMenu(int position) const;

  // ---- services ----
  // Panes 1-5, 7, 8: cursor position, the pixel's red, green and blue (0
  // outside the image or without a buffer; buffer rows of width x 3 bytes,
  // blue, green, red) and the image size.
  void ShowCursorPixel(int x, int y, int width, int height, const uint8_t* bgr) override;
  void ShowZoomText(const QString& text) override;
  // Panes 9-12: the calibration unit, "%.2fX", and width and height divided
  // by the micrometres per unit.
  void ShowCalibration(double magnification, double width, double height) override;
  // Sets the zoom slider of the Standard toolbar, clamped to 1..400.
  void SetZoomSlider(int percent) override;
  void ShowResults(const CMeasureRecordList& records) override;
  void AppendLastResult(const CMeasureRecordList& records) override;
  void ClearResults() override;
  bool ExportResults() override;
  void ShowStatistics(const MaskStatistics& statistics) override;
  void ClearStatistics() override;
  // Empties the results, the statistics and the status readouts of a picture.
  void ClearPictureReadouts();
  void HistogramReady(int index) override;
  // The measurement result bar and the statistics bar (null before the frame is made).
  CMeasureInfoBar* ResultBar() const { return m_resultBar; }
  CStatisticBar* StatisticBar() const { return m_statisticBar; }
  // How an exported spreadsheet file is opened: true when a program took it
  // (default: the desktop's program for the file; tests replace it, nullptr
  // restores the default).
  static void SetSpreadsheetOpener(std::function<bool(const QString& path)> opener);
  // Shows a help page of the active language's folder in the Help Desk
  // (Welcome.htm of that folder when the page is missing).
  void ShowHelpPage(const QString& page) override;
  // The file ShowHelpPage shows for a page.
  QString HelpPagePath(const QString& page) const;

  // ---- hooks for the bars' owners ----
  void SetHelpNavigator(std::function<void(const QString& path)> navigate);
  void SetCameraPanels(ICameraPanels* panels) { m_cameraPanels = panels; }
  void SetTaskPane(ITaskPane* pane) { m_taskPane = pane; }
  // The Control Panel and its Field Group list (null before LoadFrame made them).
  CTaskPane* ControlPanel() const { return m_controlPanel; }
  CVisFields* FieldList() const;
  // The Database bar (null before LoadFrame made it).
  CDBWorkBar* DatabaseBar() const { return m_databaseBar; }
  // Dialogs re-translated by their ids, in the order added, when the language
  // changes; `after` runs right after its dialog.
  void AddTranslatedDialog(QWidget* dialog, unsigned dialogId, std::function<void()> after = {});

  // ---- view modes and tabs ----
  // MDI tabs from the application's tab settings.
  void ApplyMdiTabs();
  // The menu and the Control Panel only: tabs off, the status bar, sizing
  // bars and toolbars hidden, task groups 1 and 2 expanded, 3-7 collapsed.
  void ApplySimpleMode();
  // Every toolbar, sizing bar, the status bar and the Control Panel shown,
  // tabs on, task groups 1-7 expanded.
  void ApplyEnableAll();
  // Full screen on or off: entering hides the status bar, Control Panel,
  // sizing bars and toolbars and turns the tabs off, keeping what was shown
  // and whether the window was maximised; leaving brings exactly that back.
  void OnFullScreen();
  bool IsFullScreen() const { return m_fullScreen; }
  // The sizing bars' caption text on or off as the captions switch says.
  void ApplyBarCaptions();

  // The bar layout stored at the last close, laid over the built one. Bars
  // it floats wait for the frame to be on the screen (ShowFloatingBars).
  void LoadBarState();
  void SaveBarState();

  // The window whose tab was right-clicked, while its menu is open.
  QMdiSubWindow* RememberedTabWindow() const { return m_tabWindow; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  QMdiSubWindow* CurrentChild() const;
  void ActivateCurrentChild();
  QMenu* createPopupMenu() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  struct DockInfo {
    int id;
    const char* objectName;
    unsigned captionId;
  };
  struct TranslatedDialog {
    QPointer<QWidget> dialog;
    unsigned dialogId;
    std::function<void()> after;
  };

  // creation steps
  void CreateMenuBar();
  bool CreateToolBars();
  void CreateStatusBar();
  bool CreateDockingBars();
  void DockBars();
  void RegisterHandlers();
  // The Control Panel's content and the Field menu (main_frame_fields.cpp).
  bool CreateTaskPane();
  // The camera panels in the Control Panel's groups 1..7 (main_frame_panels.cpp).
  void CreateCameraPanels();
  void RegisterFieldGroupCommands();
  void CreateDatabaseBar();
  void RegisterDatabaseCommands();

  // menus
  void LoadMenuBar(int menuId);
  void OnSubWindowActivated(QMdiSubWindow* window);
  void UpdateFrameTitle();
  void ConnectMenu(QMenu* menu, bool logo);
  void UpdateMenuItems(QMenu* menu);
  void UpdateAllMenuItems();
  void FillBarsPopup(QMenu* popup);
  void FillRecentFiles(QMenu* popup);
  // A context menu built from the first popup of menu `menuId`; the chosen
  // command runs before the function returns.
  void RunContextMenu(int menuId, const QPoint& globalPos);
  void SetPrompts();

  // message handlers
  kp::ui::LRESULT OnOpenImage(kp::ui::WPARAM w, kp::ui::LPARAM l);
  kp::ui::LRESULT OnOpenField(kp::ui::WPARAM w, kp::ui::LPARAM l);
  kp::ui::LRESULT OnMultispectralEnded(kp::ui::WPARAM w, kp::ui::LPARAM l);
  kp::ui::LRESULT OnCameraStatus(kp::ui::WPARAM w, kp::ui::LPARAM l);
  kp::ui::LRESULT OnStillGrabbed(kp::ui::WPARAM w, kp::ui::LPARAM l);
  kp::ui::LRESULT OnFrameRate(kp::ui::WPARAM w, kp::ui::LPARAM l);
  kp::ui::LRESULT OnRetranslate();
  kp::ui::LRESULT OnDeviceChange();
  void OnLanguageCommand(int id);
  void PollCameras();

  // Asks about every changed image, each in turn, before any window closes:
  // Yes saves, No lets the changes go once all were asked; false (nothing
  // closed, the changes kept) on Cancel or a save that did not happen.
  // main_frame_close.cpp
  bool QuerySaveChangedImages();

  // view modes (main_frame_views.cpp)
  void RegisterViewModeCommands();
  // The bars full screen hides: status bar, Control Panel, the five sizing
  // bars, the four toolbars (entries may be null before creation).
  std::vector<QWidget*> ViewModeBars() const;

  // frame commands of the framework
  void TileWindows(bool horizontal);
  void ArrangeIcons();

  CKp9App& m_app;
  std::unique_ptr<kp::ui::CommandRouter> m_router;
  QMdiArea* m_mdi = nullptr;
  CKpStatusBar* m_status = nullptr;
  std::map<int, CKpToolBar*> m_toolbars;
  CKpToolBar* m_imageToolBar = nullptr;
  std::map<int, QDockWidget*> m_docks;
  CMeasureInfoBar* m_resultBar = nullptr;
  CStatisticBar* m_statisticBar = nullptr;
  std::unique_ptr<QMenu> m_menuRoot;    // the loaded menu whose popups are in the menu bar
  std::vector<QAction*> m_menuActions;  // command items of the menu bar
  int m_menuId = 0;
  QPointer<QMdiSubWindow> m_tabWindow;
  // Floating bars the stored layout showed before the frame was shown.
  std::vector<QPointer<QWidget>> m_floatingBars;
  void ShowFloatingBars();
  // The image window the frame treats as active. The MDI area has none
  // while the frame itself is hidden or inactive (a wizard in front): the
  // menus and commands keep following this one, and it is activated again
  // when the frame is shown or activated.
  QPointer<QMdiSubWindow> m_currentChild;
  std::function<void(const QString&)> m_helpNavigator;
  ICameraPanels* m_cameraPanels = nullptr;
  ITaskPane* m_taskPane = nullptr;
  CTaskPane* m_controlPanel = nullptr;
  CDBWorkBar* m_databaseBar = nullptr;
  std::unique_ptr<ITaskPane> m_controlPanelGroups;
  std::unique_ptr<acquire::CCameraPanels> m_cameraPanelSet;
  std::unique_ptr<ICameraPanels> m_cameraPanelAdapter;
  std::vector<TranslatedDialog> m_translated;
  QTimer* m_idle = nullptr;
  QTimer* m_cameraPoll = nullptr;
  long m_lastCameraCount = -1;
  // full screen: what was shown before it, in ViewModeBars order
  bool m_fullScreen = false;
  bool m_wasMaximised = true;
  bool m_savedTabs = false;
  std::vector<bool> m_savedBars;
  bool m_barCaptionText = true;  // the sizing bars show their caption text
};

}  // namespace kp
