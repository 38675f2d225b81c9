/*
 * Runs the movie settings dialog and the recordings made with it. Settings live in members:
 * SetSettings and UpdateControls carry them to the widgets, and ReadControls brings most of them
 * back before recording, playing or closing. StartRecording settles a final name, records into a
 * temporary file and hands both to FinishFile, which renames or converts. A timed recording does
 * this in one call, while an unlimited one leaves its two names in members until StopRecording
 * picks them up. Recording and playback stop the camera's stream first and restart the live
 * display afterwards.
 */
#include "capture/tools/video/avi_capture_dlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "capture/model/movie_rules.h"
#include "capture/tools/video/avi_capture_progress.h"
#include "capture/tools/video/movie_recorder.h"
#include "capture/tools/video/movie_ui.h"
#include "platform/ui/message_box.h"

namespace kp::capture {
namespace {

const QString kError = QStringLiteral("ERROR");
const QString kDestroyCaption = QStringLiteral("Error - Destroy Window");
const QString kDurationText = QStringLiteral("Please enter a duration in seconds in the AVI Capture Dialog.");

// The position here is both the list index and the kind number in m_kind. XVid stands last, so
// OnInitDialog can leave it out without shifting the others.
const char* const kKindTexts[] = {"8-bit raw KVI", "24-bit Standard AVI", "32-bit Standard AVI", "XVid AVI"};

// Every kind but raw gets the AVI filter, and so does -1, the index of a list with nothing
// selected.
QString KindFilter(int32_t kind) {
  return kind == kMovieRaw ? QStringLiteral("Movie RAW Files (*.kvi)|*.kvi|")
                           : QStringLiteral("Movie Files (*.avi)|*.avi|");
}

bool Exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

}  // namespace

CAVICaptureDlg::CAVICaptureDlg(QWidget* parent, QWidget* preview, KORCAM_WINDOW window, KORCAM_HANDLE camera)
    : kp::ui::CDialog(IDD_AVI_CAPTURE, parent), m_preview(preview), m_window(window), m_camera(camera) {
  setWindowTitle(QStringLiteral("AVI Capture Settings"));
  // Gives a widget its control number and hands it back, so the call can be nested in addWidget.
  auto id = [](QWidget* w, int i) {
    kp::ui::SetControlId(w, i);
    return w;
  };
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Video File Name:"), this), 0, 0);
  m_name = new QLineEdit(this);
  m_name->setMinimumWidth(300);
  grid->addWidget(id(m_name, IDC_FILE_NAME), 0, 1);
  auto* browse = new QPushButton(QStringLiteral("&Browse..."), this);
  grid->addWidget(id(browse, IDC_BROWSE), 0, 2);
  grid->addWidget(new QLabel(QStringLiteral("Video File Type:"), this), 1, 0);
  m_kindList = new QComboBox(this);
  grid->addWidget(id(m_kindList, IDC_KIND), 1, 1);
  layout->addLayout(grid);

  auto* durations = new QGroupBox(QStringLiteral("Duration (seconds)"), this);
  auto* dl = new QGridLayout(durations);
  m_d15 = new QRadioButton(QStringLiteral("15 sec"), durations);
  m_d30 = new QRadioButton(QStringLiteral("30 sec"), durations);
  m_d60 = new QRadioButton(QStringLiteral("60 sec"), durations);
  m_other = new QRadioButton(QStringLiteral("Other:"), durations);
  m_otherSeconds = new QLineEdit(durations);
  m_otherSeconds->setMaximumWidth(80);
  m_unlimited = new QRadioButton(QStringLiteral("Unlimited"), durations);
  dl->addWidget(id(m_d15, IDC_15), 0, 0);
  dl->addWidget(id(m_d30, IDC_30), 0, 1);
  dl->addWidget(id(m_d60, IDC_60), 0, 2);
  dl->addWidget(id(m_other, IDC_OTHER), 1, 0);
  dl->addWidget(id(m_otherSeconds, IDC_OTHER_SECONDS), 1, 1);
  dl->addWidget(id(m_unlimited, IDC_UNLIMITED), 1, 2);
  layout->addWidget(durations);

  m_previewBox = new QCheckBox(QStringLiteral("Capture While Previewing (may slow frame rate)"), this);
  layout->addWidget(id(m_previewBox, IDC_PREVIEWING));
  auto* index = new QHBoxLayout;
  m_indexBox = new QCheckBox(QStringLiteral("File Index Incrementation"), this);
  index->addWidget(id(m_indexBox, IDC_INDEX_ON));
  index->addWidget(new QLabel(QStringLiteral("Start"), this));
  m_start = new QLineEdit(this);
  index->addWidget(id(m_start, IDC_INDEX_START));
  index->addWidget(new QLabel(QStringLiteral("Interval"), this));
  m_interval = new QLineEdit(this);
  index->addWidget(id(m_interval, IDC_INDEX_INTERVAL));
  layout->addLayout(index);

  auto* buttons = new QHBoxLayout;
  m_record = new QPushButton(QStringLiteral("Record"), this);
  m_record->hide();  // recording is started from the main dialog
  buttons->addWidget(id(m_record, IDC_RECORD));
  auto* play = new QPushButton(QStringLiteral("&Play"), this);
  buttons->addWidget(id(play, IDC_PLAY));
  m_playShell = new QPushButton(QStringLiteral("Play in WMP"), this);
  buttons->addWidget(id(m_playShell, IDC_PLAY_SHELL));
  buttons->addStretch();
  auto* close = new QPushButton(QStringLiteral("&Close"), this);
  buttons->addWidget(id(close, IDC_CLOSE));
  layout->addLayout(buttons);

  connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
  // activated is emitted for the user's choice only, so setCurrentIndex in UpdateControls does not
  // run OnFileTypeChanged and rewrite the name.
  connect(m_kindList, &QComboBox::activated, this, [this] { OnFileTypeChanged(); });
  // clicked is not emitted by setChecked, so UpdateControls can select a button without changing
  // m_duration. The radio buttons share one parent, which makes Qt keep a single one checked.
  auto duration = [this](QRadioButton* b, int32_t seconds) {
    connect(b, &QRadioButton::clicked, this, [this, seconds] {
      m_duration = seconds;
      m_otherSeconds->setEnabled(false);
    });
  };
  duration(m_d15, 15);
  duration(m_d30, 30);
  duration(m_d60, 60);
  duration(m_unlimited, -1);
  // Picking Other takes what its box holds at that moment; seconds typed later reach m_duration
  // through ReadControls.
  connect(m_other, &QRadioButton::clicked, this, [this] {
    m_otherSeconds->setEnabled(true);
    m_duration = ParseDuration(m_otherSeconds->text().toStdString());
  });
  connect(m_previewBox, &QCheckBox::clicked, this, [this](bool on) { m_previewing = on ? 1 : 0; });
  connect(m_indexBox, &QCheckBox::clicked, this, [this](bool on) {
    m_indexOn = on ? 1 : 0;
    RefreshIndexControls();
  });
  connect(m_record, &QPushButton::clicked, this, [this] { OnRecord(); });
  connect(play, &QPushButton::clicked, this, [this] { OnPlay(); });
  connect(m_playShell, &QPushButton::clicked, this, [this] { OnPlayInShell(); });
  connect(close, &QPushButton::clicked, this, [this] { OnClose(); });
}

CAVICaptureDlg::~CAVICaptureDlg() {
  // A running recording ends (and its file is finished) before the recorder goes.
  if (m_recording) StopRecording();
}

// The list is filled before UpdateControls, which can only select an index that exists. Clearing
// it first keeps the entries from doubling if the dialog is initialised again.
void CAVICaptureDlg::OnInitDialog() {
  m_recorder.reset();
  m_kindList->clear();
  const int kinds = korcam_movie_codec_present(KORCAM_MOVIE_XVID) ? 4 : 3;
  for (int i = 0; i < kinds; ++i) m_kindList->addItem(QString::fromLatin1(kKindTexts[i]));
  RefreshIndexControls();
  UpdateControls();
  m_recording = 0;
}

// The count tells it: OnInitDialog adds 4 entries with the encoder and 3 without, so the answer is
// false until it has run.
bool CAVICaptureDlg::XvidListed() const { return m_kindList->count() == 4; }

// Only the numbering controls are refreshed here; the others show the new values after
// UpdateControls. With numbering off the given numbers are replaced: fileIndexOn 0 with start 5
// and interval 2 reads back as start 0 and interval 1.
void CAVICaptureDlg::SetSettings(const MovieSettings& s) {
  m_kind = s.kind;
  m_fileName = s.fileName;
  m_duration = s.duration;
  m_previewing = s.captureWhilePreviewing;
  m_indexOn = s.fileIndexOn;
  m_indexStart = s.indexStart;
  m_indexInterval = s.indexInterval;
  RefreshIndexControls();
}

// Returns the members, not what is on screen: a name typed into the box reaches m_fileName when
// the kind changes or the dialog closes. The initialiser is positional, so it must follow the
// field order of MovieSettings.
MovieSettings CAVICaptureDlg::GetSettings() const {
  return MovieSettings{m_kind, m_fileName, m_duration, m_previewing, m_indexOn, m_indexStart, m_indexInterval};
}

// Switching numbering off resets it to start 0, interval 1 and counter 0, and switching it on
// again begins from there. The fields show the members, which take typed numbers only in
// StartRecording.
void CAVICaptureDlg::RefreshIndexControls() {
  m_indexBox->setChecked(m_indexOn != 0);
  if (!m_indexOn) {
    m_indexStart = 0;
    m_indexInterval = 1;
    m_indexCounter = 0;
  }
  m_start->setText(QString::number(m_indexStart));
  m_interval->setText(QString::number(m_indexInterval));
  m_start->setEnabled(m_indexOn != 0);
  m_interval->setEnabled(m_indexOn != 0);
}

void CAVICaptureDlg::UpdateControls() {
  // A kind the list lacks (XVid without its encoder) selects nothing; recording then refuses it.
  m_kindList->setCurrentIndex(m_kind >= 0 && m_kind < m_kindList->count() ? m_kind : -1);
  // A value without a button of its own goes to Other: 45 checks Other and writes 45 into its box.
  QRadioButton* fixed = m_duration == 15   ? m_d15
                        : m_duration == 30 ? m_d30
                        : m_duration == 60 ? m_d60
                        : m_duration == -1 ? m_unlimited
                                           : nullptr;
  if (fixed) {
    fixed->setChecked(true);
    m_otherSeconds->setEnabled(false);
  } else {
    m_other->setChecked(true);
    m_otherSeconds->setEnabled(true);
    m_otherSeconds->setText(QString::number(m_duration));
  }
  m_name->setText(m_fileName);
  m_previewBox->setChecked(m_previewing != 0);
  m_playShell->setEnabled(m_kind != kMovieRaw);
  RefreshIndexControls();
}

// Takes kind, duration and previewing from the widgets; the file name and the numbering fields are
// left to the callers. m_kind becomes -1 when nothing is selected, which StartRecording tests for.
void CAVICaptureDlg::ReadControls() {
  m_kind = m_kindList->currentIndex();
  if (m_unlimited->isChecked())
    m_duration = -1;
  else if (m_d15->isChecked())
    m_duration = 15;
  else if (m_d30->isChecked())
    m_duration = 30;
  else if (m_d60->isChecked())
    m_duration = 60;
  else if (m_other->isChecked())
    m_duration = ParseDuration(m_otherSeconds->text().toStdString());
  m_previewing = m_previewBox->isChecked() ? 1 : 0;
}

bool CAVICaptureDlg::Question(const QString& text) {
  return kp::ui::MessageBox(this, text, QString(), kp::ui::MB_YESNO) == kp::ui::IDYES;
}

// Locks the settings for the length of a recording and frees them afterwards. OnRecord goes by the
// button's caption, so the caption must change together with the recording state. The seconds box
// is freed only if Other is checked.
void CAVICaptureDlg::SetRecordingUi(bool idle) {
  m_record->setText(idle ? QStringLiteral("Record") : QStringLiteral("Stop"));
  for (QWidget* w :
       std::initializer_list<QWidget*>{m_name, m_kindList, m_d15, m_d30, m_d60, m_other, m_unlimited, m_previewBox})
    w->setEnabled(idle);
  m_otherSeconds->setEnabled(idle && m_other->isChecked());
}

bool CAVICaptureDlg::StopStream() {
  if (korcam_stream_control(m_camera, KORCAM_STREAM_STOP, nullptr)) return true;
  kp::ui::MessageBox(this, QStringLiteral("Stop Streaming Failed"), kDestroyCaption);
  return false;
}

void CAVICaptureDlg::RestartDisplay() {
  if (!korcam_stream_control(m_camera, KORCAM_STREAM_WINDOW, m_window))
    kp::ui::MessageBox(this, QStringLiteral("Start Display Failed"), kDestroyCaption);
}

std::string CAVICaptureDlg::IndexedFinalName(const std::string& name) const {
  return BuildIndexedName(name, m_indexStart, m_indexInterval, m_indexCounter);
}

// The refusals come first and return 0 before the stream is stopped or the controls are locked.
// The timed branch returns when the recording is over; the unlimited branch returns with the
// recorder running and done still 0, and StopRecording completes the work.
int CAVICaptureDlg::StartRecording(int& done) {
  ReadControls();
  if (m_indexOn) {
    // toInt gives 0 for text that is not a number. SkipUsedIndexes receives Exists to test names
    // on disk, and a false result ends the attempt.
    m_indexStart = static_cast<int16_t>(m_start->text().toInt());
    m_indexInterval = static_cast<int16_t>(m_interval->text().toInt());
    if (!SkipUsedIndexes(m_name->text().toStdString(), m_indexStart, m_indexInterval, m_indexCounter, Exists)) return 0;
  }
  done = 0;
  if (m_recording) {
    kp::ui::MessageBox(this, QStringLiteral("Already Recording"), kError);
    return 0;
  }
  if (m_kind < 0 || m_kind >= m_kindList->count()) return 0;  // no kind selected
  // A recording that could not be converted would be lost: the encoder is checked before.
  if (m_kind == kMovieXvid && !korcam_movie_codec_present(KORCAM_MOVIE_XVID)) {
    kp::ui::MessageBox(this,
                       QStringLiteral("Unable to save video in XVID.\nPlease verify that the XVID codec is installed."),
                       QStringLiteral("Codec Error"));
    return 0;
  }
  // Only an empty box opens the save dialog, and cancelling there ends the attempt. The chosen
  // name gets the kind's extension before it is shown and stored.
  QString name = m_name->text();
  if (name.isEmpty()) {
    name = MovieFiles().AskSave(this, KindFilter(m_kind));
    if (name.isEmpty()) return 0;
    if (!name.endsWith(QLatin1String(MovieExtension(m_kind)))) name += QLatin1String(MovieExtension(m_kind));
    m_name->setText(name);
    m_fileName = name;
  }
  // The number goes in first, and the extension is added only if the result lacks it. The box
  // keeps the plain name, so the next recording is numbered from the same base.
  std::string final = name.toStdString();
  if (m_indexOn) final = IndexedFinalName(final);
  if (!EndsWith(final, MovieExtension(m_kind))) final += MovieExtension(m_kind);
  // The question is about the file that will be replaced: the final name.
  if (Exists(final) && !Question(QStringLiteral("File ") + QString::fromStdString(final) +
                                 QStringLiteral(" already exits. Do you want to overwrite it?")))
    return 0;
  // Recording into a temporary file leaves an existing final file as it is until FinishFile runs.
  const std::string temp = TemporaryName(final);

  SetRecordingUi(false);
  if (!m_recorder) m_recorder = std::make_unique<CMovieRecorder>(this);
  // The controls are already locked here, so this exit has to free them itself.
  if (m_other->isChecked() && ParseDuration(m_otherSeconds->text().toStdString()) == 0) {
    kp::ui::MessageBox(this, kDurationText, kError);
    SetRecordingUi(true);
    done = 1;
    return 1;
  }

  // The stream is stopped before the recorder takes the camera. Without previewing, the live
  // window is hidden just for the length of the call.
  if (m_duration != -1) {
    StopStream();
    int result;
    if (m_previewing) {
      result = m_recorder->RecordTimedWithDisplay(m_camera, temp, m_duration, m_window);
    } else {
      if (m_preview) m_preview->hide();
      result = m_recorder->RecordTimed(m_camera, temp, m_duration);
      if (m_preview) m_preview->show();
    }
    done = 1;
    // The counter moves on whatever the result, so a cancelled or failed recording uses up its
    // number too.
    ++m_indexCounter;
    RestartDisplay();
    // Result 1 is a finished recording and the only one passed to FinishFile; 2 is a bad file
    // name, 0 a cancel, and other values are errors described by korcam_last_error.
    if (result == 1) {
      FinishFile(temp, final);
      m_lastRecorded = QString::fromStdString(final);
    } else if (result == 2) {
      kp::ui::MessageBox(this, QStringLiteral("The specified file name is not valid."), kError);
    } else if (result == 0) {
      MovieDebug(QStringLiteral("User canceled the capture."));
    } else {
      const QString text = QStringLiteral("Error in file capture: %1").arg(korcam_last_error());
      MovieDebug(text);
      kp::ui::MessageBox(this, text, kError);
    }
    SetRecordingUi(true);
    return 1;
  }

  StopStream();
  // From here the recording only gets started: the preview stays hidden and the controls stay
  // locked until StopRecording.
  int started;
  if (m_previewing) {
    started = m_recorder->StartWithDisplay(m_camera, temp, m_window);
  } else {
    if (m_preview) m_preview->hide();
    started = m_recorder->Start(m_camera, temp);
  }
  ++m_indexCounter;
  if (!started) {
    // Not recording: the live view and the controls come back at once.
    RestartDisplay();
    if (m_preview) m_preview->show();
    SetRecordingUi(true);
    done = 1;
    return 1;
  }
  m_recording = 1;
  // The counter has already moved on, so this name could not be built again later; StopRecording
  // works from these copies.
  m_finalName = final;
  m_tempName = temp;
  return 1;
}

// Ends an unlimited recording. m_recording is cleared whatever Stop returns, so OnClose and the
// destructor do not stop it a second time. After a failed Stop the temporary file is neither
// renamed nor converted.
int CAVICaptureDlg::StopRecording() {
  if (!m_recording || !m_recorder) {
    kp::ui::MessageBox(this, QStringLiteral("Not Recording"), kError);
    return 0;
  }
  const int ok = m_recorder->Stop(m_camera);
  m_recording = 0;
  RestartDisplay();
  if (m_preview) m_preview->show();
  if (ok) {
    FinishFile(m_tempName, m_finalName);
  } else {
    const QString text = QStringLiteral("Error in file capture: %1").arg(korcam_last_error());
    MovieDebug(text);
    kp::ui::MessageBox(this, text, kError);
  }
  SetRecordingUi(true);
  return 1;
}

// Relies on m_kind still being the kind the recording began with; the locked kind list keeps the
// user from changing it meanwhile.
void CAVICaptureDlg::FinishFile(const std::string& temp, const std::string& final) {
  const QString tempQ = QString::fromStdString(temp);
  const QString finalQ = QString::fromStdString(final);
  auto kept = [&](const QString& first) {
    kp::ui::MessageBox(this, first + QStringLiteral("\nThe recording is kept in ") + tempQ, kError);
  };
  if (m_kind == kMovieRaw) {
    // QFile::rename does not replace an existing file, so the old one has to go first. If it
    // cannot be removed, the rename fails as well and the user learns where the recording is.
    if (QFileInfo::exists(finalQ) && !QFile::remove(finalQ)) MovieDebug(QStringLiteral("Could not delete ") + finalQ);
    if (!QFile::rename(tempQ, finalQ)) kept(QStringLiteral("Could not rename the recording."));
    return;
  }
  // Indexed by m_kind; entry 0 is never read, because the raw kind has returned above.
  static const char* const kTexts[] = {"", "Converting AVI file to a RGB 24-bit standard format. Please be patient.",
                                       "Converting AVI file to a RGB 32-bit standard format. Please be patient.",
                                       "Converting AVI file to the Xvid format. Please be patient."};
  // Zero seconds gives a window with text only and no Cancel. The conversion holds the
  // user-interface thread, so the window has to be painted before the call.
  CAVICaptureProgress progress(this, 0, QString::fromLatin1(kTexts[m_kind]));
  progress.show();
  progress.repaint();
  QApplication::processEvents();
  // The target comes first, the source second. m_kind is passed unchanged, so the kind numbers
  // here must match the SDK's.
  const int32_t ok = korcam_convert_movie(m_camera, final.c_str(), temp.c_str(), m_kind);
  progress.hide();
  if (!ok) {
    kept(m_kind == kMovieXvid ? QStringLiteral("Failed to convert to xvid.")
                              : QStringLiteral("Error in file conversion."));
    return;
  }
  // Deleted only after the conversion has reported success; until then it is the one file sure to
  // hold the recording.
  if (!QFile::remove(tempQ)) kp::ui::MessageBox(this, QStringLiteral("Could not delete temporary file."), QString());
}

// The stream stops and the preview hides while Play runs, then both come back. OnInitDialog and
// OnClose drop the recorder, so it is made again here when needed.
int CAVICaptureDlg::OnPlay() {
  ReadControls();
  StopStream();
  if (m_preview) m_preview->hide();
  if (!m_recorder) m_recorder = std::make_unique<CMovieRecorder>(this);
  m_recorder->Play(m_camera, m_lastRecorded);
  RestartDisplay();
  if (m_preview) m_preview->show();
  return 1;
}

void CAVICaptureDlg::OnRecord() {
  if (m_sixteenBit) {
    kp::ui::MessageBox(this, QStringLiteral("Cannot capture video when 16-bit mode is enabled."), QString());
    return;
  }
  // StartRecording can return before it writes done, so it starts at 0.
  int done = 0;
  if (m_record->text() == QStringLiteral("Record"))
    StartRecording(done);
  else
    StopRecording();
}

// The filter follows the list's current choice. A cancelled dialog leaves the box and m_fileName
// as they were.
void CAVICaptureDlg::OnBrowse() {
  const QString chosen = MovieFiles().AskOpen(this, KindFilter(m_kindList->currentIndex()));
  if (chosen.isEmpty()) return;
  m_fileName = QString::fromStdString(ChosenName(chosen.toStdString(), m_kindList->currentIndex()));
  m_name->setText(m_fileName);
}

void CAVICaptureDlg::OnFileTypeChanged() {
  m_kind = m_kindList->currentIndex();
  m_fileName = QString::fromStdString(NameForKind(m_name->text().toStdString(), m_kind));
  m_name->setText(m_fileName);
  m_playShell->setEnabled(m_kind != kMovieRaw);
}

void CAVICaptureDlg::OnPlayInShell() {
  // The last recorded file wins over the name in the box. The open dialog appears only when there
  // is none, and its choice also becomes the dialog's file name.
  QString path = m_lastRecorded;
  if (path.isEmpty()) {
    const QString chosen = MovieFiles().AskOpen(this, KindFilter(m_kind));
    if (chosen.isEmpty()) return;
    path = QString::fromStdString(ChosenName(chosen.toStdString(), m_kind));
    m_fileName = path;
    m_name->setText(path);
  }
  if (!QFileInfo::exists(path)) {
    kp::ui::MessageBox(this, QStringLiteral("The specified file does not exists."), kError);
    return;
  }
  if (!MovieFiles().OpenWithDesktop(path)) kp::ui::MessageBox(this, QStringLiteral("Execution error."), kError);
}

// Other with an empty box or 0 keeps the dialog open for a correction. A bad folder only clears
// the name, and the dialog still hides.
void CAVICaptureDlg::OnClose() {
  const bool badOther = m_other->isChecked() && (m_otherSeconds->text().isEmpty() || m_otherSeconds->text() == "0");
  if (badOther) {
    kp::ui::MessageBox(this, kDurationText, kError);
  } else {
    // Closing ends a running recording first, so its file is finished.
    if (m_recording) StopRecording();
    m_recorder.reset();
    ReadControls();
  }
  const QString name = m_name->text();
  const QString folder = QFileInfo(name).path();
  // A name without a slash has no folder to check: clip.avi passes, while /none/clip.avi is
  // refused if /none does not exist.
  if (name.isEmpty() || !name.contains(QLatin1Char('/')) || QDir(folder).exists()) {
    m_fileName = name;
  } else {
    kp::ui::MessageBox(this, QStringLiteral("The location to save the file is not valid."), QString());
    m_fileName.clear();
    m_name->clear();
  }
  if (!badOther) hide();
}

// QDialog calls this for Escape, which therefore takes the same route as the Close button.
void CAVICaptureDlg::reject() { OnClose(); }

void CAVICaptureDlg::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps Qt from closing the window itself; OnClose decides whether it hides
  // or stays.
  event->ignore();
  OnClose();
}

}  // namespace kp::capture
