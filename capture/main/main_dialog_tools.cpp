// The main dialog's settings files, tool windows, frame engines, flat-field and cooling commands.
#include <QDir>
#include <QHash>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>

#include <cmath>
#include <thread>

#include "capture/main/edition_strings.h"
#include "capture/main/main_dialog.h"
#include "capture/main/preview.h"
#include "capture/main/snapshot_viewer.h"
#include "capture/model/camera_rules.h"
#include "capture/model/current_settings.h"
#include "capture/model/exposure_control.h"
#include "capture/model/settings_application.h"
#include "capture/tools/bitmap_overlay_dlg.h"
#include "capture/tools/engines/flat_field.h"
#include "capture/tools/engines/histogram_overlay.h"
#include "capture/tools/files/auto_save_dlg.h"
#include "capture/tools/files/start_folder.h"
#include "capture/tools/focus_meter_dlg.h"
#include "capture/tools/saturation_overlay_dlg.h"
#include "platform/ui/message_box.h"
#include "resources/capture/ids.h"

namespace kp::capture {

using kp::ui::MessageBox;

// Owns the tool dialogs and frame engines and moves settings between them, the settings record and
// the model. CreateEngineTools makes the saturation and overlay dialogs; the focus meter,
// histogram and flat field are made on first use. m_tools owns the objects, while m_engines lends
// the engines to the frame path and must be cleared before they are deleted. Switching something
// drawn in the preview is followed by ReattachPreview.
struct CMyDialog::EngineTools {
  CSaturationOverlayDlg* saturation = nullptr;
  CBitmapOverlayDlg* overlay = nullptr;
  CFocusMeterDlg* focus = nullptr;
  CHistogramOverlay* histogram = nullptr;
  CFlatField* flat = nullptr;
};

// These accessors return null before CreateEngineTools and after DestroyEngineTools. The focus
// meter, histogram and flat field are also null until first used, so callers must check.
CSaturationOverlayDlg* CMyDialog::SaturationDialog() const { return m_tools ? m_tools->saturation : nullptr; }
CBitmapOverlayDlg* CMyDialog::BitmapOverlayDialog() const { return m_tools ? m_tools->overlay : nullptr; }
CFocusMeterDlg* CMyDialog::FocusMeterDialog() const { return m_tools ? m_tools->focus : nullptr; }
CHistogramOverlay* CMyDialog::HistogramEngine() const { return m_tools ? m_tools->histogram : nullptr; }
CFlatField* CMyDialog::FlatFieldEngine() const { return m_tools ? m_tools->flat : nullptr; }

// Besides the commands, this gives the controller its folders, the offered settings file name and
// the functions it calls back. Commands that open a tool window are handled by the dialog; those
// in the list go to the controller.
void CMyDialog::RegisterToolCommands() {
  OnCommand(res::ID_FOCUS_METER, [this] { OnFocusMeter(); });
  OnCommand(res::ID_HIGHLIGHT_SATURATED, [this] { OnHighlightSaturated(); });
  OnCommand(res::ID_BITMAP_OVERLAY, [this] { OnBitmapOverlayCommand(); });
  for (int id : {res::ID_PREVIEW_HISTOGRAM, res::ID_LOAD_SETTINGS, res::ID_FILE_SAVE, res::ID_SAVE_SETTINGS_AS,
                 res::ID_OVERLAY_ALPHA, res::ID_OVERLAY_CAPTURE, res::ID_OVERLAY_PREVIEW, res::ID_KEEP_ON_TOP,
                 res::ID_SIXTEEN_BIT, res::ID_COOLING_ON, res::ID_COOLING_SETTINGS, res::ID_FFC_ENABLE,
                 res::ID_FFC_GENERATE, res::ID_FFC_LOAD, res::ID_FFC_SAVE})
    OnCommand(id, [this, id] { m_controller.Execute(id); });
  m_controller.SetFlatFieldFolder(EditionStrings().flatFieldFolderPrefix.toStdString());
  m_controller.SetSettingsFolder(EditionStrings().settingsFolderPrefix.toStdString());
  const QString title = EditionStrings().settingsTitle;
  // The offered name alone: the question puts it in a folder the user can write (the program's own
  // is read-only once installed).
  m_controller.SetSettingsFileOffer((title + QStringLiteral(".ptw")).toStdString(),
                                    (title + QStringLiteral(" (*.ptw)")).toStdString());
  // Kept as a replaceable function, which ChooseFile calls. It returns the chosen path, or an
  // empty string when the user cancels.
  chooseFile = [this](bool save, const QString& proposed, const QString& filter, const QString& extension) {
    QFileDialog d(this, QString(), StartPath(proposed, QStandardPaths::DocumentsLocation), filter);
    d.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving may name a new file; opening accepts just one that exists.
    d.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    d.setDefaultSuffix(extension);
    return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first() : QString();
  };
  // Blocks the thread, so no events are handled meanwhile. The settle function, by contrast, waits
  // in an event loop.
  m_controller.wait = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  m_controller.switchHistogram = [this](bool on) { SetHistogram(on); };
}

void CMyDialog::CreateEngineTools() {
  // A second call changes nothing until DestroyEngineTools has run.
  if (m_tools) return;
  CurrentSettingsRecord& s = CurrentSettings();
  m_tools = new EngineTools;
  // Gives the engines a way to show a message without knowing the dialog. It stays installed until
  // DestroyEngineTools takes it back.
  SetEngineMessageBox([](const std::string& text, const std::string& caption) {
    MessageBox(nullptr, QString::fromStdString(text), QString::fromStdString(caption));
  });
  m_tools->saturation = new CSaturationOverlayDlg(this, s.camera);
  // Made hidden: its first showing must keep the state the settings give it.
  m_tools->saturation->CreateHidden();
  m_tools->saturation->EventPixelCount.Hook(this, &CMyDialog::OnPixelCount);
  m_tools->saturation->EventSaturationOverlayCheckChanged.Hook(this, &CMyDialog::OnSaturationCheckChanged);
  // A second handler on the same event: the change is recorded by one and the preview attached
  // again by the other.
  m_tools->saturation->EventSaturationOverlayCheckChanged.Hook(this, &CMyDialog::ReattachPreview);
  // The engine is part of the dialog, so the slot borrows it and is valid only while the dialog
  // lives.
  m_engines.saturation = &m_tools->saturation->Engine();

  CBitmapOverlayDlg* o = new CBitmapOverlayDlg(this, s.camera);
  m_tools->overlay = o;
  // Keeps the settings record's overlay path in step with the path the dialog reports.
  o->setSharedOverlayPath = [](const std::string& path) { CurrentSettings().overlayPath = path; };
  o->EventMenuItemCheckOverlay.Hook(this, &CMyDialog::OnOverlayCheck);
  o->EventMenuItemCheckPreview.Hook(this, &CMyDialog::OnOverlayPreviewCheck);
  o->EventMenuItemCheckCapture.Hook(this, &CMyDialog::OnOverlayCaptureCheck);
  o->EventMenuItemCheckAlpha.Hook(this, &CMyDialog::OnOverlayAlphaCheck);
  // The three "enable" events share one handler, while each of the "check" events above has its
  // own.
  o->EventMenuItemEnablePreview.Hook(this, &CMyDialog::OnOverlayUsableChanged);
  o->EventMenuItemEnableCapture.Hook(this, &CMyDialog::OnOverlayUsableChanged);
  o->EventMenuItemEnableAlpha.Hook(this, &CMyDialog::OnOverlayUsableChanged);
  o->EventLoadedBitmapPath.Hook(this, &CMyDialog::OnLoadedBitmapPath);
  o->EventMenuItemCheckOverlay.Hook(this, &CMyDialog::ReattachPreview);
  o->EventMenuItemCheckPreview.Hook(this, &CMyDialog::ReattachPreview);
  SetBitmapOverlayState(o);
  m_engines.bitmapOverlay = &o->Engine();
}

void CMyDialog::DestroyEngineTools() {
  if (!m_tools) return;
  // Cleared first, so the slots no longer point to engines that are about to be deleted.
  m_engines = FrameEngineSlots{};
  SetBitmapOverlayState(nullptr);
  // The engine is deleted only if Detach returns true; otherwise it is left alive. The flat field
  // below follows the same rule.
  if (m_tools->histogram && m_tools->histogram->Detach()) delete m_tools->histogram;
  if (m_tools->flat && m_tools->flat->Detach()) delete m_tools->flat;
  delete m_tools->focus;
  delete m_tools->overlay;
  delete m_tools->saturation;
  SetEngineMessageBox(nullptr);
  delete m_tools;
  // Null makes the accessors answer null again and lets CreateEngineTools build a new set.
  m_tools = nullptr;
}

// The unused int and the returned 0 give this the shape the event hooks call, so it can be hooked
// directly as well as called with 0.
int CMyDialog::ReattachPreview(int) {
  if (CPreview* p = Preview()) p->AttachToStream();
  return 0;
}

// Creates the correction on first request, with the camera and preview of that moment, and puts it
// into the frame slots. Use FlatFieldEngine to ask without creating. Null means the tools do not
// exist.
IFlatFieldCorrection* CMyDialog::FlatField() {
  if (!m_tools) return nullptr;
  if (!m_tools->flat) {
    const CurrentSettingsRecord& s = CurrentSettings();
    m_tools->flat = new CFlatField(s.camera, static_cast<KORCAM_WINDOW>(s.preview));
    m_engines.flatField = m_tools->flat;
  }
  return m_tools->flat;
}

// ---- settings files ----

void CMyDialog::GiveWindowSettings(bool defaults) {
  // Done before the check for the saturation dialog, so the movie windows get their settings even
  // when there are no tools.
  GiveMovieSettings();
  CSaturationOverlayDlg* d = SaturationDialog();
  if (!d) return;
  const CCameraSettings& m = SettingsModel();
  d->ResetControls();
  CSaturationOverlay& e = d->Engine();
  e.SetColourRamp(m.rampStart[0], m.rampStart[1], m.rampStart[2], m.rampEnd[0], m.rampEnd[1], m.rampEnd[2]);
  e.SetColourBand(m.bandLow[0], m.bandLow[1], m.bandLow[2], m.bandHigh[0], m.bandHigh[1], m.bandHigh[2]);
  e.SetMonoRamp(m.monoRampStart, m.monoRampEnd);
  e.SetMonoBand(m.monoBandLow, m.monoBandHigh);
  // The state goes in after the ramps and bands, so the engine already holds the new colours when
  // highlighting is set.
  d->SetState(m.highlightSaturated, m.saturationViewColours, m.saturationDisplayCount);
  if (defaults) d->ShowRampColour();
}

bool CMyDialog::AskYesNo(const std::string& text, const std::string& caption) {
  return MessageBox(this, QString::fromStdString(text), QString::fromStdString(caption), kp::ui::MB_YESNO) ==
         kp::ui::IDYES;
}

// Copies positions and zooms into the settings record. A window that is not open keeps the place
// stored for it earlier.
void CMyDialog::KeepWindowPlaces() {
  CurrentSettingsRecord& s = CurrentSettings();
  if (CPreview* p = Preview()) {
    s.previewZoom = p->GetZoom();
    // The frame's corner is stored, not the client area's, because that is the point QWidget::move
    // sets for a window.
    s.previewX = p->frameGeometry().x();
    s.previewY = p->frameGeometry().y();
  }
  if (const CViewSnapshotDlg* v = SnapshotViewer()) {
    s.viewerZoom = v->GetZoom();
    s.viewerX = v->GetPosition().x();
    s.viewerY = v->GetPosition().y();
  }
  TakeMovieSettings();
  // Without a histogram engine the stored flag stays as it was instead of becoming 0.
  if (CHistogramOverlay* h = HistogramEngine()) s.histogramOn = h->IsStarted() ? 1 : 0;
  s.mainX = frameGeometry().x();
  s.mainY = frameGeometry().y();
}

// Collects the overlay and saturation state into the given model. It is the counterpart of
// RestoreToolWindows for the overlay and of GiveWindowSettings for the saturation colours. A
// missing dialog leaves its fields unchanged.
void CMyDialog::TakeToolWindowSettings(CCameraSettings& m) {
  if (CBitmapOverlayDlg* o = BitmapOverlayDialog()) {
    m.overlayOnPreview = o->IsPreviewChecked();
    m.overlayOnCapture = o->IsCaptureChecked();
    m.alphaBlendingOn = o->IsAlphaChecked();
    m.overlayPath = o->GetOverlayPath();
    m.alphaPath = o->GetAlphaPath();
    m.useOverlay = o->IsOverlayUsed();
    m.alphaFromValue = o->IsAlphaValueMode();
    m.alphaPercent = o->GetAlpha();
    m.overlayHorizontal = o->GetHorizontalPlacement();
    m.overlayVertical = o->GetVerticalPlacement();
  }
  if (CSaturationOverlayDlg* d = SaturationDialog()) {
    CSaturationOverlay& e = d->Engine();
    // Taken from the running engine, not from a check box, so the model records what is really in
    // effect.
    m.highlightSaturated = e.IsStarted() ? 1 : 0;
    m.saturationViewColours = e.recolour.load();
    m.saturationDisplayCount = e.reportCount.load();
    e.GetColourRamp(&m.rampStart[0], &m.rampStart[1], &m.rampStart[2], &m.rampEnd[0], &m.rampEnd[1], &m.rampEnd[2]);
    e.GetColourBand(&m.bandLow[0], &m.bandLow[1], &m.bandLow[2], &m.bandHigh[0], &m.bandHigh[1], &m.bandHigh[2]);
    e.GetMonoRamp(&m.monoRampStart, &m.monoRampEnd);
    e.GetMonoBand(&m.monoBandLow, &m.monoBandHigh);
  }
}

bool CMyDialog::AskOkCancel(const std::string& text, const std::string& caption) {
  return MessageBox(this, QString::fromStdString(text), QString::fromStdString(caption), kp::ui::MB_OKCANCEL) ==
         kp::ui::IDOK;
}

std::string CMyDialog::ChooseFile(bool save, const std::string& proposed, const std::string& filter,
                                  const std::string& extension) {
  // Calling an empty std::function would throw, so before RegisterToolCommands has run the answer
  // is the same as for a cancelled dialog.
  if (!chooseFile) return {};
  return chooseFile(save, QString::fromStdString(proposed), QString::fromStdString(filter),
                    QString::fromStdString(extension))
      .toStdString();
}

int CMyDialog::ApplySettingsFile(const QString& path, int useDefaults) {
  return m_controller.ApplySettingsFile(path.toStdString(), useDefaults != 0) ? 1 : 0;
}

int CMyDialog::SaveSettingsFile(const QString& path) {
  return m_controller.SaveSettingsFile(path.toStdString()) ? 1 : 0;
}

// ---- tool windows and options ----

void CMyDialog::OnFocusMeter() {
  CurrentSettingsRecord& s = CurrentSettings();
  if (!m_tools) return;
  // Created at the first use, with the frame size and pixel format of that moment. Later format
  // changes reach it through ShowSampleWidth.
  if (!m_tools->focus) {
    m_tools->focus = new CFocusMeterDlg(this, s.camera, s.previewFormat.width, s.previewFormat.height,
                                        s.streamPixelFormat, EditionStrings().applicationTitle);
    m_engines.focusMeter = m_tools->focus;
  }
  ShowToolWindow(m_tools->focus);
}

// Makes the engine on the first call, even one that switches it off, and sets its colours once.
// The controller uses this as its switchHistogram function.
void CMyDialog::SetHistogram(bool on) {
  if (!m_tools) return;
  if (!m_tools->histogram) {
    m_tools->histogram = new CHistogramOverlay(CurrentSettings().camera);
    const CConsoleController::HistogramColours c = CConsoleController::HistogramPalette();
    m_tools->histogram->SetMonoColours(c.monoBackground, c.monoBar);
    m_tools->histogram->SetColours(c.background[0], c.background[1], c.background[2], c.bar[0], c.bar[1], c.bar[2]);
    m_engines.histogram = m_tools->histogram;
  }
  if (on) {
    m_tools->histogram->Start();
  } else {
    m_tools->histogram->Stop();
  }
  // Done after both starting and stopping, so the preview is attached with the engine already in
  // its new state.
  ReattachPreview(0);
}

void CMyDialog::OnHighlightSaturated() {
  if (CSaturationOverlayDlg* d = SaturationDialog()) {
    ShowToolWindow(d);
  }
}

void CMyDialog::OnBitmapOverlayCommand() {
  if (CBitmapOverlayDlg* d = BitmapOverlayDialog()) {
    ShowToolWindow(d);
    // Called once the window is shown; the preview is then attached again to take up the result.
    d->OnUseOverlay();
    ReattachPreview(0);
  }
}

void CMyDialog::PlaceTopmost(bool on) {
  // Read before the flag changes, because setWindowFlag hides a visible window and isVisible would
  // then answer false.
  const bool shown = isVisible();
  // Nothing is done when the flag already has the wanted value, which spares the window being
  // hidden and shown again.
  if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) != on) {
    const QPoint at = pos();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Puts the window back where it was, since changing the flag can lose its position.
    move(at);
    if (shown) show();
  }
  // Without a window manager the hint does nothing: the window goes above the others itself.
  if (on && shown) raise();
}

// ---- camera initialisation ----

namespace {
// Test-only: tool windows and engines to open once the console runs, for screenshots:
// PELLIX_CAPTURE_TOOLS="exposure=200,zoom=25,preview=480:0,moreless,histogram,saturation,
// overlay=/path/reticle.bmp,focus,flatfield". The tool windows open one below the other under the main dialog.
void RunToolSwitches(CMyDialog* d) {
  const char* list = std::getenv("PELLIX_CAPTURE_TOOLS");
  if (!list) return;
  // Each placed window starts 12 pixels below the one before. If the main dialog ends at 600, the
  // first window goes to 612; if that is 200 high, the next goes to 824.
  int nextY = d->frameGeometry().bottom() + 12;
  auto place = [&nextY](QWidget* w) {
    w->move(0, nextY);
    nextY += w->frameGeometry().height() + 12;
  };
  for (const QString& item : QString::fromUtf8(list).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QString key = item.section(QLatin1Char('='), 0, 0);
    // Takes everything after the first "=", so a path may contain further ones. A comma would
    // split it, though. For "preview=480:0" the key is "preview" and the value "480:0", which the
    // next branch divides into x 480 and y 0.
    const QString value = item.section(QLatin1Char('='), 1);
    if (key == QLatin1String("preview") && d->Preview()) {
      d->Preview()->MoveTo(value.section(QLatin1Char(':'), 0, 0).toInt(), value.section(QLatin1Char(':'), 1).toInt());
    } else if (key == QLatin1String("moreless")) {
      d->OnMoreLess();
    } else if (key == QLatin1String("zoom")) {
      static const QHash<QString, int> kZoom = {{QStringLiteral("25"), res::ID_ZOOM_25},
                                                {QStringLiteral("50"), res::ID_ZOOM_50},
                                                {QStringLiteral("100"), res::ID_ZOOM_100}};
      if (kZoom.contains(value)) d->Router().Execute(kZoom.value(value));
    } else if (key == QLatin1String("exposure") && d->ExposureControl()) {
      CurrentSettings().exposure = value.toFloat();
      d->ExposureControl()->SetExposure(value.toFloat(), 0);
      d->ShowExposure(value.toFloat());
    } else if (key == QLatin1String("histogram")) {
      d->SetHistogram(true);
    } else if (key == QLatin1String("saturation") && d->SaturationDialog()) {
      d->OnHighlightSaturated();
      // Set after the window is shown, so this state replaces whatever the opening left.
      d->SaturationDialog()->SetState(1, 1, 1);
      place(d->SaturationDialog());
    } else if (key == QLatin1String("overlay") && d->BitmapOverlayDialog()) {
      d->BitmapOverlayDialog()->SetSettings(1, 1, 60.0f, 1, 1, 0, 1, 0, value.toStdString(), "");
      d->BitmapOverlayDialog()->show();
      place(d->BitmapOverlayDialog());
      d->ReattachPreview(0);
    } else if (key == QLatin1String("focus")) {
      d->OnFocusMeter();
      if (d->FocusMeterDialog()) place(d->FocusMeterDialog());
    } else if (key == QLatin1String("flatfield")) {
      // Queued with a zero timer, so the command runs after the loop has dealt with the rest of
      // the list.
      QTimer::singleShot(0, d, [d] { d->Router().Execute(res::ID_FFC_GENERATE); });
    }
  }
}
}  // namespace

// Gives the overlay dialog its settings from the model. False means the tools have not been
// created and nothing was restored.
bool CMyDialog::RestoreToolWindows() {
  CCameraSettings& m = SettingsModel();
  if (!m_tools) return false;
  if (CBitmapOverlayDlg* o = BitmapOverlayDialog())
    o->SetSettings(m.useOverlay, m.alphaFromValue, m.alphaPercent, m.overlayHorizontal, m.overlayVertical,
                   m.alphaBlendingOn, m.overlayOnPreview, m.overlayOnCapture, m.overlayPath, m.alphaPath);
  return true;
}

void CMyDialog::ReattachToolWindows() {
  ReattachPreview(0);
  // Static, so the switches run once in the process however often the tool windows are attached
  // again. The short timer lets this call return first.
  static bool switchesRun = false;
  if (!switchesRun) {
    switchesRun = true;
    QTimer::singleShot(300, this, [this] { RunToolSwitches(this); });
  }
}

}  // namespace kp::capture
