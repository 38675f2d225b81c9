/*
 * Builds the main window and keeps its menus, toolbars, docks and image windows in step with the
 * application. Commands from menus, shortcuts and toolbars go through one router, which offers
 * them to the active view, its document, its frame, this window and the application; a timer asks
 * the same router for the enabled and checked states. Worker results arrive as messages with
 * handlers registered in RegisterHandlers. LoadFrame must succeed before most other methods are
 * used, since it creates the widgets they reach, and it restores the saved layout last. Closing
 * runs the other way: images first, then the layout is saved.
 */
#include "workspace/app/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QShowEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QDockWidget>
#include <QToolBar>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLinearGradient>
#include <QMdiArea>
#include <QShortcut>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QStatusTipEvent>
#include <QStyleFactory>
#include <QTabBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

#include "acquire/panels/camera_panels.h"
#include "image/image_history.h"
#include "platform/system/profile.h"
#include "platform/ui/message_box.h"
#include "resources/analysis/ids.h"
#include "resources/analysis/toolbars.h"
#include "workspace/app/app.h"
#include "workspace/doc/child_frame.h"
#include "workspace/model/data_paths.h"
#include "workspace/doc/doc_template.h"
#include "workspace/controls/localisation.h"
#include "workspace/model/settings.h"
#include "workspace/controls/sliders.h"
#include "platform/ui/desktop_open.h"
#include "workspace/app/status_bar.h"
#include "workspace/bars/database/db_work_bar.h"
#include "workspace/bars/result/measure_info_bar.h"
#include "workspace/bars/statistics/statistic_bar.h"
#include "workspace/controls/toolbars.h"
#include "workspace/controls/zoom_box.h"

namespace kp {

namespace res = kp::analysis::res;
using kp::ui::LPARAM;
using kp::ui::LRESULT;
using kp::ui::WPARAM;

namespace {

// Zero means that the real screen is asked; a positive value takes its place.
int g_depthOverride = 0;

constexpr char kSettingsSection[] = "Settings";
constexpr char kBarState[] = "BarState";
// The height in pixels asked for the bottom row of docks; half of it, 75, is the least size of an
// empty dock's placeholder.
constexpr int kBarSize = 150;
constexpr int kLogoWidth = 22;
constexpr int kCameraPollMs = 2000;

QString LoadText(unsigned id) {
  QString text;
  LangLoadString(id, text);
  return text;
}

// Zero stands for "no command": actions without data, or with data that is not a number, give 0,
// and the callers skip them or refuse to run them.
int CommandIdOf(const QAction* action) {
  bool ok = false;
  const int id = action->data().toInt(&ok);
  return ok ? id : 0;
}

// The popups of a menu and of its popups.
void ForEachPopup(QMenu* menu, const std::function<void(QMenu*)>& fn) {
  fn(menu);
  for (QAction* a : menu->actions()) {
    if (a->menu()) ForEachPopup(a->menu(), fn);
  }
}

// Looks at the menu's own items only, not into its popups, so the caller knows that this very
// popup holds the item.
bool HoldsCommand(const QMenu* menu, int id) {
  for (const QAction* a : menu->actions()) {
    if (!a->menu() && CommandIdOf(a) == id) return true;
  }
  return false;
}

// Check mark and text are touched only when the update handler set them; otherwise the action
// keeps what it had, such as the text from the menu resource.
void ApplyUi(QAction* action, const kp::ui::CCmdUI& ui) {
  action->setEnabled(ui.m_enabled);
  if (ui.m_checkSet) {
    action->setCheckable(true);
    action->setChecked(ui.m_check != 0);
  }
  if (ui.m_textSet) action->setText(ui.m_text);
}

// The docking bars: id, object name (kept in the saved layout), caption.
struct SizingBar {
  int id;
  const char* objectName;
  unsigned captionId;
};
constexpr SizingBar kSizingBars[] = {
    {CMainFrame::kHelpDesk, "HelpDesk", res::IDS_HELP_DESK},
    {CMainFrame::kDatabase, "Database", res::IDS_DATABASE},
    {CMainFrame::kMeasurementResult, "MeasurementResult", res::IDS_MEASUREMENT},
    {CMainFrame::kPhotometry, "Photometry", res::IDS_PHOTOMETRY},
    {CMainFrame::kHistogram, "Histogram", res::IDS_HISTOGRAM},
};

// The id is the toolbar's resource and also its key in m_toolbars.
struct BarInfo {
  int id;
  const char* objectName;
  unsigned captionId;
};
constexpr BarInfo kToolBars[] = {
    {res::IDR_TOOLBAR_STANDARD, "Standard", res::IDS_TOOLBAR_STANDARD},
    {res::IDR_TOOLBAR_PROCESSING, "ImageProcessing", res::IDS_TOOLBAR_PROCESSING},
    {res::IDR_TOOLBAR_MEASUREMENT, "ImageMeasurement", res::IDS_TOOLBAR_MEASUREMENT},
    {res::IDR_TOOLBAR_ANNOTATION, "ImageAnnotation", res::IDS_TOOLBAR_ANNOTATION},
};

}  // namespace

// ---- construction ----

CMainFrame::CMainFrame(CKp9App& app) : m_app(app), m_router(std::make_unique<kp::ui::CommandRouter>(this)) {
  setObjectName(QStringLiteral("MainFrame"));
  // The chain is a function, not a fixed list, because the active window changes. The innermost
  // target comes first, so a view can handle a command before the frame or the application sees
  // it. A child frame without a view puts null entries in the chain.
  m_router->SetChain([this] {
    kp::ui::CommandRouter::Chain chain;
    if (CChildFrame* frame = ActiveChildFrame()) {
      CView* view = frame->GetActiveView();
      chain.push_back(view);
      chain.push_back(view ? view->GetDocument() : nullptr);
      chain.push_back(frame);
    }
    chain.push_back(this);
    chain.push_back(&m_app);
    return chain;
  });

  OnCommand(res::ID_WINDOW_CASCADE, [this] { m_mdi->cascadeSubWindows(); });
  OnCommand(res::ID_WINDOW_TILE_HORZ, [this] { TileWindows(true); });
  OnCommand(res::ID_WINDOW_TILE_VERT, [this] { TileWindows(false); });
  OnCommand(res::ID_WINDOW_ARRANGE, [this] { ArrangeIcons(); });
  // The range includes both ends, hence the minus one: ID_LANGUAGE_MAX is the number of IDs, not
  // the last of them.
  OnCommandRange(res::ID_LANGUAGE_FIRST, res::ID_LANGUAGE_FIRST + res::ID_LANGUAGE_MAX - 1,
                 [this](int id) { OnLanguageCommand(id); });
  RegisterViewModeCommands();
}

CMainFrame::~CMainFrame() {
  // The timers stop first, so that no tick asks for command states while the windows are being
  // taken down.
  if (m_idle) m_idle->stop();
  if (m_cameraPoll) m_cameraPoll->stop();
  // Views go before the frame's members they may reach.
  if (m_mdi) {
    // The list is a copy, so deleting the windows does not disturb the loop.
    for (QMdiSubWindow* w : m_mdi->subWindowList()) delete w;
  }
}

// Gives 0 when there is no screen, which LoadFrame refuses like any other depth that does not fit.
int CMainFrame::ScreenColourDepth() {
  if (g_depthOverride > 0) return g_depthOverride;
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->depth() : 0;
}

void CMainFrame::SetScreenColourDepthForTest(int bitsPerPixel) { g_depthOverride = bitsPerPixel; }

// Creates the frame's parts in the order they depend on each other, and returns false as soon as
// one fails. Toolbars come before the handlers that update them, and the docks before the code
// that fills, hides or restores them.
bool CMainFrame::LoadFrame() {
  const int depth = ScreenColourDepth();
  // Checked before any widget is made: 16 bits, for example, ends here with a message and nothing
  // to undo.
  if (depth != 24 && depth != 32) {
    kp::ui::MessageBox(nullptr, LoadText(res::IDS_COLOR_DEPTH), LoadText(res::IDS_APP_TITLE), kp::ui::MB_OK);
    return false;
  }
  setWindowTitle(LoadText(res::IDS_APP_TITLE));
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);

  m_mdi = new QMdiArea(this);
  m_mdi->setObjectName(QStringLiteral("MdiArea"));
  m_mdi->setDocumentMode(true);
  m_mdi->setTabsClosable(true);
  m_mdi->setTabsMovable(true);
  setCentralWidget(m_mdi);
  connect(m_mdi, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) { OnSubWindowActivated(w); });
  // The filter catches the right click on the empty area between the windows, which opens the bars
  // menu in eventFilter.
  m_mdi->viewport()->installEventFilter(this);
  // Ctrl+F4 closes the active image window, as its close box does, wherever
  // the focus is (the windows' own menus leave the key to this one).
  auto* closeChild = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4), this);
  connect(closeChild, &QShortcut::activated, m_mdi, &QMdiArea::closeActiveSubWindow);

  CreateMenuBar();
  if (!CreateToolBars()) return false;
  CreateStatusBar();
  if (!CreateDockingBars()) return false;
  DockBars();
  if (!CreateTaskPane()) return false;
  CreateDatabaseBar();

  // A language chosen through the localisation code takes the same path as one chosen by command.
  LangSetCommandHandler([this](int id) { OnLanguageCommand(id); });

  // Needs the status bar, toolbars, docks and task pane to exist. It comes before LoadBarState, so
  // a saved layout, when there is one, has the last word on which bars show.
  if (kp::LoadFirstInstance() != 0) ApplySimpleMode();

  RegisterHandlers();
  RegisterFieldGroupCommands();
  RegisterDatabaseCommands();

  m_idle = new QTimer(this);
  m_idle->setObjectName(QStringLiteral("CommandStateTimer"));
  // Closed menus are refreshed as well, because Qt ignores the shortcut of a disabled action:
  // without this, a key would follow the state from when its menu was last open.
  connect(m_idle, &QTimer::timeout, this, [this] {
    m_router->UpdateAll();
    UpdateAllMenuItems();
  });
  // Four refreshes a second; the update handlers run each time, so they should stay cheap.
  m_idle->start(250);
  m_router->UpdateAll();

  m_cameraPoll = new QTimer(this);
  connect(m_cameraPoll, &QTimer::timeout, this, [this] { PollCameras(); });
  m_cameraPoll->start(kCameraPollMs);

  // Comes last because restoreState finds toolbars and docks by their object names, and those that
  // do not exist yet cannot be placed.
  LoadBarState();
  return true;
}

void CMainFrame::CreateMenuBar() {
  menuBar()->setObjectName(QStringLiteral("MenuBar"));
  menuBar()->setWindowTitle(LoadText(res::IDS_MENU_BAR));
  LoadMenuBar(res::IDR_MAINFRAME);
}

// Makes the four main toolbars and the image toolbar. LoadToolBar is given the router, through
// which the actions can be found by ID afterwards.
bool CMainFrame::CreateToolBars() {
  for (const BarInfo& info : kToolBars) {
    CKpToolBar* bar = nullptr;
    switch (info.id) {
      case res::IDR_TOOLBAR_STANDARD:
        bar = new CMainToolBar(this);
        break;
      case res::IDR_TOOLBAR_PROCESSING:
        bar = new CProcToolBar(this);
        break;
      case res::IDR_TOOLBAR_MEASUREMENT:
        bar = new CMeasToolBar(this);
        break;
      case res::IDR_TOOLBAR_ANNOTATION:
        bar = new CPlayToolBar(this);
        break;
      default:
        bar = new CKpToolBar(this);
        break;
    }
    bar->setObjectName(QString::fromLatin1(info.objectName));
    if (!bar->LoadToolBar(info.id, *m_router)) return false;
    bar->setWindowTitle(LoadText(info.captionId));
    m_toolbars[info.id] = bar;
  }

  // The Standard toolbar's zoom slider and zoom box.
  CKpToolBar* standard = m_toolbars[res::IDR_TOOLBAR_STANDARD];
  // The toolbar was loaded with a plain action for this ID. The slider is inserted before that
  // action and the action removed afterwards, so the slider takes exactly its place.
  if (QAction* placeholder = m_router->FindAction(res::ID_ZOOM_SLIDER)) {
    auto* slider = new CBCGSliderButton(res::ID_ZOOM_SLIDER, -1, 0, 0, standard);
    // The command ID is stored as data, as on the other actions, so that CommandIdOf can read it.
    slider->setData(res::ID_ZOOM_SLIDER);
    standard->insertAction(placeholder, slider);
    standard->removeAction(placeholder);
    // The same limits, in percent, to which SetZoomSlider clamps.
    slider->SetRange(1, 400);
  }
  if (QAction* placeholder = m_router->FindAction(res::ID_ZOOM_COMBO)) {
    auto* combo =
        new CFindComboButton(res::ID_ZOOM_COMBO, res::CommandIcon(res::ID_ZOOM_COMBO), CBS_DROPDOWN, 70, standard);
    combo->setData(res::ID_ZOOM_COMBO);
    standard->insertAction(placeholder, combo);
    standard->removeAction(placeholder);
  }

  // Kept outside m_toolbars, so loops over that map pass it by and ToolBar has a case of its own
  // for it. It starts hidden.
  m_imageToolBar = new CKpToolBar(this);
  m_imageToolBar->setObjectName(QStringLiteral("ImageToolBar"));
  if (!m_imageToolBar->LoadToolBar(res::IDR_TOOLBAR_IMAGE, *m_router)) return false;
  m_imageToolBar->hide();
  return true;
}

void CMainFrame::CreateStatusBar() {
  m_status = new CKpStatusBar(this);
  m_status->setObjectName(QStringLiteral("StatusBar"));
  setStatusBar(m_status);
}

bool CMainFrame::CreateDockingBars() {
  // Each dock starts with an empty placeholder, so that it has a size before its real content
  // arrives; SetDockContent later swaps the placeholder out and deletes it.
  auto make = [this](int id, const char* objectName, unsigned captionId) {
    auto* dock = new QDockWidget(LoadText(captionId), this);
    dock->setObjectName(QString::fromLatin1(objectName));
    dock->setAllowedAreas(Qt::AllDockWidgetAreas);
    auto* placeholder = new QWidget(dock);
    placeholder->setMinimumSize(kBarSize / 2, kBarSize / 2);
    dock->setWidget(placeholder);
    m_docks[id] = dock;
    return dock;
  };
  for (const SizingBar& bar : kSizingBars) make(bar.id, bar.objectName, bar.captionId);
  make(kControlPanel, "ControlPanel", res::IDS_CONTROL_PANEL);
  // The bar is handed a function rather than the options themselves, so it can ask for the current
  // settings after the user has changed them.
  m_resultBar = new CMeasureInfoBar([this] { return m_app.Settings().measure_options; });
  SetDockContent(kMeasurementResult, m_resultBar);
  m_statisticBar = new CStatisticBar([this] { return m_app.Settings().measure_options.number_of_decimal_places; });
  SetDockContent(kPhotometry, m_statisticBar);
  return true;
}

void CMainFrame::DockBars() {
  addToolBar(Qt::TopToolBarArea, m_toolbars[res::IDR_TOOLBAR_STANDARD]);
  // The break leaves the Standard toolbar alone in the first row; Measurement and Processing share
  // the second.
  addToolBarBreak(Qt::TopToolBarArea);
  addToolBar(Qt::TopToolBarArea, m_toolbars[res::IDR_TOOLBAR_MEASUREMENT]);
  addToolBar(Qt::TopToolBarArea, m_toolbars[res::IDR_TOOLBAR_PROCESSING]);
  addToolBar(Qt::RightToolBarArea, m_toolbars[res::IDR_TOOLBAR_ANNOTATION]);

  // One row along the bottom, from the left: Photometry, Histogram,
  // Measurement Result, Database, Help Desk.
  const int order[] = {kPhotometry, kHistogram, kMeasurementResult, kDatabase, kHelpDesk};
  QList<QDockWidget*> row;
  for (int id : order) {
    addDockWidget(Qt::BottomDockWidgetArea, m_docks[id], Qt::Horizontal);
    row << m_docks[id];
  }
  // The list repeats 150 once per dock, one height for each member of the row.
  resizeDocks(row, QList<int>(row.size(), kBarSize), Qt::Vertical);
  addDockWidget(Qt::LeftDockWidgetArea, m_docks[kControlPanel]);
  resizeDocks({m_docks[kControlPanel]}, {220}, Qt::Horizontal);
}

void CMainFrame::RegisterHandlers() {
  using kp::ui::OnMessage;
  // Both open messages carry the same parameters and share a handler, which takes over the image
  // passed in the first one.
  OnMessage(this, WM_OPEN_IMAGE, [this](WPARAM w, LPARAM l) { return OnOpenImage(w, l); });
  OnMessage(this, WM_OPEN_IMAGE_ALT, [this](WPARAM w, LPARAM l) { return OnOpenImage(w, l); });
  OnMessage(this, WM_OPEN_FIELD, [this](WPARAM w, LPARAM l) { return OnOpenField(w, l); });
  OnMessage(this, WM_MULTISPECTRAL_ENDED, [this](WPARAM w, LPARAM l) { return OnMultispectralEnded(w, l); });
  OnMessage(this, WM_CAMERA_STATUS, [this](WPARAM w, LPARAM l) { return OnCameraStatus(w, l); });
  OnMessage(this, WM_STILL_GRABBED, [this](WPARAM w, LPARAM l) { return OnStillGrabbed(w, l); });
  OnMessage(this, WM_FRAME_RATE, [this](WPARAM w, LPARAM l) { return OnFrameRate(w, l); });
  OnMessage(this, WM_RETRANSLATE, [this](WPARAM, LPARAM) { return OnRetranslate(); });
  OnMessage(this, WM_DEVICECHANGE, [this](WPARAM, LPARAM) { return OnDeviceChange(); });
  // Commands sent by the toolbar's slider and zoom box.
  OnMessage(this, WM_COMMAND, [this](WPARAM w, LPARAM) -> LRESULT {
    // The low 16 bits hold the command ID and the high ones are dropped: 0x00018003 gives 0x8003.
    const int id = static_cast<int>(w & 0xFFFF);
    // These controls send their command directly, so the state is asked here, as the menu items do
    // before they run. A disabled command answers 0.
    if (!m_router->Query(id).m_enabled) return 0;
    return m_router->Execute(id) ? 1 : 0;
  });
}

// ---- bars ----

namespace {
// Set by tests; the desktop's opener otherwise.
std::function<bool(const QString&)>& SpreadsheetOpener() {
  // A static inside the function is created on first use, so it does not depend on the order in
  // which globals are set up. It starts empty, which selects the desktop's opener.
  static std::function<bool(const QString&)> opener;
  return opener;
}
}  // namespace

void CMainFrame::SetSpreadsheetOpener(std::function<bool(const QString& path)> opener) {
  SpreadsheetOpener() = std::move(opener);
}

void CMainFrame::ShowResults(const CMeasureRecordList& records) {
  if (m_resultBar) m_resultBar->ShowResults(records);
}

void CMainFrame::AppendLastResult(const CMeasureRecordList& records) {
  if (m_resultBar) m_resultBar->AppendLastRecord(records);
}

void CMainFrame::ClearResults() {
  if (m_resultBar) m_resultBar->Clear();
}

// True means that the file was written, whether or not a program could open it. An empty path from
// the result bar is the sign of failure.
bool CMainFrame::ExportResults() {
  if (!m_resultBar) return false;
  const QString path = m_resultBar->WriteSpreadsheet();
  if (path.isEmpty()) {
    kp::ui::MessageBox(this, QStringLiteral("The results could not be written to a spreadsheet file."), QString(),
                       kp::ui::MB_OK | kp::ui::MB_ICONERROR);
    return false;
  }
  // The user always learns where the file is: in the status bar (held there
  // while the live frame rate comes in), and in a message when no program
  // could open it, which the desktop's opener tells only once it has ended.
  const QString native = QDir::toNativeSeparators(path);
  if (m_status) m_status->ShowNotice(QStringLiteral("The results were exported to %1").arg(native));
  // Holds the path by value, because the desktop's opener may call it after this function has
  // returned.
  auto noProgram = [this, native] {
    kp::ui::MessageBox(this,
                       QStringLiteral("The results were exported to\n%1\n\nNo program could be started to open "
                                      "the file; open it with a spreadsheet program.")
                           .arg(native),
                       QString(), kp::ui::MB_OK | kp::ui::MB_ICONINFORMATION);
  };
  // The replaced opener answers at once, so its result is tested here; the desktop's opener
  // reports through a callback, where a status other than 0 means that nothing opened the file.
  if (SpreadsheetOpener()) {
    if (!SpreadsheetOpener()(path)) noProgram();
  } else {
    kp::ui::OpenOnDesktop(QUrl::fromLocalFile(path), this, [noProgram](int status) {
      if (status != 0) noProgram();
    });
  }
  return true;
}

void CMainFrame::ShowStatistics(const MaskStatistics& statistics) {
  if (m_statisticBar) m_statisticBar->ShowStatistics(statistics);
}

// The index travels as the message's first parameter to the handler on the histogram dock, which
// passes it to the curve.
void CMainFrame::HistogramReady(int index) {
  if (QDockWidget* bar = Dock(kHistogram)) kp::ui::PostMessage(bar, WM_HISTOGRAM_READY, index, 0);
}

void CMainFrame::ClearStatistics() {
  if (m_statisticBar) m_statisticBar->ClearStatistics();
}

// Null for an ID without a toolbar, so callers can test the result.
CKpToolBar* CMainFrame::ToolBar(int resourceId) const {
  if (resourceId == res::IDR_TOOLBAR_IMAGE) return m_imageToolBar;
  auto it = m_toolbars.find(resourceId);
  return it == m_toolbars.end() ? nullptr : it->second;
}

CMainToolBar* CMainFrame::GetStandardToolBar() const {
  return static_cast<CMainToolBar*>(ToolBar(res::IDR_TOOLBAR_STANDARD));
}

QDockWidget* CMainFrame::Dock(int barId) const {
  auto it = m_docks.find(barId);
  return it == m_docks.end() ? nullptr : it->second;
}

// An unknown dock leaves the content untouched, and it still belongs to the caller. Otherwise the
// dock takes it over.
void CMainFrame::SetDockContent(int barId, QWidget* content) {
  QDockWidget* dock = Dock(barId);
  if (!dock) return;
  // Fetched before the swap, since the dock forgets its former widget without deleting it.
  QWidget* old = dock->widget();
  dock->setWidget(content);
  delete old;
}

void CMainFrame::AddChildFrame(CChildFrame* frame) {
  // Set before the window is activated, so that the frame has a current window even while it is
  // hidden and the MDI area reports none as active.
  m_currentChild = frame;
  // A hidden MDI area neither tabs nor activates a window added to it: the
  // frame's show adds it.
  if (!isVisible()) {
    // The mark asks showEvent to finish the work below: add the window, show it and activate it.
    frame->setProperty("kp_add_on_show", true);
    return;
  }
  m_mdi->addSubWindow(frame);
  frame->show();
  m_mdi->setActiveSubWindow(frame);
}

void CMainFrame::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Once the frame's own window is mapped.
  if (!m_floatingBars.empty()) QMetaObject::invokeMethod(this, [this] { ShowFloatingBars(); }, Qt::QueuedConnection);
  if (QMdiSubWindow* pending = m_currentChild; pending && pending->property("kp_add_on_show").toBool()) {
    // An invalid value removes the mark, so a later show of the frame, after being hidden for
    // example, does not add the window a second time.
    pending->setProperty("kp_add_on_show", QVariant());
    m_mdi->addSubWindow(pending);
    pending->show();
    m_mdi->setActiveSubWindow(pending);
  }
  ActivateCurrentChild();
}

// Steps in only when no window is active, so it cannot take the place of one the user has chosen.
void CMainFrame::ActivateCurrentChild() {
  QMdiSubWindow* current = m_currentChild;
  if (current && !current->isHidden() && !m_mdi->activeSubWindow()) m_mdi->setActiveSubWindow(current);
}

CChildFrame* CMainFrame::ActiveChildFrame() const { return dynamic_cast<CChildFrame*>(CurrentChild()); }

// The MDI area's answer comes first and the remembered window is only a fallback. The search in
// the window list rejects a remembered window that has not been added yet or has been taken out.
QMdiSubWindow* CMainFrame::CurrentChild() const {
  if (!m_mdi) return nullptr;
  if (QMdiSubWindow* active = m_mdi->activeSubWindow()) return active;
  // None is active while the frame is inactive, or until it activates one
  // again: the frame's own stays current while it is shown.
  if (!m_currentChild || m_currentChild->isHidden() || !m_mdi->subWindowList().contains(m_currentChild)) return nullptr;
  return m_currentChild;
}

// Positions count from 0, so the fourth menu is 3; one out of range gives null.
QMenu* CMainFrame::TopMenu(int position) const {
  const QList<QAction*> top = menuBar()->actions();
  if (position < 0 || position >= top.size()) return nullptr;
  return top[position]->menu();
}

void CMainFrame::ApplyMdiTabs() {
  const MdiTabSettings& tabs = m_app.TabSettings();
  // The view mode is set first because the tab bar searched for below is made by the tabbed view.
  // Location 1 puts the tabs on top, any other value at the bottom.
  m_mdi->setViewMode(tabs.tabs ? QMdiArea::TabbedView : QMdiArea::SubWindowView);
  if (!tabs.tabs) return;
  m_mdi->setTabPosition(tabs.location == 1 ? QTabWidget::North : QTabWidget::South);
  if (QTabBar* bar = m_mdi->findChild<QTabBar*>()) {
    bar->setIconSize(tabs.icons ? QSize(16, 16) : QSize(0, 0));
    // The filter gives the tabs their context menu. Calling this again adds no second filter, as
    // Qt keeps one entry per filter object.
    bar->installEventFilter(this);
  }
}

// Strips the window down to the control panel: tabs off, status bar, toolbars and the other docks
// hidden.
void CMainFrame::ApplySimpleMode() {
  m_app.TabSettings().tabs = false;
  ApplyMdiTabs();
  m_status->hide();
  for (const SizingBar& bar : kSizingBars) m_docks[bar.id]->hide();
  for (auto& [id, bar] : m_toolbars) bar->hide();
  m_docks[kControlPanel]->show();
  if (m_taskPane) {
    // Groups 1 and 2 stay open and 3 to 7 are collapsed.
    for (int group = 1; group <= 7; ++group) m_taskPane->SetGroupCollapsed(group, group > 2);
  }
}

void CMainFrame::LoadBarState() {
  m_app.LoadCustomState();
  // With no saved state, the arrangement made by DockBars stays.
  if (auto state = kp::sys::AppProfile().GetProfileBinary(kSettingsSection, kBarState)) {
    restoreState(QByteArray(reinterpret_cast<const char*>(state->data()), static_cast<qsizetype>(state->size())));
  }
  // With the frame already on the desktop, floating bars have nothing to wait for.
  if (isVisible()) return;
  // A floating bar shown before its frame is mapped below the frame and
  // never drawn on the desktop: it is shown again once the frame is there.
  m_floatingBars.clear();
  for (QWidget* bar : findChildren<QWidget*>()) {
    const bool dock = qobject_cast<QDockWidget*>(bar) != nullptr, toolbar = qobject_cast<QToolBar*>(bar) != nullptr;
    if ((dock || toolbar) && bar->isWindow() && !bar->isHidden()) {
      // Held through guarded pointers, so that a bar deleted before the frame is shown turns null
      // instead of dangling.
      m_floatingBars.emplace_back(bar);
      bar->hide();
    }
  }
}

void CMainFrame::ShowFloatingBars() {
  for (const QPointer<QWidget>& bar : m_floatingBars) {
    // A bar that has been deleted or docked in the meantime needs no showing here.
    if (!bar || !bar->isWindow()) continue;
    bar->show();
    bar->raise();
  }
  m_floatingBars.clear();
}

// Counterpart of LoadBarState: section and key must be the same in both, and so must the bars'
// object names between two runs.
void CMainFrame::SaveBarState() {
  const QByteArray state = saveState();
  kp::sys::AppProfile().WriteProfileBinary(kSettingsSection, kBarState, state.constData(),
                                           static_cast<size_t>(state.size()));
  m_app.SaveCustomState();
}

// ---- menus ----

void CMainFrame::LoadMenuBar(int menuId) {
  std::unique_ptr<QMenu> root(LangLoadMenu(static_cast<unsigned>(menuId)));
  // When the menu cannot be loaded, the function leaves before anything is cleared, and the old
  // menu bar goes on working.
  if (!root) return;
  menuBar()->clear();
  // The list points into the old menus, so it is emptied with them; otherwise the state timer
  // would reach actions that are about to be deleted.
  m_menuActions.clear();
  // The old menus may be the ones whose command is running: delete them later.
  if (m_menuRoot) m_menuRoot.release()->deleteLater();
  // The popups still belong to this root, as the menu bar only shows them. It must therefore live
  // as long as they are on show.
  m_menuRoot = std::move(root);
  m_menuId = menuId;

  int position = 0;
  for (QAction* top : m_menuRoot->actions()) {
    QMenu* popup = top->menu();
    if (!popup) continue;
    menuBar()->addMenu(popup);
    // The first popup gets the logo strip.
    ConnectMenu(popup, position == 0);
    ++position;
  }
  if (QMenu* view = TopMenu(3)) LangAddMenu(view, true);
  SetPrompts();
}

// Prepares a popup and those below it: icons, shortcuts, command connections and the refresh just
// before opening. The items join m_menuActions, which the state timer walks.
void CMainFrame::ConnectMenu(QMenu* menu, bool logo) {
  ForEachPopup(menu, [this](QMenu* popup) {
    for (QAction* a : popup->actions()) {
      if (a->menu() || a->isSeparator()) continue;
      const int id = CommandIdOf(a);
      if (id == 0) continue;
      m_menuActions.push_back(a);
      a->setIcon(res::CommandIcon(id));
      const QString text = a->text();
      const qsizetype tab = text.indexOf(QLatin1Char('\t'));
      // The text after the tab names the key: in "&Open\tCtrl+O" the tab is at 5, and what follows
      // from 6 is "Ctrl+O".
      if (tab >= 0) a->setShortcut(QKeySequence(text.mid(tab + 1)));
      connect(a, &QAction::triggered, this, [this, id] {
        // Asked again at the moment of the click, since the state shown can be as old as the last
        // timer tick.
        if (m_router->Query(id).m_enabled) m_router->Execute(id);
      });
    }
    connect(popup, &QMenu::aboutToShow, this, [this, popup] {
      // Items are filled in before the states are set, so that new ones open with the right
      // enabled and checked look.
      if (HoldsCommand(popup, res::ID_BARS_PLACEHOLDER)) FillBarsPopup(popup);
      FillRecentFiles(popup);
      UpdateMenuItems(popup);
    });
  });
  if (logo) {
    // The left margin keeps the items clear of the strip that eventFilter paints there.
    menu->setContentsMargins(kLogoWidth, 0, 0, 0);
    menu->installEventFilter(this);
    menu->setProperty("kp_logo", true);
  }
}

void CMainFrame::UpdateMenuItems(QMenu* menu) {
  for (QAction* a : menu->actions()) {
    if (a->menu() || a->isSeparator()) continue;
    // Items that ConnectMenu or the fill methods did not register are left as they are.
    if (std::find(m_menuActions.begin(), m_menuActions.end(), a) == m_menuActions.end()) continue;
    ApplyUi(a, m_router->Query(CommandIdOf(a)));
  }
}

void CMainFrame::UpdateAllMenuItems() {
  for (QAction* a : m_menuActions) ApplyUi(a, m_router->Query(CommandIdOf(a)));
}

// Replaces the popup's whole content with the first popup of the bars menu. When that menu cannot
// be loaded or has no popup, the old items stay.
void CMainFrame::FillBarsPopup(QMenu* popup) {
  std::unique_ptr<QMenu> bars(LangLoadMenu(res::IDR_BARS_MENU));
  if (!bars || bars->actions().isEmpty() || !bars->actions().first()->menu()) return;
  for (QAction* a : popup->actions()) {
    // The old actions leave the list before clear() deletes them, or the list would keep dead
    // pointers.
    m_menuActions.erase(std::remove(m_menuActions.begin(), m_menuActions.end(), a), m_menuActions.end());
  }
  popup->clear();
  QMenu* first = bars->actions().first()->menu();
  // Move the items over; the popups among them change parent with them.
  for (QAction* a : first->actions()) {
    // The loaded menu is destroyed when this function ends. Items are detached from it and given
    // the new popup as parent, so that they survive it.
    first->removeAction(a);
    a->setParent(popup);
    if (a->menu()) a->menu()->setParent(popup, a->menu()->windowFlags());
    popup->addAction(a);
  }
  ForEachPopup(popup, [this](QMenu* p) {
    for (QAction* a : p->actions()) {
      const int id = CommandIdOf(a);
      if (a->menu() || a->isSeparator() || id == 0) continue;
      m_menuActions.push_back(a);
      QString prompt;
      LangGetMessageString(static_cast<unsigned>(id), prompt);
      a->setStatusTip(prompt);
      connect(a, &QAction::triggered, this, [this, id] {
        if (m_router->Query(id).m_enabled) m_router->Execute(id);
      });
    }
    connect(p, &QMenu::aboutToShow, this, [this, p] { UpdateMenuItems(p); });
  });
}

// Matches the items to the list of recent files: existing items are reused from the front, and
// missing ones are made.
void CMainFrame::FillRecentFiles(QMenu* popup) {
  // The recent-file items stand where the "Recent File" placeholder was.
  QList<QAction*> items;
  for (QAction* a : popup->actions()) {
    const int id = CommandIdOf(a);
    if (!a->menu() && id >= res::ID_FILE_MRU_FILE1 && id < res::ID_FILE_MRU_FILE1 + 4) items << a;
  }
  if (items.isEmpty()) return;
  const QStringList& files = m_app.RecentFiles();
  QAction* before = items.first();
  if (files.isEmpty()) {
    // With no files the first item stays as a marker, so the next call still finds where the list
    // belongs.
    before->setText(QStringLiteral("Recent File"));
    for (qsizetype i = 1; i < items.size(); ++i) {
      // Taken from the list before deletion, because the timer walks m_menuActions without testing
      // its pointers.
      m_menuActions.erase(std::remove(m_menuActions.begin(), m_menuActions.end(), items[i]), m_menuActions.end());
      popup->removeAction(items[i]);
      items[i]->deleteLater();
    }
    return;
  }
  for (qsizetype i = 0; i < files.size(); ++i) {
    // With one item and three files, the first file reuses the item and the other two get new
    // ones, with the IDs that follow the first.
    QAction* a = i < items.size() ? items[i] : nullptr;
    if (!a) {
      a = new QAction(popup);
      const int id = res::ID_FILE_MRU_FILE1 + static_cast<int>(i);
      a->setData(id);
      QAction* after = items.last();
      const QList<QAction*> all = popup->actions();
      const qsizetype at = all.indexOf(after);
      // Each new item goes right behind the last one, or to the end of the menu when nothing
      // follows. It then becomes the last itself, which keeps the order of the files.
      popup->insertAction(at + 1 < all.size() ? all[at + 1] : nullptr, a);
      items << a;
      m_menuActions.push_back(a);
      connect(a, &QAction::triggered, this, [this, id] {
        if (m_router->Query(id).m_enabled) m_router->Execute(id);
      });
    }
    // The number becomes the access key: the first file reads "&1" and its path.
    a->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(files[i])));
  }
}

// Also called with null, both when the last window has gone and when the frame loses the focus;
// CurrentChild tells the two apart.
void CMainFrame::OnSubWindowActivated(QMdiSubWindow* window) {
  if (window) m_currentChild = window;
  // The frame lost the focus (or is not shown yet): its window stays current.
  if (!window) window = CurrentChild();
  const int wanted = window ? res::IDR_KP9TYPE : res::IDR_MAINFRAME;
  // The menus are rebuilt only on a change between having a window and having none, not on each
  // switch between two images.
  if (wanted != m_menuId) LoadMenuBar(wanted);
  // The caption follows the active window's title, also when a save renames it.
  if (window) connect(window, &QWidget::windowTitleChanged, this, &CMainFrame::UpdateFrameTitle, Qt::UniqueConnection);
  UpdateFrameTitle();
  // With the last window gone, nothing of its picture stays on show.
  if (!window) ClearPictureReadouts();
  m_router->UpdateAll();
}

// Starts at pane 1: pane 0 shows the frame rate or the idle message, which do not belong to a
// picture.
void CMainFrame::ClearPictureReadouts() {
  ClearResults();
  ClearStatistics();
  for (int pane = 1; m_status && pane < CKpStatusBar::kPaneCount; ++pane) m_status->SetPaneText(pane, QString());
}

void CMainFrame::UpdateFrameTitle() {
  QString title = LoadText(res::IDS_APP_TITLE);
  const QMdiSubWindow* window = CurrentChild();
  if (window && !window->windowTitle().isEmpty()) title += QStringLiteral(" - [%1]").arg(window->windowTitle());
  setWindowTitle(title);
}

// Qt calls this for a right click on a toolbar or dock, and the caller takes over the menu
// returned. Null shows no menu.
QMenu* CMainFrame::createPopupMenu() {
  std::unique_ptr<QMenu> bars(LangLoadMenu(res::IDR_BARS_MENU));
  if (!bars || bars->actions().isEmpty() || !bars->actions().first()->menu()) return nullptr;
  QMenu* first = bars->actions().first()->menu();
  // Moved to the frame before the loaded menu is destroyed at the end, which would otherwise
  // delete this popup too.
  first->setParent(this, first->windowFlags());
  ForEachPopup(first, [this](QMenu* p) {
    for (QAction* a : p->actions()) {
      const int id = CommandIdOf(a);
      if (a->menu() || a->isSeparator() || id == 0) continue;
      // These items are not in m_menuActions, so the timer does not refresh them; their state is
      // set once, for this one showing.
      ApplyUi(a, m_router->Query(id));
      connect(a, &QAction::triggered, this, [this, id] {
        if (m_router->Query(id).m_enabled) m_router->Execute(id);
      });
    }
  });
  return first;
}

// Shows the first popup of a menu resource and waits for the choice. Its items are not connected
// to commands: the action that exec returns is run here instead, so a command runs once.
void CMainFrame::RunContextMenu(int menuId, const QPoint& globalPos) {
  std::unique_ptr<QMenu> menu(LangLoadMenu(static_cast<unsigned>(menuId)));
  if (!menu || menu->actions().isEmpty() || !menu->actions().first()->menu()) return;
  QMenu* popup = menu->actions().first()->menu();
  ForEachPopup(popup, [this](QMenu* p) {
    for (QAction* a : p->actions()) {
      const int id = CommandIdOf(a);
      if (!a->menu() && !a->isSeparator() && id != 0) ApplyUi(a, m_router->Query(id));
    }
  });
  QAction* chosen = popup->exec(globalPos);
  // Null when the user closed the menu without choosing.
  if (chosen) {
    const int id = CommandIdOf(chosen);
    if (id != 0 && m_router->Query(id).m_enabled) m_router->Execute(id);
  }
}

// Gives menu and toolbar actions their status tip, which Qt sends as the StatusTip event that
// event() shows in the status bar. Items without an ID are passed over.
void CMainFrame::SetPrompts() {
  auto prompt = [](QAction* a) {
    const int id = CommandIdOf(a);
    if (id == 0) return;
    QString text;
    LangGetMessageString(static_cast<unsigned>(id), text);
    a->setStatusTip(text);
  };
  for (QAction* a : m_menuActions) prompt(a);
  for (int id : m_router->Ids()) prompt(m_router->FindAction(id));
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  // The menu logo strip of the first menu.
  if (event->type() == QEvent::Paint && watched->property("kp_logo").toBool()) {
    auto* menu = static_cast<QMenu*>(watched);
    // The filter takes itself off while the menu paints normally, since the event sent here would
    // otherwise come straight back. The strip is then drawn on top, and true keeps the menu from
    // painting again over it.
    menu->removeEventFilter(this);
    QCoreApplication::sendEvent(menu, event);
    menu->installEventFilter(this);
    QPainter p(menu);
    const QRect strip(1, 1, kLogoWidth - 2, menu->height() - 2);
    const QPixmap logo = res::MenuLogoPixmap(std::min(strip.height(), 140));
    // The logo stands at the foot of the strip. In a menu 300 pixels high the strip runs from 1 to
    // 298, so a logo of 140 starts at 298 - 140 + 1 = 159.
    const QRect logoRect(strip.left(), strip.bottom() - logo.height() + 1, strip.width(), logo.height());
    QLinearGradient gradient(strip.topLeft(), QPoint(strip.left(), logoRect.top()));
    gradient.setColorAt(0, Qt::white);
    // The gradient ends in the same blue that fills the logo's area, so no edge shows between
    // them.
    gradient.setColorAt(1, QColor(4, 50, 165));
    p.fillRect(QRect(strip.topLeft(), QPoint(strip.right(), logoRect.top())), gradient);
    p.fillRect(logoRect, QColor(4, 50, 165));
    p.drawPixmap(logoRect.topLeft(), logo);
    return true;
  }
  if (event->type() == QEvent::ContextMenu) {
    auto* e = static_cast<QContextMenuEvent*>(event);
    if (watched == m_mdi->viewport()) {
      RunContextMenu(res::IDR_BARS_MENU, e->globalPos());
      return true;
    }
    if (auto* bar = qobject_cast<QTabBar*>(watched)) {
      const int index = bar->tabAt(e->pos());
      const QList<QMdiSubWindow*> windows = m_mdi->subWindowList();
      // Remembers the clicked tab's window only while the menu below is open, as RunContextMenu
      // returns after the chosen command has run.
      if (index >= 0 && index < windows.size()) m_tabWindow = windows[index];
      RunContextMenu(res::IDR_TAB_MENU, e->globalPos());
      m_tabWindow.clear();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

bool CMainFrame::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) {
    // Qt's own activation work comes first; the check for an active window is put off until the
    // event loop runs again.
    const bool handled = QMainWindow::event(event);
    // The MDI area brings back no window of its own when the frame comes
    // to the front again: the current one is made active.
    QTimer::singleShot(0, this, [this] {
      if (isActiveWindow()) ActivateCurrentChild();
    });
    return handled;
  }
  // An empty prompt brings back the idle message.
  if (event->type() == QEvent::StatusTip && m_status) {
    const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
    m_status->ShowPrompt(tip, LoadText(res::IDS_IDLE_MESSAGE));
    return true;
  }
  return QMainWindow::event(event);
}

// ---- services ----

void CMainFrame::ShowCursorPixel(int x, int y, int width, int height, const uint8_t* bgr) {
  // Outside the picture, or without pixels, the colours stay 0 while the position is still shown.
  int r = 0, g = 0, b = 0;
  if (bgr && x >= 0 && x < width && y >= 0 && y < height) {
    // Rows follow each other without padding, three bytes a pixel in the order blue, green, red.
    // In a picture 10 wide, x = 2 and y = 1 give (2 + 10) * 3 = 36 for blue, 37 for green and 38
    // for red.
    const size_t at = (static_cast<size_t>(x) + static_cast<size_t>(width) * static_cast<size_t>(y)) * 3;
    b = bgr[at];
    g = bgr[at + 1];
    r = bgr[at + 2];
  }
  m_status->SetPaneText(1, QStringLiteral("x:%1").arg(x));
  m_status->SetPaneText(2, QStringLiteral("y:%1").arg(y));
  m_status->SetPaneText(3, QStringLiteral("R=%1").arg(r));
  m_status->SetPaneText(4, QStringLiteral("G=%1").arg(g));
  m_status->SetPaneText(5, QStringLiteral("B=%1").arg(b));
  m_status->SetPaneText(7, QStringLiteral("X=%1").arg(width));
  m_status->SetPaneText(8, QStringLiteral("Y=%1").arg(height));
}

void CMainFrame::ShowZoomText(const QString& text) { m_status->SetPaneText(6, text); }

void CMainFrame::ShowCalibration(double magnification, double width, double height) {
  const CalibrationBlock& cal = m_app.Calibration();
  // Sizes are divided by the microns in one display unit, which must not be 0: a width of 2500 at
  // 1000 microns per unit shows as W=2.50.
  const double unit = cal.microns_per_unit;
  m_status->SetPaneText(9, QString::fromStdString(cal.linear_unit));
  m_status->SetPaneText(10, QString::asprintf("%.2fX", magnification));
  m_status->SetPaneText(11, QString::asprintf("W=%.2f", width / unit));
  m_status->SetPaneText(12, QString::asprintf("H=%.2f", height / unit));
}

void CMainFrame::SetZoomSlider(int percent) {
  // The slider ends at 400, so a zoom of 800 percent puts it at its right end; the zoom itself is
  // not changed here.
  const int value = std::clamp(percent, 1, 400);
  CKpToolBar* standard = ToolBar(res::IDR_TOOLBAR_STANDARD);
  if (!standard) return;
  for (QAction* a : standard->actions()) {
    if (auto* slider = dynamic_cast<CBCGSliderButton*>(a); slider && slider->CommandId() == res::ID_ZOOM_SLIDER) {
      slider->SetPos(value, false);
      return;
    }
  }
}

// Falls back to the welcome page when the name is empty, contains a slash or names no file, so the
// pane is not sent to a page that is not there.
QString CMainFrame::HelpPagePath(const QString& page) const {
  const QString folder = QString::fromStdString(LangGetHelpFolder(GetHelpFolder()) + "/");
  const QFileInfo file(folder + page);
  if (!page.isEmpty() && !page.contains(QLatin1Char('/')) && file.isFile()) return file.filePath();
  return folder + QStringLiteral("Welcome.htm");
}

void CMainFrame::ShowHelpPage(const QString& page) {
  // Until a navigator is set, requests for help pages are dropped.
  if (m_helpNavigator) m_helpNavigator(HelpPagePath(page));
}

void CMainFrame::SetHelpNavigator(std::function<void(const QString& path)> navigate) {
  m_helpNavigator = std::move(navigate);
}

// Registers a dialog for OnRetranslate, which translates it by its resource ID and then runs the
// extra step, if there is one.
void CMainFrame::AddTranslatedDialog(QWidget* dialog, unsigned dialogId, std::function<void()> after) {
  m_translated.push_back({dialog, dialogId, std::move(after)});
}

// ---- message handlers ----

LRESULT CMainFrame::OnOpenImage(WPARAM w, LPARAM l) {
  // Ownership of the image comes with the message: the sender must not delete it or use it
  // afterwards.
  std::unique_ptr<CImageHistory> history(reinterpret_cast<CImageHistory*>(w));
  const auto* title = reinterpret_cast<const QString*>(l);
  // The title is only borrowed, so it must live until this handler returns. A null title becomes
  // an empty one.
  const QString copy = title ? *title : QString();
  m_app.OpenImageAsDocument(std::move(history), copy);
  return 1;
}

LRESULT CMainFrame::OnOpenField(WPARAM w, LPARAM l) {
  // Fields count from 0 in the message but from 1 in the title: 0 gives "Field-1".
  const QString title = QStringLiteral("Field-%1").arg(static_cast<long long>(l) + 1);
  // The address of a local is good enough here because OnOpenImage is called directly and copies
  // the title before it returns.
  return OnOpenImage(w, reinterpret_cast<LPARAM>(&title));
}

LRESULT CMainFrame::OnMultispectralEnded(WPARAM w, LPARAM) {
  // The old capture is ended before the command is queried, because that command is disabled while
  // a capture runs.
  m_app.EndMultispectralCapture();
  if (w == 0) return 0;
  // A new capture at once, as the Multispectral Capture command starts one.
  if (m_router->Query(res::ID_MULTISPECTRAL_CAPTURE).m_enabled) {
    return m_router->Execute(res::ID_MULTISPECTRAL_CAPTURE) ? 1 : 0;
  }
  return 0;
}

// The first parameter picks the kind of change and the second refines it for exposure alone.
// Values without a case are ignored.
LRESULT CMainFrame::OnCameraStatus(WPARAM w, LPARAM l) {
  switch (w) {
    case 0:
      ShowHelpPage(QStringLiteral("CameraError.htm"));
      if (CView* live = m_app.FindLiveView()) {
        if (CChildFrame* frame = live->GetParentFrame()) {
          // Queued, so the live window closes after this handler has returned.
          QMetaObject::invokeMethod(frame, &QWidget::close, Qt::QueuedConnection);
        }
      }
      break;
    case 1:
      // A second parameter other than 1 or 2 leaves the help pane on its page; the panels are
      // still refreshed.
      if (l == 1) ShowHelpPage(QStringLiteral("Welcome.htm"));
      if (l == 2) ShowHelpPage(QStringLiteral("ExposureLimit.htm"));
      QApplication::alert(this);
      if (m_cameraPanels) m_cameraPanels->ShowExposure();
      if (CCameraPanelsSink* panels = m_app.CameraPanels()) panels->ShowExposure();
      break;
    case 3:
      if (m_cameraPanels) m_cameraPanels->EnableUpdatePreset();
      if (CCameraPanelsSink* panels = m_app.CameraPanels()) panels->EnableUpdatePreset();
      break;
    case 4:
      if (m_cameraPanels) m_cameraPanels->ShowTemperature();
      if (CCameraPanelsSink* panels = m_app.CameraPanels()) panels->ShowTemperature();
      break;
    default:
      break;
  }
  return 0;
}

LRESULT CMainFrame::OnStillGrabbed(WPARAM w, LPARAM l) {
  if (CView* live = m_app.FindLiveView()) live->OnStillGrabbed(static_cast<int>(w), static_cast<int>(l));
  return 0;
}

LRESULT CMainFrame::OnFrameRate(WPARAM w, LPARAM l) {
  const auto elapsedMs = static_cast<unsigned>(w);
  // No time has passed: there is no rate to show.
  if (elapsedMs == 0) return 0;
  // Frames over milliseconds, scaled to a second: 30 frames in 2000 ms show as 15.00 fps.
  m_status->SetPaneText(0, QString::asprintf("%.2f fps", static_cast<double>(l) * 1000.0 / elapsedMs));
  return 0;
}

LRESULT CMainFrame::OnRetranslate() {
  // Loads the menus even when their kind stays the same, unlike OnSubWindowActivated, since it is
  // the texts that have changed.
  LoadMenuBar(ActiveChildFrame() ? res::IDR_KP9TYPE : res::IDR_MAINFRAME);
  if (m_statisticBar) m_statisticBar->Retranslate();
  if (m_resultBar) m_resultBar->Retranslate();

  for (TranslatedDialog& d : m_translated) {
    // A dialog that no longer exists leaves a null entry, which is skipped.
    if (!d.dialog) continue;
    LangTranslateDialog(d.dialog, d.dialogId);
    if (d.after) d.after();
  }

  menuBar()->setWindowTitle(LoadText(res::IDS_MENU_BAR));
  for (const BarInfo& info : kToolBars) m_toolbars[info.id]->setWindowTitle(LoadText(info.captionId));
  for (const SizingBar& bar : kSizingBars) m_docks[bar.id]->setWindowTitle(LoadText(bar.captionId));
  ApplyBarCaptions();
  m_docks[kControlPanel]->setWindowTitle(LoadText(res::IDS_CONTROL_PANEL));
  if (m_taskPane) m_taskPane->Retranslate();
  if (m_databaseBar) m_databaseBar->RefreshTexts();

  if (CChildFrame* frame = ActiveChildFrame()) {
    if (CView* view = frame->GetActiveView()) {
      // New texts leave the picture as it was: no modified mark.
      if (CDocument* doc = view->GetDocument()) doc->UpdateAllViews(nullptr, CDocument::Update::kDisplay);
    }
  }

  ShowHelpPage(QStringLiteral("Welcome.htm"));
  m_status->SetPaneText(0, LoadText(res::IDS_IDLE_MESSAGE));
  return 1;
}

void CMainFrame::OnLanguageCommand(int id) {
  if (!LangOnCommand(id, true)) return;
  // Sent, not posted, so the texts are renewed before the command returns. The menu that issued
  // the command is replaced during this call, which is why LoadMenuBar deletes old menus later.
  kp::ui::SendMessage(this, WM_RETRANSLATE);
}

LRESULT CMainFrame::OnDeviceChange() {
  // With a camera at work there is nothing to connect; a change among the other devices is
  // ignored.
  if (m_app.Camera()) return 1;
  m_app.ConnectCamera();
  if (!m_app.Camera()) return 1;
  if (m_cameraPanels) m_cameraPanels->RefreshFromCamera();
  if (CMultiDocTemplate* t = m_app.DocTemplate()) {
    // The size of the new window is set from the sensor before the document is opened, so that it
    // is there when the window is made.
    m_app.SetNewWindowSize(QSize(m_app.Camera()->sensor_width, m_app.Camera()->sensor_height));
    t->OpenDocumentFile(QString());
  }
  ShowHelpPage(QStringLiteral("Welcome.htm"));
  return 1;
}

void CMainFrame::PollCameras() {
  // Device arrival: without a camera, a change of the attached count is
  // reported as a device change.
  if (m_app.Camera()) {
    // Forgets the count while a camera is connected, so the first poll after losing it only takes
    // a new starting value.
    m_lastCameraCount = -1;
    return;
  }
  std::array<unsigned long, pellcam::kMaxCameras> serials{};
  const long count = pellcam::EnumCameras(serials.data());
  // Going from 0 to 1 camera is reported. Going from 1 to 0 is only recorded, and so is the first
  // count after -1, as there is nothing to compare it with.
  if (m_lastCameraCount >= 0 && count != m_lastCameraCount && count > 0) {
    kp::ui::PostMessage(this, WM_DEVICECHANGE);
  }
  m_lastCameraCount = count;
}

// ---- closing ----

void CMainFrame::closeEvent(QCloseEvent* event) {
  // Asked before anything is written or closed, so a refusal leaves the session as it was.
  if (!QuerySaveChangedImages()) {
    event->ignore();
    return;
  }
  kp::SaveMainWindowMaximized(isMaximized() ? 1 : 0);
  if (m_taskPane) {
    for (int group = 1; group <= 7; ++group) {
      // One entry per task pane group, "Group1" to "Group7", with 1 for collapsed.
      kp::sys::AppProfile().WriteProfileInt(kSettingsSection, "Group" + std::to_string(group),
                                            m_taskPane->IsGroupCollapsed(group) ? 1 : 0);
    }
  }
  m_mdi->closeAllSubWindows();
  // A window whose changes the user chose to keep stops the close.
  if (!m_mdi->subWindowList().isEmpty()) {
    event->ignore();
    return;
  }
  // Reached only when the image windows are gone, so a close that was stopped above does not
  // overwrite the saved layout.
  SaveBarState();
  event->accept();
}

// ---- dropped files ----

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  // Unless the drag is accepted here, Qt delivers no drop.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
  for (const QUrl& url : event->mimeData()->urls()) {
    // Web addresses and other URLs that are not local files are passed over.
    if (url.isLocalFile()) m_app.OpenFileByExtension(url.toLocalFile());
  }
  event->acceptProposedAction();
}

// ---- window arrangement ----

void CMainFrame::TileWindows(bool horizontal) {
  QList<QMdiSubWindow*> windows;
  for (QMdiSubWindow* w : m_mdi->subWindowList()) {
    // Minimised and hidden windows take no share of the area.
    if (!w->isMinimized() && !w->isHidden()) windows << w;
  }
  // Also keeps the divisions below from dividing by zero.
  if (windows.isEmpty()) return;
  const QRect area = m_mdi->viewport()->rect();
  const int n = static_cast<int>(windows.size());
  for (int i = 0; i < n; ++i) {
    // Brings a maximised window back to normal before it gets its share of the area.
    windows[i]->showNormal();
    if (horizontal) {
      // Whole pixels only: an area 1000 high and three windows give 333 each, at 0, 333 and 666,
      // and the last pixel row stays free.
      const int h = area.height() / n;
      windows[i]->setGeometry(0, i * h, area.width(), h);
    } else {
      const int w = area.width() / n;
      windows[i]->setGeometry(i * w, 0, w, area.height());
    }
  }
}

// Lines the minimised windows up from the left along the bottom edge in a single row; each starts
// where the one before it ends.
void CMainFrame::ArrangeIcons() {
  int x = 0;
  const int bottom = m_mdi->viewport()->height();
  for (QMdiSubWindow* w : m_mdi->subWindowList()) {
    if (!w->isMinimized()) continue;
    w->move(x, bottom - w->height());
    x += w->width();
  }
}

}  // namespace kp
