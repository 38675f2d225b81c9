// The movie dialog, recorder, progress window, converter and player, driven with the simulated camera.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>

#include "capture/main/capture_fixture.h"
#include "capture/tools/video/avi_capture_dlg.h"
#include "capture/tools/video/avi_capture_progress.h"
#include "capture/tools/video/avi_converter_dlg.h"
#include "capture/tools/video/avi_preview.h"
#include "capture/tools/video/movie_recorder.h"
#include "capture/tools/video/movie_ui.h"
#include "platform/korcamapi/korcamapi_sim.h"
#include "support/test_env.h"

namespace kp::capture::test {
namespace {

namespace fs = std::filesystem;

// Answers file questions from a queue; records what was opened with the desktop.
class ScriptedFiles : public IMovieFiles {
 public:
  // The object installs itself as the file provider for its lifetime and clears the provider at
  // the end, so two of them must not be alive at once.
  ScriptedFiles() { SetMovieFiles(this); }
  ~ScriptedFiles() override { SetMovieFiles(nullptr); }
  QString AskOpen(QWidget*, const QString& filter) override { return Next(filter); }
  QString AskSave(QWidget*, const QString& filter) override { return Next(filter); }
  bool OpenWithDesktop(const QString& path) override {
    opened << path;
    return true;
  }
  std::deque<QString> answers;
  QStringList filters, opened;

 private:
  // The filter is recorded even when no answer is left. An empty queue returns a null string,
  // which the dialogs take as a cancelled question; tests use this to cancel.
  QString Next(const QString& filter) {
    filters << filter;
    if (answers.empty()) return QString();
    QString a = answers.front();
    answers.pop_front();
    return a;
  }
};

// The folder is emptied first, since many tests check that a file is absent or expect no overwrite
// question, and leftovers of an earlier run would upset both.
fs::path Folder(const std::string& name) {
  const fs::path dir = kp::test::TempRoot() / "movies" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

// Cuts the result to the bytes really read, so a missing file gives an empty string and a short
// one gives fewer than n characters. A comparison with a file signature then simply fails.
std::string Head(const fs::path& p, size_t n = 4) {
  std::ifstream in(p, std::ios::binary);
  std::string s(n, '\0');
  in.read(s.data(), n);
  return s.substr(0, size_t(in.gcount()));
}

// Runs the movie dialog against the simulated camera with a clock moved by hand and a progress
// window replaced by a function, so timed recordings end without real waiting.
class MovieDialogTest : public CaptureTest {
 protected:
  void SetUp() override {
    CaptureTest::SetUp();
    Attach("colour5m:noise=0");
    camera = OpenIntoSettings();
    ASSERT_NE(camera, nullptr);
    // A small window keeps the recordings short to convert.
    const KORCAM_FRAME_FORMAT f{976, 732, 640, 480, 0, 1, 0, 1, 0};
    ASSERT_TRUE(korcam_set_format(camera, &f, 30.0f));
    // Timed recordings last a second of camera time, whatever the duration asked for.
    korcam_sim::drive_clock(true);
    // Stands in for the modal progress window: it notes what it was asked to show, moves the
    // camera clock 1000 ms so frames get recorded, and returns false to mean cancelled.
    CMovieRecorder::SetProgressRunner([this](QWidget*, int seconds, const QString& text) {
      progressSeconds = seconds;
      progressText = text;
      korcam_sim::advance_clock(1000);
      return !cancelProgress;
    });
    // The dialog keeps using the preview widget and the camera, so it has to be destroyed before
    // either of them.
    dlg = std::make_unique<CAVICaptureDlg>(nullptr, &preview, static_cast<KORCAM_WINDOW>(&preview), camera);
  }
  void TearDown() override {
    // The dialog is destroyed while the runner and the driven clock are still in place, since
    // closing it may still stop a stream; the base class then takes down the camera.
    dlg.reset();
    CMovieRecorder::SetProgressRunner(nullptr);
    korcam_sim::drive_clock(false);
    CaptureTest::TearDown();
  }
  // Settings go in before the controls are refreshed, because recording works from what the
  // controls show.
  void Open(const MovieSettings& s) {
    dlg->SetSettings(s);
    dlg->show();
    dlg->UpdateControls();
  }
  MovieSettings Settings(int32_t kind, const fs::path& name, int32_t duration = 30) {
    MovieSettings s;
    s.kind = kind;
    s.fileName = Q(name);
    s.duration = duration;
    return s;
  }
  // Gives null when the id belongs to a widget of another type. Callers use the result directly,
  // so type and id must match.
  template <class T>
  T* Item(int id) {
    return qobject_cast<T*>(dlg->GetDlgItem(id));
  }

  KORCAM_HANDLE camera = nullptr;
  QWidget preview;
  std::unique_ptr<CAVICaptureDlg> dlg;
  ScriptedFiles files;
  int progressSeconds = 0;
  QString progressText;
  bool cancelProgress = false;
};

// The camera writes run.tmp first, and the conversion turns it into run.avi. Starting done at -1
// makes the expected 1 prove that the call set it.
TEST_F(MovieDialogTest, TimedAviRecordingIsConvertedAndItsTemporaryFileRemoved) {
  const fs::path dir = Folder("timed");
  Open(Settings(kMovieAvi24, dir / "run.avi", 15));
  int done = -1;
  EXPECT_EQ(dlg->StartRecording(done), 1);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(progressSeconds, 15);
  EXPECT_EQ(progressText, "Capturing AVI file... Please be patient.");
  EXPECT_TRUE(fs::exists(dir / "run.avi"));
  EXPECT_EQ(Head(dir / "run.avi"), "RIFF");
  EXPECT_FALSE(fs::exists(dir / "run.tmp"));
  EXPECT_EQ(dlg->LastRecordedFile(), Q(dir / "run.avi"));
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
  EXPECT_EQ(korcam_stream_state(camera, 0), KORCAM_STATE_WINDOW);  // the live view is back
  EXPECT_TRUE(Item<QLineEdit>(CAVICaptureDlg::IDC_FILE_NAME)->isEnabled());
}

// The question must name run.kvi, the file that would be lost, and not the typed name "run" or the
// temporary file.
TEST_F(MovieDialogTest, RawRecordingReplacesAnExistingFileAfterTheQuestionForTheFinalName) {
  const fs::path dir = Folder("raw");
  std::ofstream(dir / "run.kvi") << "old";
  boxes.answers = {kp::ui::IDYES};
  Open(Settings(kMovieRaw, dir / "run", 15));  // the extension is added before the question
  int done = 0;
  dlg->StartRecording(done);
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_EQ(boxes.texts[0], "File " + Q(dir / "run.kvi") + " already exits. Do you want to overwrite it?");
  EXPECT_EQ(Head(dir / "run.kvi"), "KVI1");
  EXPECT_FALSE(fs::exists(dir / "run.tmp"));

  // The file from the first recording now exists, so the same question comes again. Answering No
  // returns 0 and must leave the file as it was; its size is compared.
  boxes.answers = {kp::ui::IDNO};
  const auto before = fs::file_size(dir / "run.kvi");
  EXPECT_EQ(dlg->StartRecording(done), 0);
  EXPECT_EQ(fs::file_size(dir / "run.kvi"), before);
}

// Number 10 is taken, so the first recording moves on by the interval to 15. The next one
// continues at 20 without a question, because numbering avoids present files instead of
// overwriting them.
TEST_F(MovieDialogTest, NumberingSkipsPresentFilesAndAdvancesPerRecording) {
  const fs::path dir = Folder("numbered");
  std::ofstream(dir / "run10.kvi") << "x";
  MovieSettings s = Settings(kMovieRaw, dir / "run.kvi", 15);
  s.fileIndexOn = 1;
  s.indexStart = 10;
  s.indexInterval = 5;
  Open(s);
  int done = 0;
  dlg->StartRecording(done);
  EXPECT_EQ(Head(dir / "run15.kvi"), "KVI1");
  dlg->StartRecording(done);
  EXPECT_EQ(Head(dir / "run20.kvi"), "KVI1");
  EXPECT_EQ(dlg->LastRecordedFile(), Q(dir / "run20.kvi"));
  EXPECT_TRUE(boxes.texts.isEmpty());
}

// With an interval of 0 the next number after 4 is 4 again, so no free name can be found. The call
// must return 0 and not search forever; the untouched progress seconds show that no recording
// began.
TEST_F(MovieDialogTest, IntervalZeroOnAPresentIndexedFileDoesNothing) {
  const fs::path dir = Folder("interval0");
  std::ofstream(dir / "run4.kvi") << "x";
  MovieSettings s = Settings(kMovieRaw, dir / "run.kvi", 15);
  s.fileIndexOn = 1;
  s.indexStart = 4;
  s.indexInterval = 0;
  Open(s);
  int done = -1;
  EXPECT_EQ(dlg->StartRecording(done), 0);
  EXPECT_EQ(progressSeconds, 0);
  EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST_F(MovieDialogTest, OtherDurationZeroIsRefusedWithControlsBack) {
  const fs::path dir = Folder("other0");
  Open(Settings(kMovieRaw, dir / "run.kvi", 45));
  // The box is changed after the settings were applied, so the 0 in the control counts and not the
  // 45 passed in.
  Item<QLineEdit>(CAVICaptureDlg::IDC_OTHER_SECONDS)->setText("0");
  int done = 0;
  EXPECT_EQ(dlg->StartRecording(done), 1);
  // The refused start still returns 1 with done set to 1, meaning that nothing is left running and
  // the controls are free again.
  EXPECT_EQ(done, 1);
  EXPECT_EQ(boxes.texts, QStringList{"Please enter a duration in seconds in the AVI Capture Dialog."});
  EXPECT_EQ(boxes.captions, QStringList{"ERROR"});
  EXPECT_TRUE(Item<QComboBox>(CAVICaptureDlg::IDC_KIND)->isEnabled());
  EXPECT_EQ(progressSeconds, 0);
}

// A cancelled recording leaves neither the temporary nor the final file. The second half repeats
// it while previewing, where the files must vanish as well but no message may appear.
TEST_F(MovieDialogTest, CancelDeletesTheRecordingAndTellsOnlyWithoutPreviewing) {
  const fs::path dir = Folder("cancel");
  cancelProgress = true;
  Open(Settings(kMovieRaw, dir / "run.kvi", 15));
  int done = 0;
  dlg->StartRecording(done);
  EXPECT_FALSE(fs::exists(dir / "run.tmp"));
  EXPECT_FALSE(fs::exists(dir / "run.kvi"));
  EXPECT_EQ(boxes.texts, QStringList{"File capture was canceled by the user."});

  // Cleared so that the check at the end sees only messages of the second recording.
  boxes.texts.clear();
  MovieSettings s = Settings(kMovieRaw, dir / "run.kvi", 15);
  s.captureWhilePreviewing = 1;
  dlg->SetSettings(s);
  dlg->UpdateControls();
  dlg->StartRecording(done);
  EXPECT_FALSE(fs::exists(dir / "run.tmp"));
  EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST_F(MovieDialogTest, FailedConversionKeepsTheRecordingAndSaysWhere) {
  const fs::path dir = Folder("failed");
  // A recorded file cannot replace a directory, so the last step fails even though the overwrite
  // question is answered with Yes.
  fs::create_directories(dir / "run.avi");  // a folder where the movie should go: the rename fails
  boxes.answers = {kp::ui::IDYES};
  Open(Settings(kMovieAvi24, dir / "run.avi", 15));
  int done = 0;
  dlg->StartRecording(done);
  // The count is asserted before the second text is read, as a missing failure message would
  // otherwise index past the end.
  ASSERT_EQ(boxes.texts.size(), 2);  // the overwrite question, then the failure
  EXPECT_TRUE(boxes.texts[1].contains(Q(dir / "run.tmp"))) << boxes.texts[1].toStdString();
  // The temporary file still has the raw signature, so the user can convert it again by hand.
  EXPECT_EQ(Head(dir / "run.tmp"), "KVI1");
}

// Returning 1 with done at 0 means started and still running, unlike a timed recording, which is
// finished when the call returns. While it runs, the settings are locked and the button reads
// "Stop".
TEST_F(MovieDialogTest, UnlimitedRecordingRunsUntilStoppedAndClosingStopsIt) {
  const fs::path dir = Folder("unlimited");
  Open(Settings(kMovieRaw, dir / "long.kvi", -1));
  int done = -1;
  EXPECT_EQ(dlg->StartRecording(done), 1);
  EXPECT_EQ(done, 0);
  EXPECT_TRUE(dlg->Recording());
  EXPECT_FALSE(Item<QComboBox>(CAVICaptureDlg::IDC_KIND)->isEnabled());
  EXPECT_EQ(Item<QPushButton>(CAVICaptureDlg::IDC_RECORD)->text(), "Stop");
  // No progress window moves the clock for an unlimited recording, so the test advances it itself
  // to get half a second of camera time.
  korcam_sim::advance_clock(500);
  // Closing must end the recording properly: the file gets its final name, no run remains in the
  // temporary one, and the live view returns.
  dlg->OnClose();
  EXPECT_FALSE(dlg->Recording());
  EXPECT_EQ(Head(dir / "long.kvi"), "KVI1");
  EXPECT_FALSE(fs::exists(dir / "long.tmp"));
  EXPECT_EQ(korcam_stream_state(camera, 0), KORCAM_STATE_WINDOW);
}

// The parent folder does not exist, so the recording file cannot be created. Everything switched
// for the recording has to be undone: button text, controls, preview and live stream.
TEST_F(MovieDialogTest, FailedUnlimitedStartDoesNotEnterTheRecordingState) {
  const fs::path dir = Folder("nostart");
  Open(Settings(kMovieRaw, dir / "missing" / "long.kvi", -1));
  int done = 0;
  EXPECT_EQ(dlg->StartRecording(done), 1);
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(dlg->Recording());
  EXPECT_EQ(boxes.texts, QStringList{"Could not start AVI capture."});
  EXPECT_EQ(Item<QPushButton>(CAVICaptureDlg::IDC_RECORD)->text(), "Record");
  EXPECT_TRUE(Item<QComboBox>(CAVICaptureDlg::IDC_KIND)->isEnabled());
  // Accepts a preview embedded in another widget without asking for visibility, since that would
  // also depend on its parent being shown.
  EXPECT_TRUE(preview.isVisible() || !preview.isWindow());
  EXPECT_EQ(korcam_stream_state(camera, 0), KORCAM_STATE_WINDOW);
}

TEST_F(MovieDialogTest, SixteenBitOutputRefusesRecording) {
  // The settings are otherwise valid and unlimited, so the 16-bit mode is the only reason to
  // refuse.
  Open(Settings(kMovieRaw, Folder("16") / "a.kvi", -1));
  dlg->SetSixteenBitOutput(true);
  dlg->OnRecord();
  EXPECT_EQ(boxes.texts, QStringList{"Cannot capture video when 16-bit mode is enabled."});
  EXPECT_FALSE(dlg->Recording());
}

TEST_F(MovieDialogTest, KindChangeAndBrowseKeepTheExtensionInStep) {
  const fs::path dir = Folder("names");
  Open(Settings(kMovieRaw, dir / "a.kvi"));
  auto* kinds = Item<QComboBox>(CAVICaptureDlg::IDC_KIND);
  // The movie kind is used as the row of the combo box, so the order of the entries has to match
  // the values of the kinds.
  kinds->setCurrentIndex(kMovieAvi32);
  dlg->OnFileTypeChanged();
  EXPECT_EQ(Item<QLineEdit>(CAVICaptureDlg::IDC_FILE_NAME)->text(), Q(dir / "a.avi"));
  EXPECT_TRUE(Item<QPushButton>(CAVICaptureDlg::IDC_PLAY_SHELL)->isEnabled());
  // The chosen name ends in .kvi while the kind is AVI. The kind wins: the name becomes b.avi, and
  // the filter offers only *.avi.
  files.answers = {Q(dir / "b.kvi")};
  dlg->OnBrowse();
  EXPECT_EQ(Item<QLineEdit>(CAVICaptureDlg::IDC_FILE_NAME)->text(), Q(dir / "b.avi"));
  EXPECT_EQ(files.filters.last(), "Movie Files (*.avi)|*.avi|");
}

// A missing path must give the message and never reach the desktop. The second name has to exist
// on disk, or it would be stopped by the same check.
TEST_F(MovieDialogTest, PlayInDesktopOpensThePathOrSaysItIsMissing) {
  const fs::path dir = Folder("shell");
  Open(Settings(kMovieAvi24, dir / "a.avi"));
  files.answers = {Q(dir / "gone.avi")};
  dlg->OnPlayInShell();
  EXPECT_EQ(boxes.texts, QStringList{"The specified file does not exists."});
  EXPECT_TRUE(files.opened.isEmpty());
  // A name with shell characters is handed over as it stands.
  const fs::path odd = dir / "a;$(x).avi";
  std::ofstream(odd) << "x";
  files.answers = {Q(odd)};
  dlg->OnPlayInShell();
  EXPECT_EQ(files.opened, QStringList{Q(odd)});
}

// The ticks are called directly and no event loop runs in between, so the test does not depend on
// real seconds. With 3 seconds, ticks one and two update the text and the third accepts and closes
// the window.
TEST(MovieProgressWindow, CountsTheSecondsAndEndsAfterTheLast) {
  CAVICaptureProgress p(nullptr, 3, "Capturing");
  p.show();
  EXPECT_EQ(p.windowTitle(), "Pellix Capture");
  EXPECT_EQ(p.LabelText(), "Capturing (0 s/ 3 s)");
  EXPECT_TRUE(p.CancelVisible());
  p.OnTick();
  EXPECT_EQ(p.LabelText(), "Capturing (1s / 3s)");
  p.OnTick();
  EXPECT_EQ(p.LabelText(), "Capturing (2s / 3s)");
  EXPECT_TRUE(p.isVisible());
  p.OnTick();
  EXPECT_EQ(p.result(), QDialog::Accepted);
  EXPECT_FALSE(p.isVisible());

  // A duration of 0 marks a wait of unknown length: no counter is shown and there is no Cancel
  // button.
  CAVICaptureProgress conversion(nullptr, 0, "Converting");
  conversion.show();
  EXPECT_EQ(conversion.LabelText(), "Converting");
  EXPECT_FALSE(conversion.CancelVisible());
}

class ConverterTest : public CaptureTest {
 protected:
  ScriptedFiles files;
};

// Browsing for the output adds .avi to a bare name, while browsing for the input ignores a file
// that is not .kvi and leaves the box empty.
TEST_F(ConverterTest, BrowseRulesAndConversionResults) {
  const fs::path dir = Folder("converter");
  CAVIConverterDlg dlg(nullptr, nullptr);
  dlg.show();
  files.answers = {Q(dir / "out")};
  dlg.OnBrowseOutput();
  EXPECT_EQ(dlg.OutputText(), Q(dir / "out.avi"));
  files.answers = {Q(dir / "in.avi")};
  dlg.OnBrowseInput();
  EXPECT_EQ(dlg.InputText(), "");
  EXPECT_EQ(files.filters.last(), "Movie Raw Files (*.kvi)|*.kvi||");

  // Writes a small grey movie of 8 x 6 pixels with 5 frames at 10 fps, enough for a real
  // conversion.
  WriteGreyKvi(dir / "in.kvi", 8, 6, 5, 10.0f);
  files.answers = {Q(dir / "in.kvi")};
  dlg.OnBrowseInput();
  EXPECT_EQ(dlg.InputText(), Q(dir / "in.kvi"));
  EXPECT_EQ(dlg.OnConvert(), 1);
  EXPECT_EQ(boxes.texts.last(), "File conversion done!");
  EXPECT_EQ(Head(dir / "out.avi"), "RIFF");

  // An existing output is asked about; No leaves it.
  boxes.answers = {kp::ui::IDNO};
  // The size is taken before the refused conversion, so a file truncated before the question was
  // asked would show.
  const auto size = fs::file_size(dir / "out.avi");
  EXPECT_EQ(dlg.OnConvert(), 0);
  EXPECT_EQ(boxes.texts.last(), "File " + Q(dir / "out.avi") + " already exits. Do you want to overwrite it?");
  EXPECT_EQ(fs::file_size(dir / "out.avi"), size);
}

TEST_F(ConverterTest, EmptyBoxesAreAskedForWithTheMediaDialogAndTakenAsAnswered) {
  const fs::path dir = Folder("converter2");
  WriteGreyKvi(dir / "in.kvi", 8, 6, 5, 10.0f);
  // Compared character by character, so a change to the dialog's filter has to be made here too.
  const QString media =
      "Movie Files (*.avi;*.mpg;*.mpeg)|*.avi;*.mpg;*.mpeg|Audio Files (*.wav;*mp3;*.mpa;*.mpu;*.au)|*.wav;*.mp3;"
      "*.mpa;*.mpu;*.au|Midi Files (*.mid;*.midi;*.rmi)|*.mid;*.midi;*.rmi||";
  CAVIConverterDlg dlg(nullptr, CurrentSettings().camera);
  dlg.SetSettings(Q(dir / "in.kvi"), QString(), 0);
  dlg.show();
  auto* convert = qobject_cast<QPushButton*>(dlg.GetDlgItem(CAVIConverterDlg::IDC_CONVERT));
  ASSERT_NE(convert, nullptr);
  // Empty output box, the media dialog cancelled: an empty name is converted into, and fails.
  QTest::mouseClick(convert, Qt::LeftButton);
  EXPECT_EQ(files.filters, QStringList{media});
  EXPECT_EQ(boxes.texts, QStringList{"Error in file conversion."});
  // Answered: the name goes in as it stands, no ".avi" added.
  files.filters.clear();
  boxes.texts.clear();
  // Unlike the Browse button, which would turn this into clip.avi, the question asked while
  // converting keeps the name as given.
  files.answers = {Q(dir / "clip")};
  QTest::mouseClick(convert, Qt::LeftButton);
  EXPECT_EQ(files.filters, QStringList{media});
  EXPECT_EQ(dlg.OutputText(), Q(dir / "clip"));
  EXPECT_EQ(boxes.texts, QStringList{"File conversion done!"});
  EXPECT_EQ(Head(dir / "clip"), "RIFF");
  // Both boxes empty: input first, then output, each with the media dialog.
  dlg.SetSettings(QString(), QString(), 0);
  dlg.UpdateControls();
  files.filters.clear();
  // No answers are queued, so both questions count as cancelled; only the two filters matter here.
  QTest::mouseClick(convert, Qt::LeftButton);
  EXPECT_EQ(files.filters, (QStringList{media, media}));
}

class PlayerTest : public CaptureTest {
 protected:
  ScriptedFiles files;
  // Null when the id is not a label; the tests use the result without checking it.
  QLabel* Label(CAVIPreview& p, int id) { return qobject_cast<QLabel*>(p.GetDlgItem(id)); }
};

TEST_F(PlayerTest, OpensDescribesAndPlaysAtOnce) {
  const fs::path dir = Folder("player");
  // 751 frames at 25 fps last 30.04 s. The readout shows this as 00:30:40, so its last part is the
  // 40 ms remainder and not hundredths of a second.
  WriteGreyKvi(dir / "m.kvi", 8, 6, 751, 25.0f);  // 30.04 s
  CAVIPreview p(nullptr, Q(dir / "m.kvi"));
  p.show();
  ASSERT_NE(p.Movie(), nullptr);
  EXPECT_EQ(Label(p, CAVIPreview::IDC_TOTAL)->text(), " / 00:30:40");
  EXPECT_EQ(Label(p, CAVIPreview::IDC_INFO)->text(), "8 x 6  ( AVI_RAW , 8 bpp, 25.00 fps )");
  EXPECT_EQ(Label(p, CAVIPreview::IDC_FRAME_COUNT)->text(), "751");
  EXPECT_EQ(p.TimerInterval(), 120);  // 3 x 30040 / 750, truncated
  EXPECT_FALSE(p.Paused());
  // The icon shows what a click would do, so a playing movie shows the pause icon.
  EXPECT_EQ(p.PlayIcon(), CAVIPreview::kPauseIcon);
  EXPECT_TRUE(p.TimerRunning());
  // Playing: only the time readout; paused: both.
  EXPECT_TRUE(Label(p, CAVIPreview::IDC_FRAME)->isHidden());
  p.OnPlayPause();
  p.UpdatePosition();
  EXPECT_FALSE(Label(p, CAVIPreview::IDC_FRAME)->isHidden());
  EXPECT_FALSE(Label(p, CAVIPreview::IDC_TIME)->isHidden());
}

// The slider counts microseconds in time mode and frames in frame mode. At 25 fps, 10000000 is 10
// s and therefore frame 250.
TEST_F(PlayerTest, SliderSeeksByTimeOrFrameAndTheLastFrameStops) {
  const fs::path dir = Folder("player2");
  WriteGreyKvi(dir / "m.kvi", 8, 6, 751, 25.0f);
  CAVIPreview p(nullptr, Q(dir / "m.kvi"));
  p.show();
  p.OnPlayPause();       // pause
  p.OnSlider(10000000);  // 10 s in time mode: frame 250
  int64_t frame = -1;
  korcam_movie_frame_position(p.Movie(), &frame);
  EXPECT_EQ(frame, 250);
  EXPECT_EQ(Label(p, CAVIPreview::IDC_TIME)->text(), "00:10:00");
  // The test movie's grey level at frame 250 is 250, so the pixel proves that the picture was
  // redrawn and not just the position moved.
  EXPECT_EQ(p.Picture()->Image().pixelColor(0, 0), QColor(250, 250, 250));
  p.OnShowFrames();
  p.OnSlider(700);
  EXPECT_EQ(Label(p, CAVIPreview::IDC_FRAME)->text(), "700");

  // Frames are numbered from 0, so 750 is the last of 751.
  p.OnSlider(750);  // the last frame, while playing: the next tick stops and rewinds
  p.OnPlayPause();
  p.OnTimer();
  EXPECT_TRUE(p.Paused());
  EXPECT_FALSE(p.TimerRunning());
  korcam_movie_frame_position(p.Movie(), &frame);
  EXPECT_EQ(frame, 0);
}

TEST_F(PlayerTest, MissingFileAsksAndCancelEndsWithoutMessage) {
  CAVIPreview p(nullptr, "/no/such/movie.kvi");
  p.show();
  // The window closes itself from the event loop after it is shown, so the test has to wait for
  // it. With no queued answer the file question counts as cancelled.
  ASSERT_TRUE(WaitFor([&] { return !p.isVisible(); }));
  EXPECT_EQ(p.result(), QDialog::Rejected);
  EXPECT_EQ(files.filters, QStringList{"Movie RAW Files (*.kvi)|*.kvi|Movie Files (*.avi)|*.avi|"});
  EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST_F(PlayerTest, BrowseToADamagedFileReportsItAndStopsTheTimer) {
  const fs::path dir = Folder("player3");
  WriteGreyKvi(dir / "m.kvi", 8, 6, 20, 25.0f);
  // The text begins with the right signature, so the file can be refused only by looking further
  // than the first four bytes.
  std::ofstream(dir / "bad.kvi") << "KVI1 not a movie";
  CAVIPreview p(nullptr, Q(dir / "m.kvi"));
  p.show();
  ASSERT_TRUE(p.TimerRunning());
  files.answers = {Q(dir / "bad.kvi")};
  p.OnBrowse();
  EXPECT_EQ(boxes.texts,
            QStringList{"Could not open file. Please check if the file exists and is in the right format."});
  EXPECT_EQ(p.Movie(), nullptr);
  EXPECT_FALSE(p.TimerRunning());
  p.OnTimer();  // a stray tick with no movie does nothing

  // The name ends in .kvi, yet the second dot makes it count as a wrong format, so this message
  // appears and not the one about opening the file.
  files.answers = {Q(dir / "x..kvi")};
  p.OnBrowse();
  EXPECT_EQ(boxes.texts.last(), "File format should be *.kvi or *.avi.");
}

}  // namespace
}  // namespace kp::capture::test
