// The main dialog as the view of the console's controller: every command's action shows the
// controller's state (enabled, checked), and the controller's changes reach the windows here.
#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

#include "capture/main/edition_strings.h"
#include "capture/main/main_dialog.h"
#include "capture/main/preview.h"
#include "capture/tools/bitmap_overlay_dlg.h"
#include "capture/tools/engines/flat_field.h"
#include "capture/tools/engines/histogram_overlay.h"
#include "platform/ui/message_box.h"
#include "resources/capture/ids.h"

namespace kp::capture {

// Makes the main dialog the view of its controller. Registration installs the dialog as listener,
// engine access and host, and gives each routed command an update handler that asks the controller
// for its state. The controller reports changes back through SettingsChanged and ToolSwitchSet,
// which pass them to whichever windows exist at that moment. Submenu entries are handled apart, by
// a walk over the menu tree.
void CMyDialog::RegisterCommandStates() {
  m_controller.SetListener(this);
  m_controller.SetEngines(this);
  m_controller.SetHost(this);
  m_controller.SetApplicationTitle(EditionStrings().applicationTitle.toStdString());
  m_controller.SetProductTitle(EditionStrings().productTitle.toStdString());
  m_controller.settle = [](int ms) { SettleWait(ms); };
  for (int id : m_router.Ids()) {
    OnUpdateCommandUI(id, [this, id](kp::ui::CCmdUI& ui) {
      const CommandState state = m_controller.State(id);
      // A command nothing handles has nothing to run.
      ui.Enable(state.enabled && HasCommandHandler(id));
      // The check mark is touched just for checkable commands; the others keep what they have.
      if (state.checkable) ui.SetCheck(state.checked ? 1 : 0);
    });
  }
  // Submenus with a rule of their own are shown before their menu opens.
  for (QAction* top : m_menuBar->actions())
    if (QMenu* m = top->menu()) connect(m, &QMenu::aboutToShow, this, [this] { ShowSubmenuStates(); });
}

// Enables or greys the entry that opens a submenu by asking the controller about the first item in
// it that has a command id. A negative answer means no rule, and the entry stays as it is; 0 greys
// it, and a positive answer enables it.
void CMyDialog::ShowSubmenuStates() {
  // A std::function, because the lambda has to call itself for nested submenus.
  std::function<void(QMenu*)> walk = [&](QMenu* menu) {
    for (QAction* a : menu->actions()) {
      QMenu* sub = a->menu();
      if (!sub) continue;
      for (QAction* item : sub->actions()) {
        const int id = m_router.IdOf(item);
        // Items the router gives no id are passed over. If none of the items has one, the entry
        // keeps its state.
        if (id == 0) continue;
        const int state = m_controller.SubmenuState(id);
        if (state >= 0) a->setEnabled(state != 0);
        // The first item with an id speaks for the whole submenu, so the order of items in a menu
        // matters here.
        break;
      }
      walk(sub);
    }
  };
  for (QAction* top : m_menuBar->actions())
    if (top->menu()) walk(top->menu());
}

void CMyDialog::RefreshCommandStates() {
  m_router.UpdateAll();
  ShowSubmenuStates();
}

// Carries one kind of change to the window it concerns. The preview may be closed, so each preview
// case checks for it first and otherwise does nothing.
void CMyDialog::SettingsChanged(Change change) {
  const CurrentSettingsRecord& s = CurrentSettings();
  switch (change) {
    case Change::kExposure:
      // The controller showed the exposure controls itself.
      break;
    case Change::kZoom:
      if (CPreview* p = Preview()) p->SetZoom(m_controller.ShownZoom());
      break;
    case Change::kKeepOnTop:
      PlaceTopmost(s.keepOnTop != 0);
      break;
    case Change::kSampleWidth:
      if (CPreview* p = Preview()) p->PlaceVideo();
      break;
    case Change::kPreviewFrameSize:
      if (CPreview* p = Preview())
        p->SetFrameSize(static_cast<uint32_t>(s.previewFormat.width), static_cast<uint32_t>(s.previewFormat.height));
      break;
    case Change::kSettingsFile:
      if (auto* label = qobject_cast<QLabel*>(GetDlgItem(res::IDC_SETTINGS_FILE)))
        label->setText(QFileInfo(CurrentSettingsPath()).fileName());
      break;
    case Change::kFrameRateDisplay:
      if (CPreview* p = Preview()) p->RefreshTitle();
      break;
    case Change::kCompactLayout:
      LayoutMoreLess();
      break;
    case Change::kResolutionLock:
      ShowResolutionLock();
      break;
  }
}

// Brings the overlay dialog in line with a switch made elsewhere: first its stored state, then its
// check box if that control exists, then the effect. Without the dialog nothing happens.
void CMyDialog::ToolSwitchSet(ToolSwitch which, bool on) {
  CBitmapOverlayDlg* d = BitmapOverlayDialog();
  if (!d) return;
  switch (which) {
    case ToolSwitch::kOverlayAlpha:
      d->SetAlphaChecked(on);
      if (auto* b = qobject_cast<QAbstractButton*>(d->GetDlgItem(CBitmapOverlayDlg::IDC_USE_ALPHA))) b->setChecked(on);
      d->ApplyAlpha();
      break;
    case ToolSwitch::kOverlayCapture:
      d->SetCaptureChecked(on);
      if (auto* b = qobject_cast<QAbstractButton*>(d->GetDlgItem(CBitmapOverlayDlg::IDC_ON_CAPTURE))) b->setChecked(on);
      d->EnableOverlay(0);
      break;
    case ToolSwitch::kOverlayPreview:
      d->SetPreviewChecked(on);
      if (auto* b = qobject_cast<QAbstractButton*>(d->GetDlgItem(CBitmapOverlayDlg::IDC_ON_PREVIEW))) b->setChecked(on);
      d->EnableOverlay(0);
      // Of the three switches, this one alone also attaches the preview to the stream again.
      ReattachPreview(0);
      break;
    default:
      break;
  }
}

void CMyDialog::Message(const std::string& text, const std::string& caption) {
  kp::ui::MessageBox(this, QString::fromStdString(text), QString::fromStdString(caption));
}

void CMyDialog::FrameTick() { kp::ui::PostMessage(this, kMsgFrameTick, 0, 0); }

// These three queries read the engine through accessors that create nothing, so asking for a state
// never brings an engine into being; a missing engine answers false.
bool CMyDialog::HistogramOn() const { return HistogramEngine() && HistogramEngine()->IsStarted(); }
bool CMyDialog::FlatFieldHasTable() const { return FlatFieldEngine() && FlatFieldEngine()->HasTable(); }
bool CMyDialog::FlatFieldOn() const { return FlatFieldEngine() && FlatFieldEngine()->IsStarted(); }

}  // namespace kp::capture
