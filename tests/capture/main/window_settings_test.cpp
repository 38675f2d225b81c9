// The settings file and the console's windows: the movie, conversion, still saver and snapshot viewer
// settings travel between a ".ptw" file and those windows; the More/Less layout and 16-bit output.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>

#include "capture/main/capture_fixture.h"
#include "capture/main/main_dialog.h"
#include "capture/model/current_settings.h"
#include "capture/model/image_saver.h"
#include "capture/model/movie_rules.h"
#include "capture/model/settings_application.h"
#include "capture/tools/files/auto_save_dlg.h"
#include "capture/tools/video/avi_capture_dlg.h"
#include "capture/tools/video/avi_converter_dlg.h"
#include "resources/capture/ids.h"
#include "support/test_env.h"

namespace kp::capture::test {
namespace {

namespace fs = std::filesystem;
namespace res = kp::capture::res;

// Runs the main dialog on a simulated camera with a folder of its own for settings files. Tests
// reach the dialog through its menu and choose files through nextFile, never through a real file
// dialog.
class WindowSettings : public CaptureTest {
 protected:
  void SetUp() override {
    CaptureTest::SetUp();
    Attach("colour2m");
    OpenIntoSettings();
    dir = kp::test::TempRoot() / "window_settings";
    fs::remove_all(dir);
    fs::create_directories(dir);
    dialog = std::make_unique<CMyDialog>();
    dialog->show();
    // Serves both loading and saving. The lambda reads nextFile when it is called, so a test sets
    // the path first and then clicks the menu item.
    dialog->chooseFile = [this](bool, const QString&, const QString&, const QString&) { return nextFile; };
  }
  void TearDown() override {
    // The dialog goes first, while the camera and the folder are still there for whatever it does
    // as it closes.
    dialog.reset();
    fs::remove_all(dir);
    CaptureTest::TearDown();
  }
  QString Path(const char* name) const { return QString::fromStdString((dir / name).string()); }
  // A settings file of this camera made from the current settings, edited by tweak.
  QString WriteFile(const char* name, const std::function<void(CCameraSettings&)>& tweak) {
    CCameraSettings m;
    // Starting from the current settings gives the file this camera's values. Only what tweak
    // changes differs, so a test sees the effect of those fields alone.
    FillModelFromCurrent(CurrentSettings(), m);
    tweak(m);
    const QString path = Path(name);
    EXPECT_EQ(m.Save(path.toStdString()), 1);
    return path;
  }
  CCameraSettings ReadFile(const QString& path) {
    CCameraSettings m;
    // Load gets the open camera's model and colour format along with the path. Its result is 0 on
    // failure, which is reported here, though the model is returned either way.
    EXPECT_NE(m.Load(path.toStdString(), 0, CurrentSettings().cameraModelId, CurrentSettings().colourFormat), 0);
    return m;
  }
  QString Text(QWidget* parent, int id) {
    auto* box = qobject_cast<QLineEdit*>(static_cast<kp::ui::CDialog*>(parent)->GetDlgItem(id));
    return box ? box->text() : QStringLiteral("<none>");
  }

  std::unique_ptr<CMyDialog> dialog;
  fs::path dir;
  QString nextFile;
};

// Goes both ways with the windows already open: loading a file must change what they hold and
// show, and saving must ask the windows for their values instead of writing back what was loaded.
TEST_F(WindowSettings, LoadSetsTheOpenMovieWindowsAndSaveTakesTheirSettingsBack) {
  CMyDialog& d = *dialog;
  // Opened before the load on purpose; windows opened after it get their settings by another
  // route, which the next test covers.
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_AVI_SETTINGS));
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_CONVERT_AVI));
  ASSERT_NE(d.MovieDialog(), nullptr);
  ASSERT_NE(d.ConverterDialog(), nullptr);

  nextFile = WriteFile("week1.ptw", [this](CCameraSettings& m) {
    m.movieFileType = kMovieAvi32;
    m.moviePath = Path("cells.avi").toStdString();
    m.movieDuration = 30;
    m.recordWhilePreviewing = 0;
    m.movieIndexOn = 1;
    m.movieIndexStart = 5;
    m.movieIndexInterval = 2;
    m.converterSource = Path("raw.kvi").toStdString();
    m.converterDestination = Path("raw.avi").toStdString();
    m.converterType = 1;
  });
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_LOAD_SETTINGS));
  ASSERT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();

  // This is a copy taken before the second half changes the window, and it also serves as the
  // starting point for the new settings.
  const MovieSettings got = d.MovieDialog()->GetSettings();
  EXPECT_EQ(got.kind, kMovieAvi32);
  EXPECT_EQ(got.fileName, Path("cells.avi"));
  EXPECT_EQ(got.duration, 30);
  EXPECT_EQ(got.captureWhilePreviewing, 0);
  EXPECT_EQ(got.fileIndexOn, 1);
  EXPECT_EQ(got.indexStart, 5);
  EXPECT_EQ(got.indexInterval, 2);
  // The controls show them as well.
  EXPECT_EQ(Text(d.MovieDialog(), CAVICaptureDlg::IDC_FILE_NAME), Path("cells.avi"));
  EXPECT_EQ(Text(d.MovieDialog(), CAVICaptureDlg::IDC_INDEX_START), "5");
  EXPECT_EQ(d.ConverterDialog()->InputText(), Path("raw.kvi"));
  EXPECT_EQ(d.ConverterDialog()->OutputText(), Path("raw.avi"));

  // Changed in the windows, then saved: the file holds the windows' values.
  MovieSettings next = got;
  next.kind = kMovieRaw;
  next.fileName = Path("slide.kvi");
  next.duration = -1;
  // Start 5 and interval 2 are still in the copied record. With numbering off they must not reach
  // the file, which is why 0 and 1 are expected there.
  next.fileIndexOn = 0;
  d.MovieDialog()->SetSettings(next);
  // Set straight in the window, with no load in between, so the values can reach the file only if
  // the save reads them from here.
  d.ConverterDialog()->SetSettings(Path("a.kvi"), Path("b.avi"), 2);
  nextFile = Path("week2.ptw");
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_SAVE_SETTINGS_AS));
  const CCameraSettings saved = ReadFile(nextFile);
  EXPECT_EQ(saved.movieFileType, kMovieRaw);
  EXPECT_EQ(saved.moviePath, Path("slide.kvi").toStdString());
  EXPECT_EQ(saved.movieDuration, -1);
  EXPECT_EQ(saved.movieIndexOn, 0);
  EXPECT_EQ(saved.movieIndexStart, 0);  // numbering off starts again at 0 by 1
  EXPECT_EQ(saved.movieIndexInterval, 1);
  EXPECT_EQ(saved.converterSource, Path("a.kvi").toStdString());
  EXPECT_EQ(saved.converterDestination, Path("b.avi").toStdString());
  EXPECT_EQ(saved.converterType, 2);
}

// No movie window exists at the time of the load, so the main dialog has to keep the values and
// hand them over when each window is first opened.
TEST_F(WindowSettings, MovieWindowsOpenedAfterALoadStartFromItsSettings) {
  CMyDialog& d = *dialog;
  nextFile = WriteFile("movies.ptw", [this](CCameraSettings& m) {
    m.movieFileType = kMovieAvi24;
    m.moviePath = Path("run.avi").toStdString();
    m.movieDuration = 60;
    m.converterSource = Path("in.kvi").toStdString();
    m.converterType = 2;
  });
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_LOAD_SETTINGS));
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_AVI_SETTINGS));
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_CONVERT_AVI));
  ASSERT_NE(d.MovieDialog(), nullptr);
  EXPECT_EQ(d.MovieDialog()->GetSettings().fileName, Path("run.avi"));
  EXPECT_EQ(d.MovieDialog()->GetSettings().duration, 60);
  EXPECT_EQ(d.MovieDialog()->GetSettings().kind, kMovieAvi24);
  QString in, out;
  // Starts at a value that is neither the default nor the expected type, so a GetSettings that
  // left it alone would be noticed.
  int32_t kind = -1;
  d.ConverterDialog()->GetSettings(in, out, kind);
  EXPECT_EQ(in, Path("in.kvi"));
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(d.ConverterDialog()->InputText(), Path("in.kvi"));
}

// The loaded fields end up in different places: naming and the last path in the image saver, zoom
// and position in the settings record, the layout in the dialog itself. Saving must collect them
// from there again.
TEST_F(WindowSettings, SaverViewerAndLayoutFieldsGoToTheirOwnersAndBack) {
  CMyDialog& d = *dialog;
  const std::string nameTemplate = Path("slide.tif").toStdString();
  nextFile = WriteFile("stills.ptw", [&](CCameraSettings& m) {
    m.autoSaveOn = 1;
    m.autoSaveOverwrite = 1;
    m.autoSaveCounter = 7;
    m.autoSaveDigits = 3;
    m.autoSavePrefix = nameTemplate;
    m.lastStillPath = "/data/last.jpg";
    m.snapshotZoom = 2.0f;
    m.snapshotPosition = {30, 40};
    m.compactLayout = 1;
  });
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_LOAD_SETTINGS));
  ASSERT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
  CImageSaver* saver = d.ImageSaver();
  EXPECT_EQ(saver->AutoSaveOn(), 1);
  EXPECT_EQ(saver->Naming().Template(), nameTemplate);
  EXPECT_EQ(saver->Naming().Counter(), 7);
  EXPECT_EQ(saver->Naming().Digits(), 3);
  EXPECT_EQ(saver->Naming().Overwrite(), 1);
  // Counter 7 with 3 digits, before the type.
  EXPECT_EQ(saver->Naming().Compose(), Path("slide007.tif").toStdString());
  EXPECT_EQ(saver->lastPath, "/data/last.jpg");
  EXPECT_TRUE(d.IsMenuItemChecked(res::ID_AUTO_SAVING));
  const CurrentSettingsRecord& s = CurrentSettings();
  EXPECT_FLOAT_EQ(s.viewerZoom, 2.0f);
  EXPECT_EQ(s.viewerX, 30);
  EXPECT_EQ(s.viewerY, 40);
  // The button offers the opposite of the present state, so "More" together with a hidden overlay
  // name means that the compact layout is in force.
  EXPECT_EQ(qobject_cast<QPushButton*>(d.GetDlgItem(res::IDC_MORE_LESS))->text(), "&More >>");
  EXPECT_FALSE(d.GetDlgItem(res::IDC_OVERLAY_FILE)->isVisible());

  // The arguments are the template, the counter, the digits and the overwrite flag. Counter,
  // digits and flag all differ from the loaded 7, 3 and 1, so old values written back by the save
  // would be caught.
  saver->Naming().Set(nameTemplate, 12, 5, 0);
  // Switching auto-save off must not lose the naming: the file is expected to hold autoSaveOn 0
  // together with counter 12 and five digits.
  saver->DisableAutoSave();
  nextFile = Path("stills2.ptw");
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_SAVE_SETTINGS_AS));
  const CCameraSettings saved = ReadFile(nextFile);
  EXPECT_EQ(saved.autoSaveOn, 0);
  EXPECT_EQ(saved.autoSaveCounter, 12);
  EXPECT_EQ(saved.autoSaveDigits, 5);
  EXPECT_EQ(saved.autoSaveOverwrite, 0);
  EXPECT_EQ(saved.autoSavePrefix, nameTemplate);
  EXPECT_EQ(saved.lastStillPath, "/data/last.jpg");
  EXPECT_FLOAT_EQ(saved.snapshotZoom, 2.0f);
  EXPECT_EQ(saved.snapshotPosition, (SettingsPoint{30, 40}));
  EXPECT_EQ(saved.compactLayout, 1);
}

// Each value is first moved away from its default, so the checks can't pass merely because nothing
// had been changed.
TEST_F(WindowSettings, ResetToDefaultsGivesTheOpenMovieWindowsTheirDefaults) {
  CMyDialog& d = *dialog;
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_AVI_SETTINGS));
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_CONVERT_AVI));
  MovieSettings m;
  m.kind = kMovieAvi24;
  m.fileName = Path("x.avi");
  m.duration = 60;
  d.MovieDialog()->SetSettings(m);
  d.ConverterDialog()->SetSettings(Path("a.kvi"), Path("b.avi"), 1);
  CurrentSettings().compactLayout = 1;
  // The reset asks for confirmation, so the answer has to be waiting before the menu item is
  // clicked.
  boxes.answers = {kp::ui::IDOK};
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_CAMERA_RESET));
  const MovieSettings got = d.MovieDialog()->GetSettings();
  // The defaults are a raw movie of duration 15 with no name, recorded while previewing and
  // without file numbers.
  EXPECT_EQ(got.kind, kMovieRaw);
  EXPECT_EQ(got.fileName, "");
  EXPECT_EQ(got.duration, 15);
  EXPECT_EQ(got.captureWhilePreviewing, 1);
  EXPECT_EQ(got.fileIndexOn, 0);
  EXPECT_EQ(d.ConverterDialog()->InputText(), "");
  EXPECT_EQ(d.ConverterDialog()->OutputText(), "");
  EXPECT_EQ(d.ImageSaver()->AutoSaveOn(), 0);
  EXPECT_EQ(d.ImageSaver()->Naming().Digits(), 4);
  EXPECT_EQ(CurrentSettings().compactLayout, 0);
  EXPECT_EQ(qobject_cast<QPushButton*>(d.GetDlgItem(res::IDC_MORE_LESS))->text(), "&Less <<");
}

// A start without a settings file runs the preview-quality speed command, whatever quality the
// camera was left at.
TEST_F(WindowSettings, DefaultsAtStartRunThePreviewSpeedCommand) {
  dialog.reset();  // closes the camera and keeps its settings file
  // The path is made of the folder prefix, the model ID and ".ptw". It is removed after the dialog
  // has closed, because closing writes the file; removed any earlier, it would be back before the
  // next start.
  fs::remove((EditionStrings().settingsFolderPrefix + QString::number(CurrentSettings().cameraModelId) + ".ptw")
                 .toStdString());
  OpenIntoSettings();
  // Sets the camera to quality 2, so that reading 1 afterwards proves that the start changed it
  // and that 1 was not just left over.
  ASSERT_TRUE(korcam_set_property(CurrentSettings().camera, KORCAM_PROP_PREVIEW_QUALITY, 2.0f, 0));
  dialog = std::make_unique<CMyDialog>();
  dialog->show();
  // Starts at 0, so a read that fails and leaves the value alone can't pass for the expected 1.
  float quality = 0;
  uint32_t flags = 0;
  korcam_get_property(CurrentSettings().camera, KORCAM_PROP_PREVIEW_QUALITY, &quality, &flags);
  EXPECT_FLOAT_EQ(quality, 1.0f);
  EXPECT_TRUE(dialog->IsMenuItemChecked(res::ID_PREVIEW_SPEED));
  EXPECT_FALSE(dialog->IsMenuItemChecked(res::ID_PREVIEW_QUALITY));
}

// Accepting the auto-save window must update both the saver's template and the console's own path,
// and the two must agree.
TEST_F(WindowSettings, AutoSavingOkGivesTheConsoleItsImageFileName) {
  CMyDialog& d = *dialog;
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_AUTO_SAVING));
  CAutoSaveDlg* a = d.AutoSaveDialog();
  ASSERT_NE(a, nullptr);
  a->SetFolder(QString::fromStdString(dir.string()));
  a->PrefixEdit()->setText("plate");
  a->accept();
  // Ends at the dot, because the extension depends on the type chosen in the window. No digits
  // stand before the dot: the path is the template, not a numbered file name.
  const std::string expected = (dir / "plate.").string();
  EXPECT_EQ(CurrentSettings().stillPath.substr(0, expected.size()), expected);
  EXPECT_EQ(CurrentSettings().stillPath, d.ImageSaver()->Naming().Template());
}

// More/Less: the compact layout ends 8 pixels below the button, the full one 3 pixels below (and
// right of) the overlay file name; both at the stored main-window position.
TEST_F(WindowSettings, MoreLessFoldsTheDialogAndBackAtTheStoredPosition) {
  CMyDialog& d = *dialog;
  auto* button = qobject_cast<QPushButton*>(d.GetDlgItem(res::IDC_MORE_LESS));
  QWidget* overlayName = d.GetDlgItem(res::IDC_OVERLAY_FILE);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "&Less <<");
  EXPECT_TRUE(button->isEnabled());
  const QSize full = d.size();
  // The name field is mapped to the dialog's coordinates because it needn't be a direct child.
  // QRect's bottom and right are the last pixels inside, hence the extra 1: a field from y 100
  // with height 20 has bottom 119, and the dialog must be 123 high.
  const QRect name(overlayName->mapTo(&d, QPoint(0, 0)), overlayName->size());
  EXPECT_EQ(name.bottom() + 1 + 3, d.height());
  EXPECT_EQ(name.right() + 1 + 3, d.width());

  CurrentSettings().mainX = 20;
  CurrentSettings().mainY = 30;
  // Moves the window away from the stored position, so that ending up at 20, 30 shows the button
  // really put it there.
  d.move(200, 150);
  button->click();
  EXPECT_EQ(CurrentSettings().compactLayout, 1);
  EXPECT_EQ(button->text(), "&More >>");
  EXPECT_FALSE(overlayName->isVisible());
  // The point at the button's full height is the first row below it, so this check needs no extra
  // 1, unlike the rectangle above.
  EXPECT_EQ(button->mapTo(&d, QPoint(0, button->height())).y() + 8, d.height());
  EXPECT_LT(d.height(), full.height());
  EXPECT_EQ(d.pos(), QPoint(20, 30));

  // Moved a second time, or unfolding would pass the position check without doing anything.
  d.move(300, 250);
  button->click();
  EXPECT_EQ(CurrentSettings().compactLayout, 0);
  EXPECT_EQ(button->text(), "&Less <<");
  EXPECT_TRUE(overlayName->isVisible());
  EXPECT_EQ(d.size(), full);
  EXPECT_EQ(d.pos(), QPoint(20, 30));
}

TEST_F(WindowSettings, SixteenBitOutputSwitchesTheStreamAndBack) {
  CMyDialog& d = *dialog;
  const CurrentSettingsRecord& s = CurrentSettings();
  EXPECT_TRUE(d.IsMenuItemEnabled(res::ID_SIXTEEN_BIT));
  // Each click toggles the setting, so the order is on and then off again. The same number serves
  // as the expected flag and as the expected pixel format.
  for (int want : {1, 0}) {
    ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_SIXTEEN_BIT));
    EXPECT_EQ(s.sixteenBitOutput, want);
    EXPECT_EQ(d.IsMenuItemChecked(res::ID_SIXTEEN_BIT), want == 1);
    KORCAM_FRAME_FORMAT f{};
    float rate = 0;
    // Asks the camera itself, because the settings record alone could be right while the stream
    // was still running in the old format.
    ASSERT_TRUE(korcam_get_format(s.camera, &f, &rate));
    EXPECT_EQ(f.pixel_format, want);
    EXPECT_EQ(s.streamPixelFormat, want);
    // Changing the format must leave the preview streaming to its window after each of the two
    // switches.
    EXPECT_EQ(korcam_stream_state(s.camera, 0), KORCAM_STATE_WINDOW);
  }
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

TEST_F(WindowSettings, KeepOnTopIsAppliedAtStartAndSwitchedWithoutMoving) {
  CMyDialog& d = *dialog;
  ASSERT_EQ(CurrentSettings().keepOnTop, 1);  // a fresh start keeps the main window on top
  EXPECT_TRUE(d.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(d.IsMenuItemChecked(res::ID_KEEP_ON_TOP));
  // Qt hides a window when its flags are changed through setWindowFlags, and a window shown again
  // may land elsewhere. So after the switch the position, the size and the visibility are all
  // checked against what they were before.
  d.move(40, 50);
  const QSize size = d.size();
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_KEEP_ON_TOP));
  EXPECT_FALSE(d.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_FALSE(d.IsMenuItemChecked(res::ID_KEEP_ON_TOP));
  EXPECT_EQ(d.pos(), QPoint(40, 50));
  EXPECT_EQ(d.size(), size);
  EXPECT_TRUE(d.isVisible());
}

}  // namespace
}  // namespace kp::capture::test
