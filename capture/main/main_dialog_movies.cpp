// The main dialog's movie commands: Record and Play, AVI Capture Settings, Convert AVI File; and
// the preset export (reached only by its command id: it is not in the menu). The movie windows are created once and
// hidden and shown afterwards.
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cstdlib>

#include "capture/main/edition_strings.h"
#include "capture/main/main_dialog.h"
#include "capture/model/current_settings.h"
#include "capture/tools/files/preset_exporter.h"
#include "capture/tools/files/send_mail.h"
#include "capture/tools/video/avi_capture_dlg.h"
#include "capture/tools/video/avi_converter_dlg.h"
#include "capture/tools/video/avi_preview.h"
#include "capture/main/preview.h"
#include "platform/ui/message_box.h"
#include "resources/capture/ids.h"

namespace kp::capture {
namespace {

// The recording window as Record and Play drive it.
class CRecorder : public IMovieRecorder {
 public:
  // Not owned. MovieRecorder sets it before handing the recorder out, and the methods here use it
  // without a check.
  CAVICaptureDlg* dlg = nullptr;
  bool Recording() const override { return dlg->Recording(); }
  void SetSixteenBitOutput(bool on) override { dlg->SetSixteenBitOutput(on); }
  void StartRecording() override {
    int done = 0;
    dlg->StartRecording(done);
  }
  void StopRecording() override { dlg->StopRecording(); }
  bool Play() override { return dlg->OnPlay() != 0; }
};

// The movie windows of one main dialog, kept as its child.
class CMovieWindows : public QObject {
 public:
  // The name is the key by which Windows, MovieDialog and ConverterDialog find this object. The
  // class has no Q_OBJECT, so findChild cannot tell it from other QObjects by type: the name must
  // stay the same in all these places and unique among the main dialog's direct children.
  explicit CMovieWindows(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("movieWindows")); }
  CAVICaptureDlg* capture = nullptr;
  CAVIConverterDlg* converter = nullptr;
  CRecorder recorder;
};

// Copies the movie part of the settings record into the form the recording dialog takes;
// TakeMovieSettings is the way back.
MovieSettings MovieSettingsOf(const CurrentSettingsRecord& s) {
  MovieSettings m;
  m.kind = s.movieKind;
  m.fileName = QString::fromStdString(s.moviePath);
  m.duration = s.movieDuration;
  m.captureWhilePreviewing = s.movieWhilePreviewing;
  m.fileIndexOn = s.movieIndexOn;
  // The index start and interval are narrowed to 16 bits, so they keep their value only from
  // -32768 to 32767.
  m.indexStart = static_cast<int16_t>(s.movieIndexStart);
  m.indexInterval = static_cast<int16_t>(s.movieIndexInterval);
  return m;
}

// Finds the holder or makes it on first use. The main dialog is its parent and deletes it, so
// callers must not.
CMovieWindows* Windows(CMyDialog* d) {
  auto* w = d->findChild<CMovieWindows*>(QStringLiteral("movieWindows"), Qt::FindDirectChildrenOnly);
  return w ? w : new CMovieWindows(d);
}

// Creates the recording dialog on first use and returns the same one afterwards. It receives the
// preview and camera current at that moment, and its first settings from the record.
CAVICaptureDlg* CaptureDialog(CMyDialog* d) {
  CMovieWindows* w = Windows(d);
  if (!w->capture) {
    const CurrentSettingsRecord& s = CurrentSettings();
    w->capture = new CAVICaptureDlg(d, s.preview, static_cast<KORCAM_WINDOW>(s.preview), s.camera);
    // Qt::Window gives the dialog a frame of its own although it is a child of the main dialog,
    // which still owns it.
    w->capture->setWindowFlag(Qt::Window);
    w->capture->SetSettings(MovieSettingsOf(s));
  }
  return w->capture;
}

// The commands read the settings from the dialog's controls: they are filled at its first showing.
CAVICaptureDlg* Filled(CAVICaptureDlg* dlg) {
  // A visible dialog is left alone. A hidden one is shown, filled and hidden again on each call,
  // not just the first.
  if (!dlg->isVisible()) {
    dlg->show();
    dlg->UpdateControls();
    dlg->hide();
  }
  return dlg;
}

void ShowAviSettings(CMyDialog* d) {
  // The controller runs the command before the window is created or shown.
  d->Controller().Execute(res::ID_AVI_SETTINGS);
  CAVICaptureDlg* dlg = CaptureDialog(d);
  d->ShowToolWindow(dlg);
  dlg->UpdateControls();
  dlg->activateWindow();
}

void SetRecordButton(CMyDialog* d, bool recording) {
  const CConsoleController::MovieButtons m = CConsoleController::MovieButtonsWhile(recording);
  if (auto* b = qobject_cast<QPushButton*>(d->GetDlgItem(res::IDC_RECORD)))
    b->setText(QString::fromStdString(m.recordText));
  if (QWidget* play = d->GetDlgItem(res::IDC_PLAY)) play->setEnabled(m.playEnabled);
}

void OnRecord(CMyDialog* d) {
  d->Controller().Record();
  // The button follows what the dialog really does after the command, so a recording that did not
  // start leaves the Record text in place. If no recording dialog exists yet, the button is not
  // touched.
  if (CAVICaptureDlg* dlg = d->MovieDialog()) SetRecordButton(d, dlg->Recording());
}

void OnConvert(CMyDialog* d) {
  CMovieWindows* w = Windows(d);
  if (!w->converter) {
    // Created once. The record's paths and kind are given here at creation; later changes arrive
    // through GiveMovieSettings.
    w->converter = new CAVIConverterDlg(d, CurrentSettings().camera);
    w->converter->setWindowFlag(Qt::Window);
    const CurrentSettingsRecord& s = CurrentSettings();
    w->converter->SetSettings(QString::fromStdString(s.converterSource),
                              QString::fromStdString(s.converterDestination), s.converterKind);
    w->converter->UpdateControls();
  }
  d->ShowToolWindow(w->converter);
  w->converter->activateWindow();
}

void OnExportPreset(CMyDialog* d) {
  const std::string serial = d->Controller().PresetSerialNumber();
  // An empty serial number ends the export before an exporter is made.
  if (serial.empty()) return;
  CPresetExporter exporter(CurrentSettings().camera, QString::fromStdString(serial));
  exporter.Run();
}

// Test-only (screenshots): PELLIX_CAPTURE_SHOW = "recording", "converter", "report" (About's Send
// Email) or "player:<path>" opens that window once the main dialog is up.
void ShowForScreenshot(CMyDialog* d) {
  const char* what = std::getenv("PELLIX_CAPTURE_SHOW");
  if (!what) return;
  const QString w = QString::fromUtf8(what);
  // The timer is bound to the main dialog, so it does not fire if the dialog is destroyed within
  // the 1.5 seconds.
  QTimer::singleShot(1500, d, [d, w] {
    if (w == QStringLiteral("recording")) {
      CAVICaptureDlg* dlg = CaptureDialog(d);
      MovieSettings m;
      m.kind = kMovieAvi24;
      m.fileName = QDir::tempPath() + QStringLiteral("/slide.avi");
      m.duration = -1;
      m.captureWhilePreviewing = 1;
      // Set before ShowAviSettings, whose UpdateControls puts these values into the controls from
      // which the recording then reads them.
      dlg->SetSettings(m);
      ShowAviSettings(d);
      dlg->move(d->x() + d->width() + 20, d->y());
      OnRecord(d);
    } else if (w == QStringLiteral("converter")) {
      OnConvert(d);
      // Replaces the settings OnConvert has just given, so this must come after it.
      Windows(d)->converter->SetSettings(QDir::tempPath() + QStringLiteral("/slide.kvi"),
                                         QDir::tempPath() + QStringLiteral("/slide.avi"), 2);
      Windows(d)->converter->UpdateControls();
    } else if (w == QStringLiteral("report")) {
      SendCameraReport(d, CurrentSettings().camera, EditionStrings().supportAddress);
    } else if (w.startsWith(QStringLiteral("player:"))) {
      // Drops the seven characters of "player:", so "player:/tmp/a.avi" opens "/tmp/a.avi".
      auto* p = new CAVIPreview(d, w.mid(7));
      // No pointer to the player is kept, so it deletes itself when closed.
      p->setAttribute(Qt::WA_DeleteOnClose);
      p->show();
    }
  });
}

}  // namespace

// Unlike CaptureDialog, this only looks: it returns null until something has needed the recording
// dialog.
CAVICaptureDlg* CMyDialog::MovieDialog() {
  auto* w = findChild<CMovieWindows*>(QStringLiteral("movieWindows"), Qt::FindDirectChildrenOnly);
  return w ? w->capture : nullptr;
}

// Creates the dialog if needed and fills its controls, so the recorder is ready to use. The
// returned object belongs to the window holder and lives as long as it does.
IMovieRecorder* CMyDialog::MovieRecorder() {
  CMovieWindows* w = Windows(this);
  w->recorder.dlg = Filled(CaptureDialog(this));
  return &w->recorder;
}

CAVIConverterDlg* CMyDialog::ConverterDialog() {
  auto* w = findChild<CMovieWindows*>(QStringLiteral("movieWindows"), Qt::FindDirectChildrenOnly);
  return w ? w->converter : nullptr;
}

// Reaches only windows that already exist. One created later reads the same record at its
// creation, so nothing is lost by skipping it here.
void CMyDialog::GiveMovieSettings() {
  const CurrentSettingsRecord& s = CurrentSettings();
  if (CAVICaptureDlg* m = MovieDialog()) {
    m->SetSettings(MovieSettingsOf(s));
    m->UpdateControls();
  }
  if (CAVIConverterDlg* c = ConverterDialog()) {
    c->SetSettings(QString::fromStdString(s.converterSource), QString::fromStdString(s.converterDestination),
                   s.converterKind);
    c->UpdateControls();
  }
}

// The reverse of GiveMovieSettings. A window that was never created leaves its part of the record
// unchanged.
void CMyDialog::TakeMovieSettings() {
  CurrentSettingsRecord& s = CurrentSettings();
  if (const CAVICaptureDlg* m = MovieDialog()) {
    const MovieSettings v = m->GetSettings();
    s.movieKind = v.kind;
    s.moviePath = v.fileName.toStdString();
    s.movieDuration = v.duration;
    s.movieWhilePreviewing = v.captureWhilePreviewing;
    s.movieIndexOn = v.fileIndexOn;
    s.movieIndexStart = v.indexStart;
    s.movieIndexInterval = v.indexInterval;
  }
  if (const CAVIConverterDlg* c = ConverterDialog()) {
    QString source, destination;
    // The kind is written straight into the record; the paths pass through locals because the
    // dialog gives QStrings and the record holds std::strings.
    c->GetSettings(source, destination, s.converterKind);
    s.converterSource = source.toStdString();
    s.converterDestination = destination.toStdString();
  }
}

void CMyDialog::RegisterMovieCommands() {
  OnCommand(res::ID_AVI_SETTINGS, [this] { ShowAviSettings(this); });
  OnCommand(res::ID_AVI_SETTINGS_BUTTON, [this] { ShowAviSettings(this); });
  OnCommand(res::ID_CONVERT_AVI, [this] { OnConvert(this); });
  OnCommand(res::ID_EXPORT_PRESET, [this] { OnExportPreset(this); });
  if (auto* record = qobject_cast<QPushButton*>(GetDlgItem(res::IDC_RECORD)))
    connect(record, &QPushButton::clicked, this, [this] { OnRecord(this); });
  if (auto* play = qobject_cast<QPushButton*>(GetDlgItem(res::IDC_PLAY)))
    connect(play, &QPushButton::clicked, this, [this] { m_controller.Play(); });
  ShowForScreenshot(this);
}

}  // namespace kp::capture
