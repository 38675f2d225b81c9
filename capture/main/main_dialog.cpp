/*
 * Builds the console's main window and carries out what its controller asks of the screen. User
 * input arrives as routed commands, typed exposure fields or tool-window events and goes to
 * m_controller; the controller's answers come back through the small Show, Enable and Check
 * methods. The preview, snapshot viewer, camera handle and stored positions are shared through
 * CurrentSettings(), so a pointer found there may be null and is tested before use. The
 * constructor builds menus, toolbar and controls in that order, OnInitDialog() starts the camera
 * side, and done() or the destructor ends it through OnDestroy().
 */
#include "capture/main/main_dialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "capture/main/about_dlg.h"
#include "capture/main/camera_info.h"
#include "capture/model/camera_rules.h"
#include "capture/model/current_settings.h"
#include "capture/main/edition_strings.h"
#include "capture/model/exposure_control.h"
#include "capture/main/exposure_fields.h"
#include "capture/model/mode_table.h"
#include "capture/main/path_text.h"
#include "capture/main/preview.h"
#include "capture/main/snapshot_viewer.h"
#include "capture/tools/files/auto_save_dlg.h"
#include "platform/ui/message_box.h"
#include "resources/capture/ids.h"
#include "resources/capture/menus.h"
#include "resources/capture/strings.h"
#include "resources/capture/toolbar.h"

namespace kp::capture {

using kp::ui::MessageBox;

namespace {

// The white-balance colour target swatch (1111): the target colour inset by one pixel.
class ColourSwatch : public QFrame {
 public:
  // Reads the target colour from the current settings at each paint and keeps no copy, so a
  // changed target shows only once the widget is repainted. The one-pixel inset leaves the box
  // frame visible around the fill.
  explicit ColourSwatch(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setFixedSize(40, 20);
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QFrame::paintEvent(e);
    const CurrentSettingsRecord& s = CurrentSettings();
    QPainter p(this);
    p.fillRect(rect().adjusted(1, 1, -1, -1), QColor(s.wbTargetRed, s.wbTargetGreen, s.wbTargetBlue));
  }
};

// Each of these ids gets the same handler in the constructor, which passes the id on, so the
// controller tells the zoom steps apart by id alone.
constexpr int kZoomCommands[] = {res::ID_ZOOM_25,  res::ID_ZOOM_50,  res::ID_ZOOM_100,
                                 res::ID_ZOOM_200, res::ID_ZOOM_400, res::ID_ZOOM_800};

}  // namespace

// The order of the steps below matters. The menus come before the toolbar because both ask the
// router for the same action per id, and the controls come before ConnectExposureFields(), which
// uses the edits without testing for null.
CMyDialog::CMyDialog(QWidget* parent) : kp::ui::CDialog(res::IDD_MAIN, parent), m_router(this) {
  setObjectName(QStringLiteral("mainDialog"));
  // The program runs inside this dialog's modal loop, but like a dialog without an owner it blocks
  // no other window: the live preview, the snapshot viewer and the tool windows take input.
  setWindowModality(Qt::WindowModal);
  // A first title and icon; ShowTitleAndToolBar() and SetUpSystemMenuAndIcons() later replace them
  // with those of EditionStrings().
  setWindowTitle(QStringLiteral("PELLIX CAPTURE"));
  setWindowIcon(res::IconResource(res::IDI_MAIN));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Message map.
  OnCommand(res::ID_APP_EXIT, [this] { accept(); });
  OnCommand(res::ID_RESTORE_MAIN_POSITION, [this] { OnRestoreMainPosition(); });
  for (int id : kZoomCommands) OnCommand(id, [this, id] { m_controller.Execute(id); });
  OnCommand(res::ID_RESTORE_PREVIEW_POSITION, [this] { OnRestorePreviewPosition(); });
  OnCommand(res::ID_ABOUT, [this] { OnAbout(); });
  OnCommand(res::ID_PREVIEW_FRAMERATE, [this] { m_controller.Execute(res::ID_PREVIEW_FRAMERATE); });
  // The chain is asked for through a function and holds this dialog alone, so commands are looked
  // up in its own map.
  m_router.SetChain([this] { return kp::ui::CommandRouter::Chain{this}; });
  BuildMenus();
  layout->setMenuBar(m_menuBar);
  BuildToolbar();
  layout->addWidget(m_toolBar);
  auto* body = new QWidget(this);
  auto* bodyLayout = new QVBoxLayout(body);
  m_bodyLayout = bodyLayout;
  bodyLayout->setContentsMargins(10, 8, 3, 3);
  BuildControls(bodyLayout);
  RegisterCameraCommands();
  RegisterOptionCommands();
  RegisterMovieCommands();
  RegisterExposureControls();
  RegisterColourCommands();
  RegisterToolCommands();
  RegisterCommandStates();
  layout->addWidget(body);

  ConnectExposureFields();
  // The toolbar shows states that change without a command too (a tool window's switch).
  m_router.StartIdleUpdates();

  // Only the preview's title is refreshed on a tick. A tick that arrives after the preview was
  // deleted finds a null pointer and does nothing.
  kp::ui::OnMessage(this, kMsgFrameTick, [this](kp::ui::WPARAM, kp::ui::LPARAM) {
    if (CPreview* p = Preview()) p->RefreshTitle();
    return kp::ui::LRESULT{0};
  });

  // Ctrl+G goes through the router like the menu item and the button, whereas Ctrl+R below calls
  // its handler directly.
  auto* captureKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), this);
  connect(captureKey, &QShortcut::activated, this, [this] { m_router.Execute(res::ID_CAPTURE_IMAGE); });
  auto* restoreKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
  connect(restoreKey, &QShortcut::activated, this, [this] { OnRestoreMainPosition(); });
}

// After a normal close done() has already called OnDestroy(), so this is a second call, and the
// controller's Exit() has to bear it. It matters by itself when the dialog is destroyed without
// having been closed.
CMyDialog::~CMyDialog() { OnDestroy(); }

// The menu resource supplies ids and texts, and the router supplies one action for each id, which
// is how SetCommandText() and the state queries reach a menu item later.
void CMyDialog::BuildMenus() {
  m_menuBar = new QMenuBar(this);
  res::BuildMenuBar(m_menuBar, res::MainMenu(),
                    [this](int id, const QString& text) { return m_router.Action(id, text); });
  // Each menu shows its commands' states as they are when it opens.
  for (QAction* top : m_menuBar->actions())
    if (top->menu()) m_router.AttachMenu(top->menu());
}

// Has to follow BuildMenus(), since the router is asked here by id alone, without a text.
// m_toolbarActions records which ids are really on the bar, for IsToolbarButtonEnabled().
void CMyDialog::BuildToolbar() {
  m_toolBar = new QToolBar(this);
  m_toolBar->setObjectName(QStringLiteral("mainToolBar"));
  m_toolBar->setIconSize(QSize(24, 24));
  m_toolBar->setProperty("kp_bar_id", res::ID_TOOLBAR_BAR);
  for (int id : res::MainToolbar()) {
    // Id 0 in the toolbar table marks a gap between groups, not a command.
    if (id == 0) {
      m_toolBar->addSeparator();
      continue;
    }
    // A button is its command's action, the one the menu shows: one state for both.
    QAction* a = m_router.Action(id);
    a->setIcon(res::CommandIcon(id));
    a->setIconVisibleInMenu(false);
    a->setToolTip(res::TooltipText(id));
    // The string resource may hold several parts separated by line breaks; the status bar takes
    // the part before the first one.
    a->setStatusTip(res::LoadString(id).section(QLatin1Char('\n'), 0, 0));
    m_toolBar->addAction(a);
    m_toolbarActions.insert(id, a);
  }
  // Wide enough for every button: the dialog grows rather than folding buttons away.
  m_toolBar->setMinimumWidth(m_toolBar->sizeHint().width());
  // Added when the camera is initialised the first time.
  m_toolBar->hide();
}

// Creates the controls with their ids, by which the rest of the class finds them through
// GetDlgItem(). They are made as children of the dialog, and the layouts then move them to the
// widget they lay out, so what is added to the details grid is hidden together with m_details.
void CMyDialog::BuildControls(QVBoxLayout* layout) {
  // Id 0 means a fixed caption that no other code needs to find, so no id is attached.
  auto label = [this](const QString& text, int id = 0) {
    auto* l = new QLabel(text, this);
    if (id) kp::ui::SetControlId(l, id);
    return l;
  };
  auto edit = [this](int id) {
    auto* e = new QLineEdit(this);
    kp::ui::SetControlId(e, id);
    e->setFixedWidth(44);
    e->setAlignment(Qt::AlignRight);
    return e;
  };
  auto slider = [this](int id) {
    auto* s = new QSlider(Qt::Horizontal, this);
    kp::ui::SetControlId(s, id);
    // All sliders start with the same 0 to 400 scale and a page step of 10, that is 40 pages from
    // end to end.
    s->setRange(0, 400);
    s->setPageStep(10);
    return s;
  };
  auto check = [this](const QString& text, int id) {
    auto* c = new QCheckBox(text, this);
    kp::ui::SetControlId(c, id);
    return c;
  };
  auto button = [this](const QString& text, int id) {
    auto* b = new QPushButton(text, this);
    kp::ui::SetControlId(b, id);
    // A focused push button with autoDefault set handles Enter itself, before the dialog's
    // keyPressEvent() can discard the key.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
  };

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  int row = 0;

  m_previewList = new QComboBox(this);
  kp::ui::SetControlId(m_previewList, res::IDC_PREVIEW_RESOLUTION);
  m_captureList = new QComboBox(this);
  kp::ui::SetControlId(m_captureList, res::IDC_CAPTURE_RESOLUTION);
  for (QComboBox* c : {m_previewList, m_captureList}) {
    c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Keeps both lists at least 24 characters wide, so they do not collapse while they are empty
    // or hold a short placeholder.
    c->setMinimumContentsLength(24);
  }
  auto* lock = button(QStringLiteral("Lock"), res::IDC_LOCK);
  lock->setToolTip(QStringLiteral("Lock/Unlock Preview and Capture Resolution"));
  grid->addWidget(label(QStringLiteral("Preview Resolution:"), res::IDC_PREVIEW_RESOLUTION_LABEL), row, 0);
  grid->addWidget(m_previewList, row, 1, 1, 4);
  // Spans two rows, beside both lists, because the lock ties the preview and capture resolutions
  // together.
  grid->addWidget(lock, row, 5, 2, 1);
  ++row;
  grid->addWidget(label(QStringLiteral("Capture Resolution:")), row, 0);
  grid->addWidget(m_captureList, row, 1, 1, 4);
  ++row;

  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  grid->addWidget(line, row++, 0, 1, 6);

  // Exposure row: the target slider 1028 shares the place of 1024.
  grid->addWidget(label(QStringLiteral("Exposure (ms):"), res::IDC_EXPOSURE_LABEL), row, 0);
  auto* aeText = label(QString(), res::IDC_AE_TARGET_TEXT);
  grid->addWidget(aeText, row, 1);
  auto* checks = new QHBoxLayout;
  checks->addWidget(check(QStringLiteral("AEC"), res::IDC_AEC));
  auto* extended = check(QStringLiteral("Extended Range"), res::IDC_EXTENDED_RANGE);
  // This box and the next two start hidden, but they exist from the beginning, so ShowControl()
  // can reveal them by id without rebuilding the row.
  extended->hide();
  checks->addWidget(extended);
  auto* altRefresh = check(QString(), res::IDC_ALT_REFRESH);
  altRefresh->hide();
  checks->addWidget(altRefresh);
  auto* extFr = check(QStringLiteral("Ext. FR"), res::IDC_EXTENDED_FRAME_RATE);
  extFr->hide();
  extFr->setEnabled(false);
  checks->addWidget(extFr);
  checks->addStretch();
  grid->addLayout(checks, row, 2, 1, 4);
  ++row;
  // Both sliders sit in one box without spacing, and a hidden widget takes no room in a layout.
  // Showing one and hiding the other therefore swaps them in place without moving the rows below.
  auto* exposureSliders = new QVBoxLayout;
  exposureSliders->setSpacing(0);
  exposureSliders->addWidget(slider(res::IDC_EXPOSURE_SLIDER));
  auto* target = slider(res::IDC_AE_TARGET_SLIDER);
  target->hide();
  exposureSliders->addWidget(target);
  grid->addLayout(exposureSliders, row, 0, 1, 2);
  grid->addWidget(edit(res::IDC_EXPOSURE_MIN), row, 2);
  grid->addWidget(edit(res::IDC_EXPOSURE_SEC), row, 3);
  grid->addWidget(edit(res::IDC_EXPOSURE_MSEC), row, 4);
  ++row;
  grid->addWidget(label(QStringLiteral("mm : ss  : mmm"), res::IDC_EXPOSURE_UNITS), row, 2, 1, 3, Qt::AlignCenter);
  ++row;
  auto* altCheck = check(QStringLiteral("Alt. Exp"), res::IDC_ALT_EXPOSURE);
  grid->addWidget(altCheck, row, 0);
  grid->addWidget(slider(res::IDC_ALT_EXPOSURE_SLIDER), row, 1);
  grid->addWidget(edit(res::IDC_ALT_EXPOSURE_MIN), row, 2);
  grid->addWidget(edit(res::IDC_ALT_EXPOSURE_SEC), row, 3);
  grid->addWidget(edit(res::IDC_ALT_EXPOSURE_MSEC), row, 4);
  ++row;

  grid->addWidget(label(QStringLiteral("Gain (x):"), res::IDC_GAIN_LABEL), row, 0);
  auto* gain = slider(res::IDC_GAIN_SLIDER);
  grid->addWidget(gain, row, 1, 1, 3);
  grid->addWidget(label(QString(), res::IDC_GAIN_TEXT), row, 4);
  ++row;

  grid->setColumnStretch(1, 1);
  layout->addLayout(grid);

  // More/Less, Record and Play close the part the compact layout keeps.
  auto* buttons = new QHBoxLayout;
  // This text lasts only until LayoutMoreLess() runs, which sets "More" or "Less" according to the
  // stored layout.
  auto* moreLess = button(QStringLiteral("&Details <<"), res::IDC_MORE_LESS);
  connect(moreLess, &QPushButton::clicked, this, [this] { OnMoreLess(); });
  // As tall as the row (Record and Play carry icons), so the row ends where the button does.
  moreLess->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
  buttons->addWidget(moreLess);
  buttons->addStretch();
  auto* record = button(QStringLiteral("Record"), res::IDC_RECORD);
  record->setToolTip(QStringLiteral("Start/Stop AVI capture"));
  auto* play = button(QStringLiteral("Play"), res::IDC_PLAY);
  play->setToolTip(QStringLiteral("AVI preview"));
  buttons->addWidget(record);
  buttons->addWidget(play);
  layout->addSpacing(6);
  layout->addLayout(buttons);

  // The part below the button, which the compact layout leaves out.
  m_details = new QWidget(this);
  // A grid of its own on a widget of its own: hiding m_details removes this whole part at once and
  // leaves the rows above untouched.
  auto* details = new QGridLayout(m_details);
  details->setContentsMargins(0, 6, 0, 0);
  details->setHorizontalSpacing(8);
  details->setVerticalSpacing(6);
  // Row numbers start again because they now count rows of the second grid.
  row = 0;
  auto* line2 = new QFrame(m_details);
  line2->setFrameShape(QFrame::HLine);
  line2->setFrameShadow(QFrame::Sunken);
  details->addWidget(line2, row++, 0, 1, 6);
  details->addWidget(label(QStringLiteral("White Balance Color Target:"), res::IDC_WB_TARGET_LABEL), row, 0, 1, 2);
  auto* swatch = new ColourSwatch(m_details);
  kp::ui::SetControlId(swatch, res::IDC_WB_TARGET);
  swatch->setToolTip(QStringLiteral("White Balance Color Target"));
  details->addWidget(swatch, row, 2, 1, 2, Qt::AlignLeft);
  ++row;
  // The file names are fitted to their fields, which keep their width whatever they show.
  auto fileName = [&](const QString& text, int id) {
    QLabel* l = label(text, id);
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    l->setMinimumWidth(200);
    return l;
  };
  details->addWidget(label(QStringLiteral("Settings File")), row, 0);
  details->addWidget(fileName(QStringLiteral("(no settings file)"), res::IDC_SETTINGS_FILE), row, 1, 1, 5);
  ++row;
  details->addWidget(label(QStringLiteral("Overlay Bitmap File"), res::IDC_OVERLAY_LABEL), row, 0);
  details->addWidget(fileName(QStringLiteral("(no overlay bitmap)"), res::IDC_OVERLAY_FILE), row, 1, 1, 5);
  details->setColumnStretch(1, 1);
  layout->addWidget(m_details);
}

void CMyDialog::OnMoreLess() { m_controller.ToggleCompactLayout(); }

// Brings the window into line with the stored compactLayout flag: details shown or hidden, bottom
// margin and button text chosen, then the window resized and placed. It changes no setting, so it
// can be called again at any time to reapply the flag.
void CMyDialog::LayoutMoreLess() {
  const bool compact = CurrentSettings().compactLayout != 0;
  m_details->setVisible(!compact);
  // The client area ends 8 pixels below the button (compact) or 3 below the overlay file name (full),
  // and 3 pixels right of that name.
  if (m_bodyLayout) m_bodyLayout->setContentsMargins(10, 8, 3, compact ? 8 : 3);
  if (auto* b = qobject_cast<QPushButton*>(GetDlgItem(res::IDC_MORE_LESS)))
    b->setText(compact ? QStringLiteral("&More >>") : QStringLiteral("&Less <<"));
  // Recomputed now, not at the next event pass, so the size below is the new layout's.
  if (m_bodyLayout) {
    // The inner layout is recomputed before the outer one, because sizeHint() of the dialog is
    // built from the body's size. In the other order the resize could still use the height from
    // before the details were shown or hidden.
    m_bodyLayout->invalidate();
    m_bodyLayout->activate();
  }
  layout()->invalidate();
  layout()->activate();
  resize(sizeHint());
  // Both layouts start from the stored main-window position, not from where the window is now.
  PlaceMainWindow();
}

// An id without a control is passed over silently, so callers need not know which controls exist.
// ShowControl() behaves the same way.
void CMyDialog::EnableControl(int id, bool enable) {
  if (QWidget* w = GetDlgItem(id)) w->setEnabled(enable);
}

void CMyDialog::ShowControl(int id, bool show) {
  if (QWidget* w = GetDlgItem(id)) w->setVisible(show);
}

// Callers test the result for null, which stands for an id without an action.
QAction* CMyDialog::MenuAction(int id) const { return m_router.FindAction(id); }

bool CMyDialog::IsMenuItemEnabled(int id) const {
  // What the item shows once its rule has run, as when its menu opens.
  const_cast<kp::ui::CommandRouter&>(m_router).Update(id);
  // An id without an action counts as disabled, and in IsMenuItemChecked() as unchecked, instead
  // of being an error.
  const QAction* a = MenuAction(id);
  return a && a->isEnabled();
}

// Runs the update rule first, as IsMenuItemEnabled() does; the const_cast is needed because that
// update changes the action while the query itself is const.
bool CMyDialog::IsMenuItemChecked(int id) const {
  const_cast<kp::ui::CommandRouter&>(m_router).Update(id);
  const QAction* a = MenuAction(id);
  return a && a->isChecked();
}

// Asks whether the action is still placed in the menu bar, which is more than its existence: after
// RemoveCommand() the router can still find it, but this search does not.
bool CMyDialog::MenuHasItem(int id) const {
  const QAction* a = MenuAction(id);
  if (!a) return false;
  // Held in a std::function so that the lambda can call itself for submenus; the search stops at
  // the first match.
  std::function<bool(const QList<QAction*>&)> find = [&](const QList<QAction*>& actions) {
    for (QAction* x : actions) {
      if (x == a) return true;
      if (x->menu() && find(x->menu()->actions())) return true;
    }
    return false;
  };
  return find(m_menuBar->actions());
}

// Looks in m_toolbarActions and not in the router, so a command that exists only in the menus
// gives false.
bool CMyDialog::IsToolbarButtonEnabled(int id) const {
  const_cast<kp::ui::CommandRouter&>(m_router).Update(id);
  const QAction* a = m_toolbarActions.value(id);
  return a && a->isEnabled();
}

// Null before StartPreview() has made the window and again after CloseWindows(), so the result
// must be tested on each use and not kept across calls.
CPreview* CMyDialog::Preview() const { return CurrentSettings().preview; }
CModeTable* CMyDialog::ModeTable() const { return CurrentSettings().modeTable; }
CExposureControl* CMyDialog::ExposureControl() const { return CurrentSettings().exposureControl; }

// ---- initialisation ----

void CMyDialog::OnInitDialog() { m_controller.StartUp(); }

// Needs EditionStrings().Init() to have run, since windowIconId is 0 until then. The lock button
// starts with the open lock; ShowResolutionLock() puts the real state in its place.
void CMyDialog::SetUpSystemMenuAndIcons() {
  setWindowIcon(res::IconResource(EditionStrings().windowIconId));
  if (auto* play = qobject_cast<QPushButton*>(GetDlgItem(res::IDC_PLAY)))
    play->setIcon(res::IconResource(res::IDI_PLAY));
  if (auto* rec = qobject_cast<QPushButton*>(GetDlgItem(res::IDC_RECORD)))
    rec->setIcon(res::IconResource(res::IDI_RECORD));
  if (auto* lock = qobject_cast<QPushButton*>(GetDlgItem(res::IDC_LOCK))) {
    lock->setIcon(res::IconResource(res::IDI_UNLOCKED));
    lock->setIconSize(QSize(16, 16));
  }
}

void CMyDialog::CreateToolWindows() {
  CurrentSettingsRecord& s = CurrentSettings();
  // Created once and then kept in the current settings, so a repeated call goes on using the same
  // object. The callback handed over brings this dialog to the front.
  if (!s.exposureControl) s.exposureControl = new CExposureControl(s.camera, [this] { raise(); });
  CreateEngineTools();
}

void CMyDialog::LoadDefaultSettings() { m_controller.LoadDefaultSettings(); }

QString CMyDialog::LastSettingsPath() const { return QString::fromStdString(m_controller.LastSettingsPath()); }

// Translates between the controller's types and the dialog's: the flag becomes 1 or 0, and a
// non-zero result counts as success. WriteSettingsFile() does the same for saving.
bool CMyDialog::LoadSettingsFile(const std::string& path, bool useDefaults) {
  return ApplySettingsFile(QString::fromStdString(path), useDefaults ? 1 : 0) != 0;
}

bool CMyDialog::WriteSettingsFile(const std::string& path) {
  return SaveSettingsFile(QString::fromStdString(path)) != 0;
}

// ---- exposure fields ----

void CMyDialog::ShowExposureTime(int minutesId, int secondsId, int millisecondsId, float ms, float maximum) {
  // The texts are computed once, limited to maximum, and then spread over the three fields whose
  // ids the caller gives, so the preview and alternate exposures share this code. A field that
  // does not exist is skipped.
  const ExposureTimeText t = ExposureTimeTexts(ms, maximum);
  const std::pair<int, const QString*> fields[] = {
      {minutesId, &t.minutes}, {secondsId, &t.seconds}, {millisecondsId, &t.milliseconds}};
  for (const auto& [id, text] : fields)
    if (auto* e = qobject_cast<QLineEdit*>(GetDlgItem(id))) e->setText(*text);
}

// Minutes and seconds can be switched off separately, as the controller decides; the milliseconds
// field is left as it is. With a limit of 2000 ms, an exposure of 2500 shows as 0, 2 and 0.
int CMyDialog::ShowExposure(float ms) {
  const ExposureControlsState c = m_controller.ExposureControls();
  EnableControl(res::IDC_EXPOSURE_MIN, c.minutes);
  EnableControl(res::IDC_EXPOSURE_SEC, c.seconds);
  ShowExposureTime(res::IDC_EXPOSURE_MIN, res::IDC_EXPOSURE_SEC, res::IDC_EXPOSURE_MSEC, ms,
                   m_controller.ExposureLimit());
  return 1;
}

// Differs from ShowExposure() in using the alternate exposure's own limit and in switching the
// milliseconds field as well, so the whole group can be disabled.
int CMyDialog::ShowAlternateExposure(float ms) {
  const ExposureControlsState c = m_controller.ExposureControls();
  const float a = m_controller.AlternateLimit();
  EnableControl(res::IDC_ALT_EXPOSURE_MIN, c.alternateMinutes);
  EnableControl(res::IDC_ALT_EXPOSURE_SEC, c.alternateSeconds);
  EnableControl(res::IDC_ALT_EXPOSURE_MSEC, c.alternateEnabled);
  ShowExposureTime(res::IDC_ALT_EXPOSURE_MIN, res::IDC_ALT_EXPOSURE_SEC, res::IDC_ALT_EXPOSURE_MSEC, ms, a);
  return 1;
}

// Returns the typed text unchecked, as the controller judges it. A blank field, or one holding
// only spaces, is rewritten on screen as "0" first, so what the user sees matches what is
// committed.
std::string CMyDialog::ReadExposureField(int id) {
  auto* e = qobject_cast<QLineEdit*>(GetDlgItem(id));
  if (!e) return "0";
  if (e->text().trimmed().isEmpty() || e->text() == QLatin1String("0")) e->setText(QStringLiteral("0"));
  return e->text().toStdString();
}

// An empty message means the controller took the values. Otherwise the fields go back to the
// exposure in the current settings before the message box opens, so the rejected text is gone
// while the user reads the reason. CommitAlternateExposureFields() follows the same pattern.
bool CMyDialog::CommitExposureFields() {
  const std::string message = m_controller.CommitTypedExposure(false, ReadExposureField(res::IDC_EXPOSURE_MIN),
                                                               ReadExposureField(res::IDC_EXPOSURE_SEC),
                                                               ReadExposureField(res::IDC_EXPOSURE_MSEC));
  if (message.empty()) return true;
  ShowExposure(CurrentSettings().exposure);
  MessageBox(this, QString::fromStdString(message), QStringLiteral("ERROR"));
  return false;
}

bool CMyDialog::CommitAlternateExposureFields() {
  const std::string message = m_controller.CommitTypedExposure(true, ReadExposureField(res::IDC_ALT_EXPOSURE_MIN),
                                                               ReadExposureField(res::IDC_ALT_EXPOSURE_SEC),
                                                               ReadExposureField(res::IDC_ALT_EXPOSURE_MSEC));
  if (message.empty()) return true;
  ShowAlternateExposure(CurrentSettings().alternateExposure);
  MessageBox(this, QString::fromStdString(message), QStringLiteral("ERROR"));
  return false;
}

// Gives each of the six fields two ways to commit: Enter through returnPressed, and leaving the
// field through eventFilter(). Both commit the whole group of three, since one field alone is not
// an exposure.
void CMyDialog::ConnectExposureFields() {
  const int preview[] = {res::IDC_EXPOSURE_MIN, res::IDC_EXPOSURE_SEC, res::IDC_EXPOSURE_MSEC};
  const int alternate[] = {res::IDC_ALT_EXPOSURE_MIN, res::IDC_ALT_EXPOSURE_SEC, res::IDC_ALT_EXPOSURE_MSEC};
  for (int id : preview) {
    auto* e = qobject_cast<QLineEdit*>(GetDlgItem(id));
    e->installEventFilter(this);
    // Enter commits (the dialog itself ignores Enter).
    connect(e, &QLineEdit::returnPressed, this, [this] {
      // m_committing stops a commit from starting inside another. The error box takes the focus
      // from the field, and without the flag that focus loss would commit again and could open a
      // second box.
      if (m_committing || !CurrentSettings().cameraPresent || !CurrentSettings().camera) return;
      m_committing = true;
      CommitExposureFields();
      m_committing = false;
      // Refreshed after the commit, so the title can follow the exposure just entered.
      if (CPreview* p = Preview()) p->RefreshTitle();
    });
  }
  for (int id : alternate) {
    auto* e = qobject_cast<QLineEdit*>(GetDlgItem(id));
    e->installEventFilter(this);
    connect(e, &QLineEdit::returnPressed, this, [this] {
      if (m_committing || !CurrentSettings().cameraPresent || !CurrentSettings().camera) return;
      m_committing = true;
      CommitAlternateExposureFields();
      m_committing = false;
      if (CPreview* p = Preview()) p->RefreshTitle();
    });
  }
}

// Watches the six exposure fields for loss of focus. The event is always passed on to the base
// class, never swallowed, so the field still ends its editing in the normal way.
bool CMyDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut && !m_committing) {
    // A menu opening over the field does not end its editing.
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    const CurrentSettingsRecord& s = CurrentSettings();
    // Without a camera there is nothing to commit to (nor an exposure control to commit through).
    if (reason != Qt::PopupFocusReason && s.cameraPresent && s.camera) {
      // The control id tells which group the field belongs to; a watched object with another id
      // commits nothing.
      const int id = kp::ui::ControlId(watched);
      const bool preview = id == res::IDC_EXPOSURE_MIN || id == res::IDC_EXPOSURE_SEC || id == res::IDC_EXPOSURE_MSEC;
      const bool alternate =
          id == res::IDC_ALT_EXPOSURE_MIN || id == res::IDC_ALT_EXPOSURE_SEC || id == res::IDC_ALT_EXPOSURE_MSEC;
      if (preview || alternate) {
        m_committing = true;
        if (preview)
          CommitExposureFields();
        else
          CommitAlternateExposureFields();
        m_committing = false;
      }
    }
  }
  return kp::ui::CDialog::eventFilter(watched, event);
}

// Stores both texts in the current settings: ShowTitleAndToolBar() reads the title and OnAbout()
// the details. They describe the camera as it was at this call, so it has to be repeated when the
// camera or colour format changes.
void CMyDialog::BuildCameraDetails() {
  CurrentSettingsRecord& s = CurrentSettings();
  const CCameraInfo info(s.camera, s.chosenCamera);
  const CameraDetails d = MakeCameraDetails(info, s.colourFormat);
  s.cameraTitle = d.title.toStdString();
  s.cameraDetails = d.details.toStdString();
}

void CMyDialog::ShowResolutionLock() {
  if (auto* lock = qobject_cast<QPushButton*>(GetDlgItem(res::IDC_LOCK)))
    lock->setIcon(res::IconResource(m_controller.ResolutionLock() ? res::IDI_LOCKED : res::IDI_UNLOCKED));
}

void CMyDialog::ShowTitleAndToolBar(bool withCamera) {
  if (withCamera) {
    // Has to come before the title is set, because it writes the cameraTitle read on the next
    // line.
    BuildCameraDetails();
    setWindowTitle(EditionStrings().productTitle + QStringLiteral(" - ") +
                   QString::fromStdString(CurrentSettings().cameraTitle));
  } else {
    setWindowTitle(EditionStrings().productTitle);
  }
  // Ends the hidden state set in BuildToolbar(), with or without a camera.
  m_toolBar->show();
}

// setChecked() emits toggled() when the state changes but never clicked(), so only handlers
// connected to toggled() react to this call.
void CMyDialog::CheckControl(int id, bool checked) {
  if (auto* box = qobject_cast<QCheckBox*>(GetDlgItem(id))) box->setChecked(checked);
}

// Leaves each list with one entry and disabled, so there is something to read but nothing to
// choose. The lists are cleared first, or the placeholder would be added behind the old
// resolutions.
void CMyDialog::ShowPlaceholders(const std::string& gainText, const std::string& resolution) {
  if (auto* gain = qobject_cast<QLabel*>(GetDlgItem(res::IDC_GAIN_TEXT)))
    gain->setText(QString::fromStdString(gainText));
  for (QComboBox* list : {m_previewList, m_captureList}) {
    list->clear();
    list->addItem(QString::fromStdString(resolution));
    list->setCurrentIndex(0);
    list->setEnabled(false);
  }
}

void CMyDialog::SetCommandText(int id, const std::string& text) {
  if (QAction* a = MenuAction(id)) a->setText(QString::fromStdString(text));
}

void CMyDialog::RefreshAutoSaveWindow() {
  if (m_autoSaveDlg) m_autoSaveDlg->UpdateControls();
}

void CMyDialog::ApplyZoom(float zoom) { OnZoomLevelChanged(zoom); }

// Chooses the position by place.where and always shows the window at the end. The kp_placed
// property on the preview remembers that it has been shown, and since it belongs to the window, a
// newly created preview starts afresh.
void CMyDialog::ShowPreview(const PreviewPlace& place) {
  CPreview* p = Preview();
  if (!p) return;
  // Every place goes through the preview's one rule: inside the desktop, never over this dialog.
  const bool shownBefore = p->property("kp_placed").toBool();
  // Set for every kind of place, so a preview first shown at a kept position is not moved beside
  // the dialog later.
  p->setProperty("kp_placed", true);
  switch (place.where) {
    case PreviewPlace::Where::kKept:
      p->MoveTo(place.x, place.y, QSize(place.width, place.height));
      break;
    case PreviewPlace::Where::kBesideMainDialog:
      // The first time only: later (a settings file without a kept place) it stays where it is.
      if (!shownBefore) {
        // QRect::right() is the last pixel inside the frame, hence the + 1: a dialog at x = 0 that
        // is 500 wide has right() = 499, and the preview starts at 500.
        p->MoveTo(frameGeometry().right() + 1, frameGeometry().top());
        break;
      }
      [[fallthrough]];
    case PreviewPlace::Where::kAsMade:
      // Moves the window to where it already is, with its own size, just to have MoveTo() apply
      // its limits.
      p->MoveTo(p->frameGeometry().x(), p->frameGeometry().y(), p->size());
      break;
  }
  p->show();
}

// Takes the action out of the menus directly on the bar but does not delete it, so a toolbar
// button using the same action keeps working.
void CMyDialog::RemoveCommand(int id) {
  QAction* a = MenuAction(id);
  if (!a) return;
  for (QAction* top : m_menuBar->actions())
    if (QMenu* menu = top->menu()) menu->removeAction(a);
}

// The first call builds the preview window; later calls keep it and only give it the new frame
// size, so its position and zoom survive a change of format. In both cases the window is then
// handed to the camera, and the SDK's result is returned unchanged.
int32_t CMyDialog::StartPreview() {
  CurrentSettingsRecord& s = CurrentSettings();
  if (!s.preview) {
    s.preview = new CPreview(this, s.camera, s.previewX, s.previewY, static_cast<uint32_t>(s.previewFormat.width),
                             static_cast<uint32_t>(s.previewFormat.height), s.previewZoom,
                             EditionStrings().windowIconId, EditionStrings().productTitle);
    s.preview->Create();
    // Paired with the Unhook() in CloseWindows(), which has to name the same object and method.
    s.preview->EventZoomLevelChanged.Hook(this, &CMyDialog::OnZoomLevelChanged);
    s.preview->spotClick = [this](int x, int y) { WhiteBalanceSpotAt(x, y); };
    m_controller.SetShownZoom(0.0f);
  } else {
    s.preview->SetFrameSize(static_cast<uint32_t>(s.previewFormat.width),
                            static_cast<uint32_t>(s.previewFormat.height));
  }
  return korcam_stream_control(s.camera, KORCAM_STREAM_WINDOW, static_cast<KORCAM_WINDOW>(s.preview));
}

// Pauses the engines and waits until none is busy. Returns 1 when all are idle and 0 when the time
// ran out; after a 0 they are still paused, so ResumeAllEngines() is needed either way. Engines
// that do not exist are skipped.
int32_t CMyDialog::PauseAllEngines() {
  IFrameEngine* pauseOrder[] = {m_engines.saturation, m_engines.bitmapOverlay, m_engines.flatField, m_engines.histogram,
                                m_engines.focusMeter};
  // All engines are paused before the waiting starts, so none begins new work while another is
  // still finishing.
  for (IFrameEngine* e : pauseOrder)
    if (e) e->Pause(1);
  // Wait for running callbacks, but not for ever: a callback that never returns must not hang the
  // console.
  constexpr auto kPoll = std::chrono::milliseconds(10);
  // One deadline for all engines together, not one for each. The steady clock keeps a change of
  // the system time from stretching or cutting the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_engineWaitMs);
  for (;;) {
    bool busy = false;
    // The state is tested before the deadline, so even a wait of 0 ms returns 1 when nothing is
    // running. With 50 ms the engines are looked at about every 10 ms until they are idle or the
    // time is up.
    for (IFrameEngine* e : pauseOrder) busy = busy || (e && e->IsBusy());
    if (!busy) return 1;
    if (std::chrono::steady_clock::now() >= deadline) {
      std::fprintf(stderr, "Callback timeout. (deadlock problem)\n");
      return 0;
    }
    // Sleeps on the calling thread without handling events, so a dialog waiting here does not
    // repaint or take input.
    std::this_thread::sleep_for(kPoll);
  }
}

// Not the reverse of the pause order: the flat-field engine comes last here. The preview is
// attached only after the loop, once every existing engine has been resumed.
int32_t CMyDialog::ResumeAllEngines() {
  IFrameEngine* order[] = {m_engines.saturation, m_engines.bitmapOverlay, m_engines.histogram, m_engines.focusMeter,
                           m_engines.flatField};
  for (IFrameEngine* e : order)
    if (e) e->Pause(0);
  // Resumed engines registered their callbacks anew: the preview follows them again.
  if (CPreview* p = Preview()) p->AttachToStream();
  return 1;
}

// Moves the dialog to its stored position if the whole frame lies strictly inside the desktop,
// otherwise to 0, 0. On a desktop from 0 to 1920 a 600 pixel wide frame is accepted at x = 1319,
// but at 1320 its edge touches the border and it is sent to 0, 0.
void CMyDialog::PlaceMainWindow() {
  const QRect desktop = CPreview::ComputeDesktopRect();
  const int left = desktop.left(), top = desktop.top();
  const int right = desktop.left() + desktop.width(), bottom = desktop.top() + desktop.height();
  const QSize size = frameGeometry().size();
  int x = CurrentSettings().mainX, y = CurrentSettings().mainY;
  // One coordinate out of range resets both, so the window never ends up at a mix of stored and
  // default values.
  if (!(x > left && x + size.width() < right && y > top && y + size.height() < bottom)) x = y = 0;
  move(x, y);
  update();
}

// Searches for a spot where a frame of this size covers no other window of the program. It tries
// three columns, moving down each in steps of 8 pixels, and returns the first free top-left
// corner, or INT_MIN twice if there is none.
QPoint CMyDialog::FreePlaceFor(const QSize& frame, const QWidget* window) const {
  const QRect desktop = CPreview::ComputeDesktopRect();
  constexpr int kGap = 8;
  // The main dialog is entered by hand because the loop below skips it. The window being placed is
  // skipped too, or its own present position would count as taken.
  QList<QRect> taken{frameGeometry()};
  QList<QRect> others;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == this || w == window || !w->isVisible() || qobject_cast<QMenu*>(w) || w->windowType() == Qt::ToolTip)
      continue;
    (w == Preview() ? others : taken) << w->frameGeometry();
  }
  // The preview may be as large as the desktop: avoid it when there is room, else only the others.
  for (const QList<QRect>& avoid : {taken + others, taken}) {
    const QRect main = frameGeometry();
    // Right of the main dialog, then below it, then left of it: top to bottom, left to right.
    const int xs[] = {main.right() + 1 + kGap, main.left(), main.left() - kGap - frame.width()};
    for (int x : xs) {
      // bottom() is the last row inside the desktop, so the + 1 lets a frame end exactly at the
      // lower edge.
      for (int y = desktop.top(); y + frame.height() <= desktop.bottom() + 1; y += kGap) {
        const QRect r(QPoint(x, y), frame);
        if (!desktop.contains(r)) continue;
        bool free = true;
        // Each taken frame is widened by half the gap, 4 pixels, on every side, so the new window
        // keeps at least that distance.
        for (const QRect& t : avoid) free = free && !t.adjusted(-kGap / 2, -kGap / 2, kGap / 2, kGap / 2).intersects(r);
        if (free) return r.topLeft();
      }
    }
  }
  // Tells the caller that there is no room. Zero or a negative number would not do, since both can
  // be real desktop positions.
  return QPoint(INT_MIN, INT_MIN);
}

// Finds a place only the first time a window is shown; after that it opens where the user left it.
// Either way it is shown and raised, so calling this for an open window brings it to the front.
void CMyDialog::ShowToolWindow(QWidget* window) {
  if (!window->property("kp_placed").toBool()) {
    window->setProperty("kp_placed", true);
    // Gives the window its real size before it is measured; a window that was never shown may not
    // have been laid out yet.
    window->adjustSize();
    // Not shown yet: the frame is the window plus what the window manager adds to the main dialog.
    const QSize extra = frameGeometry().size() - size();
    const QPoint at = FreePlaceFor(window->size() + extra, window);
    // Without a free spot the window is not moved, and its position is left to the window system.
    if (at.x() != INT_MIN) window->move(at);
  }
  window->show();
  window->raise();
}

void CMyDialog::OnRestoreMainPosition() {
  // PlaceMainWindow() reads the stored position, so it is cleared first. Zero leads to 0, 0
  // whether or not it passes the test there.
  CurrentSettings().mainX = 0;
  CurrentSettings().mainY = 0;
  PlaceMainWindow();
}

// ---- event handlers ----

int CMyDialog::OnSnapshotDlgClosed() {
  // The controller is told first and the command states are refreshed afterwards, since the rules
  // behind menu and toolbar read the controller. The switch handlers below keep the same order.
  m_controller.SetStillOffered(false);
  RefreshCommandStates();
  return 0;
}

int CMyDialog::OnAutoSaveCheckChanged(int on) {
  m_controller.SetToolSwitch(ToolSwitch::kAutoSave, on != 0);
  RefreshCommandStates();
  return 0;
}

int CMyDialog::OnPixelCount(int count) {
  // May run on an SDK thread: only post.
  if (CPreview* p = Preview()) kp::ui::PostMessage(p, CPreview::kMsgPixelCount, 0, count);
  return 0;
}

int CMyDialog::OnSaturationCheckChanged(int on) {
  m_controller.SetToolSwitch(ToolSwitch::kSaturation, on != 0);
  RefreshCommandStates();
  return 0;
}

int CMyDialog::OnOverlayCheck(int on) {
  m_controller.SetToolSwitch(ToolSwitch::kOverlay, on != 0);
  if (auto* label = qobject_cast<QLabel*>(GetDlgItem(res::IDC_OVERLAY_LABEL)))
    label->setText(on ? QStringLiteral("Overlay Bitmap File (Enabled)")
                      : QStringLiteral("Overlay Bitmap File (Disabled)"));
  RefreshCommandStates();
  return 0;
}

int CMyDialog::OnOverlayPreviewCheck(int on) {
  m_controller.SetToolSwitch(ToolSwitch::kOverlayPreview, on != 0);
  RefreshCommandStates();
  return 0;
}

int CMyDialog::OnOverlayCaptureCheck(int on) {
  m_controller.SetToolSwitch(ToolSwitch::kOverlayCapture, on != 0);
  RefreshCommandStates();
  return 0;
}

int CMyDialog::OnOverlayAlphaCheck(int on) {
  m_controller.SetToolSwitch(ToolSwitch::kOverlayAlpha, on != 0);
  RefreshCommandStates();
  return 0;
}

int CMyDialog::OnOverlayUsableChanged(int) {
  // The event's number is ignored; the state is read from the overlay window itself, and without
  // that window the overlay counts as not usable.
  m_controller.SetToolSwitch(ToolSwitch::kOverlayUsable, m_bitmapOverlay && m_bitmapOverlay->UseOverlayChecked());
  RefreshCommandStates();
  return 0;
}

int CMyDialog::OnLoadedBitmapPath(int) {
  // The path comes from the current settings, not from the event, so it has to be stored there
  // before this handler runs.
  SetPathTextFitted(QString::fromStdString(CurrentSettings().overlayPath),
                    qobject_cast<QLabel*>(GetDlgItem(res::IDC_OVERLAY_FILE)));
  return 0;
}

// ---- preview zoom ----

int CMyDialog::OnZoomLevelChanged(float zoom) {
  // Serves both the preview's own zoom event and ApplyZoom(), so a zoom from either side reaches
  // the window, the controller and the zoom commands' check marks by the same path.
  if (CPreview* p = Preview()) p->SetZoom(zoom);
  m_controller.SetShownZoom(zoom);
  RefreshCommandStates();
  return 0;
}

void CMyDialog::OnRestorePreviewPosition() {
  if (CPreview* p = Preview()) {
    p->MoveTo(0, 0);
    // A closed preview window comes back here.
    p->show();
    p->raise();
  }
}

// ---- About and the frame-rate display ----

void CMyDialog::OnAbout() {
  CurrentSettingsRecord& s = CurrentSettings();
  // Shows the details last stored by BuildCameraDetails(). The second argument is true only when a
  // camera is present and its handle is set.
  CAboutDlg dlg(QString::fromStdString(s.cameraDetails), s.cameraPresent && s.camera, this);
  dlg.exec();
}

// ---- keyboard, close and destruction ----

void CMyDialog::keyPressEvent(QKeyEvent* event) {
  // Neither Enter nor Escape closes the dialog (Escape also ends a menu without ending the
  // program); Exit and the close box do.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
    // Accepting the event ends it here; passed on, Escape would reject the dialog through QDialog.
    // Enter in an exposure field has already been reported by returnPressed when it arrives here.
    event->accept();
    return;
  }
  kp::ui::CDialog::keyPressEvent(event);
}

void CMyDialog::closeEvent(QCloseEvent* event) {
  // The window system's request is refused and accept() called instead, so the close box takes the
  // same way out through done() as the Exit command.
  event->ignore();
  accept();
}

void CMyDialog::done(int result) {
  // Runs before the base class ends the modal loop, so the camera side is shut down while the
  // dialog and its controls still exist.
  OnDestroy();
  kp::ui::CDialog::done(result);
}

void CMyDialog::OnDestroy() { m_controller.Exit(); }

// Stores the preview's zoom and place for the next start, so it has to run before CloseWindows()
// deletes the window. The position is that of the outer frame and the size that of the inner area,
// the same pair ShowPreview() hands to MoveTo().
void CMyDialog::KeepPreviewWindow() {
  CurrentSettingsRecord& s = CurrentSettings();
  if (CPreview* p = s.preview) {
    s.previewZoom = p->GetZoom();
    s.previewX = p->frameGeometry().x();
    s.previewY = p->frameGeometry().y();
    s.previewWidth = p->width();
    s.previewHeight = p->height();
  }
}

// Deletes the preview, the snapshot viewer, the auto-save window and the engine tools. Each
// pointer is tested and then cleared, so a second call finds nothing left to delete among the
// first three.
void CMyDialog::CloseWindows() {
  CurrentSettingsRecord& s = CurrentSettings();
  if (CPreview* p = s.preview) {
    p->hide();
    // The event is unhooked and the shared pointer cleared before the delete, so code that runs
    // during destruction finds no preview through Preview() and no zoom event reaches this dialog.
    p->EventZoomLevelChanged.Unhook(this, &CMyDialog::OnZoomLevelChanged);
    s.preview = nullptr;
    delete p;
  }
  if (CViewSnapshotDlg* v = s.snapshotViewer) {
    // The viewer's zoom and position are read here, the last moment it exists; the preview's were
    // left to KeepPreviewWindow().
    s.viewerZoom = v->GetZoom();
    s.viewerX = v->GetPosition().x();
    s.viewerY = v->GetPosition().y();
    v->EventSnapshotDlgClosed.Unhook(this, &CMyDialog::OnSnapshotDlgClosed);
    s.snapshotViewer = nullptr;
    delete v;
  }
  if (m_autoSaveDlg) {
    m_autoSaveDlg->EventAutoSaveCheckChanged.Unhook(this, &CMyDialog::OnAutoSaveCheckChanged);
    delete m_autoSaveDlg;
    m_autoSaveDlg = nullptr;
  }
  DestroyEngineTools();
}

}  // namespace kp::capture
