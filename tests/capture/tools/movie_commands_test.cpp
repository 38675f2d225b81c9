// The main dialog's Record and Play buttons driving the movie dialog.
#include <gtest/gtest.h>

#include <QPushButton>

#include <filesystem>
#include <fstream>

#include "capture/main/capture_fixture.h"
#include "capture/main/main_dialog.h"
#include "capture/model/movie_rules.h"
#include "capture/tools/video/avi_capture_dlg.h"
#include "capture/tools/video/movie_recorder.h"
#include "capture/tools/video/movie_ui.h"
#include "resources/capture/ids.h"
#include "support/test_env.h"

namespace kp::capture::test {
namespace {

namespace fs = std::filesystem;
namespace res = kp::capture::res;

// Builds the main dialog on a simulated camera and replaces the movie player by a list of the
// paths it was asked to play.
class MovieCommands : public CaptureTest {
 protected:
  void SetUp() override {
    CaptureTest::SetUp();
    Attach("colour5m:noise=0");
    OpenIntoSettings();
    const KORCAM_FRAME_FORMAT f{976, 732, 640, 480, 0, 1, 0, 1, 0};
    korcam_set_format(CurrentSettings().camera, &f, 30.0f);
    CMovieRecorder::SetPlayerRunner([this](QWidget*, const QString& path) { played << path; });
    dir = kp::test::TempRoot() / "commands";
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The dialog is created last, after the camera is open and the player replaced, so it never
    // sees the real player.
    dialog = std::make_unique<CMyDialog>();
    dialog->show();
  }
  void TearDown() override {
    // The dialog goes before the runner is cleared; the runner points into this fixture and must
    // not remain set after it.
    dialog.reset();
    CMovieRecorder::SetPlayerRunner(nullptr);
    CaptureTest::TearDown();
  }
  QPushButton* Button(int id) { return qobject_cast<QPushButton*>(dialog->GetDlgItem(id)); }

  std::unique_ptr<CMyDialog> dialog;
  fs::path dir;
  QStringList played;
};

TEST_F(MovieCommands, RecordStartsAndStopsAnUnlimitedRecordingAndPlayShowsIt) {
  ASSERT_TRUE(Button(res::IDC_RECORD)->isEnabled());
  dialog->Router().Execute(res::ID_AVI_SETTINGS);
  CAVICaptureDlg* movies = nullptr;
  // The settings command creates the movie dialog as a child of the main one, so it is picked out
  // by type from the child dialogs.
  for (QDialog* child : dialog->findChildren<QDialog*>())
    if (auto* m = dynamic_cast<CAVICaptureDlg*>(child)) movies = m;
  ASSERT_NE(movies, nullptr);
  EXPECT_TRUE(movies->isVisible());
  MovieSettings s;
  s.kind = kMovieRaw;
  s.fileName = QString::fromStdString((dir / "long.kvi").string());
  // A duration of -1 means no time limit: the first click starts the recording and only the second
  // ends it.
  s.duration = -1;
  movies->SetSettings(s);
  movies->UpdateControls();

  Button(res::IDC_RECORD)->click();
  EXPECT_TRUE(movies->Recording());
  EXPECT_EQ(Button(res::IDC_RECORD)->text(), "Stop");
  EXPECT_FALSE(Button(res::IDC_PLAY)->isEnabled());
  // Frames reach the recording (two make a measured rate).
  ASSERT_TRUE(WaitFor([] {
    float fps = 0;
    return korcam_frame_rate_now(CurrentSettings().camera, &fps) && fps > 0;
  }));
  Button(res::IDC_RECORD)->click();
  EXPECT_FALSE(movies->Recording());
  EXPECT_EQ(Button(res::IDC_RECORD)->text(), "Record");
  EXPECT_TRUE(Button(res::IDC_PLAY)->isEnabled());
  EXPECT_TRUE(fs::exists(dir / "long.kvi"));
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();

  // An unlimited recording does not change the last recorded file: Play gets the empty name and the
  // player asks for one.
  Button(res::IDC_PLAY)->click();
  // A list holding one empty string differs from an empty list: the player was started once,
  // without a file name.
  EXPECT_EQ(played, QStringList{QString()});
}

TEST_F(MovieCommands, SixteenBitOutputRefusesRecord) {
  // The mode is switched on after the dialog was built, so it must be checked at the click. The
  // refusal comes before the movie dialog is created, hence the null pointer below.
  CurrentSettings().sixteenBitOutput = 1;
  Button(res::IDC_RECORD)->click();
  EXPECT_EQ(boxes.texts, QStringList{"Cannot capture video when 16-bit mode is enabled."});
  EXPECT_EQ(Button(res::IDC_RECORD)->text(), "Record");
  EXPECT_EQ(dialog->MovieDialog(), nullptr);
}

}  // namespace
}  // namespace kp::capture::test
