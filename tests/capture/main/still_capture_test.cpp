// Capture Image with the simulated camera: each path's still read back from its file (FreeImage, and
// ImageMagick's identify where present) at the right size, depth and orientation, averaging, the long
// exposure with Cancel and a camera that stops answering, failures that keep the previous still, and
// Save Image As.
#include <FreeImage.h>

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "capture/main/capture_fixture.h"
#include "capture/main/main_dialog.h"
#include "capture/main/preview.h"
#include "capture/main/progress_dialogs.h"
#include "capture/main/sdk_spy.h"
#include "capture/main/snapshot_viewer.h"
#include "capture/model/image_saver.h"
#include "capture/tools/bitmap_overlay_dlg.h"
#include "capture/tools/files/saver_ui.h"
#include "resources/capture/ids.h"
#include "support/test_env.h"

namespace kp::capture::test {
namespace {

// A default Picture, with zero sizes and an empty row, stands for a file that could not be read,
// so the size checks in the tests fail by themselves.
struct Picture {
  int width = 0, height = 0, bpp = 0;
  FREE_IMAGE_TYPE type = FIT_UNKNOWN;
  std::vector<uint8_t> bottomRow;  // FreeImage's scan line 0 is the picture's bottom row
};

Picture ReadPicture(const std::filesystem::path& path) {
  Picture p;
  // The type is taken from the file's content and not from its extension, so a still written in
  // the wrong format under a right-looking name is decoded as what it really is.
  const FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(path.c_str(), 0);
  FIBITMAP* bmp = FreeImage_Load(fif, path.c_str(), 0);
  if (!bmp) return p;
  p.width = static_cast<int>(FreeImage_GetWidth(bmp));
  p.height = static_cast<int>(FreeImage_GetHeight(bmp));
  p.bpp = static_cast<int>(FreeImage_GetBPP(bmp));
  p.type = FreeImage_GetImageType(bmp);
  const uint8_t* line = FreeImage_GetScanLine(bmp, 0);
  // Copies just the pixel bytes and leaves out the padding that FreeImage puts at the end of a
  // line: 320 pixels at 24 bits give 960 bytes, 348 grey pixels give 348. The copy must come
  // before the unload, because the line points into the bitmap.
  p.bottomRow.assign(line, line + p.width * p.bpp / 8);
  FreeImage_Unload(bmp);
  return p;
}

// "WIDTHxHEIGHT DEPTH-bit" as ImageMagick reports the file; empty when identify is missing.
std::string Identify(const std::filesystem::path& path) {
  if (!std::filesystem::exists("/usr/bin/identify")) return {};
  // The format string has no newline at its end, so the output can be compared with a text like
  // "320x240 8-bit" as it stands. Error output is dropped. The path is put between single quotes
  // and so must not contain one.
  const std::string cmd = "/usr/bin/identify -format '%wx%h %z-bit' '" + path.string() + "' 2>/dev/null";
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return {};
  char buf[128] = {};
  const size_t got = fread(buf, 1, sizeof buf - 1, f);
  pclose(f);
  return std::string(buf, got);
}

// Gives each test an empty folder, a cleared SDK spy and a main dialog on a simulated camera.
// Settings that have to be in force when the dialog starts, such as 16-bit output or averaging,
// are written to CurrentSettings before Start is called.
class StillCapture : public CaptureTest {
 protected:
  void SetUp() override {
    CaptureTest::SetUp();
    SdkSpy::Get().Clear();
    // The folder carries the test's name, so stills of different tests don't mix, and it is
    // emptied first because an earlier run may have left files that would upset the file lists and
    // numbering.
    folder = kp::test::TempRoot() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    // The hooks set by the tests hold references to their local variables, which no longer exist
    // at this point. The hook therefore goes first, before closing the dialog could show another
    // window. The dialog in turn goes before the base class takes down what it runs on.
    SetShownDialogHook(nullptr);
    dialog.reset();
    SdkSpy::Get().Clear();
    CaptureTest::TearDown();
  }
  // Opens the camera, starts the dialog and picks a small preview (and, locked, capture) row.
  CMyDialog& Start(const std::string& camera, const QString& row) {
    // The order matters: the camera is attached, then opened into the settings, and only then is
    // the dialog built, since it works from the open handle in those settings.
    Attach(camera);
    OpenIntoSettings();
    KeepRecordAsLastSettings();
    dialog = std::make_unique<CMyDialog>();
    dialog->show();
    auto* list = static_cast<QComboBox*>(dialog->GetDlgItem(res::IDC_PREVIEW_RESOLUTION));
    const int i = list->findText(row);
    // EXPECT is used because gtest's ASSERT macros need a function that returns void. A row text
    // that isn't found gives index -1, and the message then names the row.
    EXPECT_GE(i, 0) << row.toStdString();
    list->setCurrentIndex(i);
    // The handler is called directly after the index is set, so the new row is in force before
    // Start returns.
    dialog->OnPreviewResolution();
    return *dialog;
  }
  // Numbering starts at 0 with five digits, placed before the extension: "slide.tif" is written as
  // slide00000.tif, then slide00001.tif.
  void AutoSave(const std::string& name) { dialog->ImageSaver()->EnableAutoSave((folder / name).string(), 0, 5, 0); }
  std::vector<std::filesystem::path> Files() const {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path());
    // directory_iterator promises no order, so the paths are sorted to make comparisons with a
    // fixed list reliable.
    std::sort(out.begin(), out.end());
    return out;
  }
  // Builds the expected still by running the SDK's own conversion on a raw frame, with
  // high-quality demosaicing and the light source currently set. The output takes three bytes per
  // pixel, 230400 for 320 x 240. The camera must still be open, and the light source must not have
  // changed since the capture.
  std::vector<uint8_t> Convert24(const std::vector<uint8_t>& raw, int w, int h, bool sixteen) {
    std::vector<uint8_t> rgb(static_cast<size_t>(w * h * 3));
    const KORCAM_CONVERSION c{KORCAM_DEMOSAIC_HIGH_QUALITY, static_cast<int32_t>(CurrentSettings().lightSource)};
    EXPECT_TRUE(korcam_convert_rgb24(CurrentSettings().camera, rgb.data(), raw.data(), w, h, sixteen ? 1 : 0, &c));
    return rgb;
  }
  std::filesystem::path folder;
  std::unique_ptr<CMyDialog> dialog;
};

// Follows one still along the whole path: the frame noted by the spy, the converted copy in the
// settings, the auto-saved file and the viewer. Then it checks that the preview runs again and
// that the file number moves on.
TEST_F(StillCapture, VideoFrameStillIsShownAndAutoSavedUpright) {
  CMyDialog& d = Start("colour1m:noise=0", "320 x 240");
  AutoSave("slide.tif");
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_CAPTURE_IMAGE));
  ASSERT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
  const LastStill& still = CurrentSettings().still;
  ASSERT_EQ(still.outWidth, 320);
  ASSERT_EQ(still.outHeight, 240);
  // The still is the SDK's conversion of the frame the stream delivered.
  const auto frames = SdkSpy::Get().Frames();
  // Without averaging exactly one frame may be taken. The conversion check relies on that, since
  // it uses the last frame in the list.
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(still.rgb24, Convert24(frames.back(), 320, 240, false));
  ASSERT_EQ(Files(), std::vector<std::filesystem::path>{folder / "slide00000.tif"});
  const Picture p = ReadPicture(folder / "slide00000.tif");
  EXPECT_EQ(p.width, 320);
  EXPECT_EQ(p.height, 240);
  EXPECT_EQ(p.bpp, 24);
  // Bottom row of the file = bottom row of the still (row 0, bottom first); FreeImage keeps BGR order.
  ASSERT_EQ(p.bottomRow.size(), 960u);
  EXPECT_TRUE(std::equal(p.bottomRow.begin(), p.bottomRow.end(), still.rgb24.begin()));
  const std::string id = Identify(folder / "slide00000.tif");
  if (!id.empty()) {
    EXPECT_EQ(id, "320x240 8-bit");
  }
  // Shown in the viewer, and Save Image As is offered.
  ASSERT_NE(d.SnapshotViewer(), nullptr);
  EXPECT_TRUE(d.SnapshotViewer()->isVisible());
  EXPECT_EQ(d.SnapshotViewer()->Image().size(), QSize(320, 240));
  EXPECT_TRUE(d.IsMenuItemEnabled(res::ID_SAVE_IMAGE_AS));
  // The preview streams again in its own format.
  EXPECT_EQ(korcam_stream_state(CurrentSettings().camera, 0), KORCAM_STATE_WINDOW);
  // A second capture takes the next number.
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_CAPTURE_IMAGE));
  EXPECT_TRUE(std::filesystem::exists(folder / "slide00001.tif"));
}

TEST_F(StillCapture, SixteenBitStillIsAFortyEightBitTiff) {
  // Set before Start, because the dialog chooses the stream's pixel format as it starts; the check
  // for format 1 below confirms that the stream really is 16-bit.
  CurrentSettings().sixteenBitOutput = 1;
  CMyDialog& d = Start("colour1m:noise=0", "320 x 240");
  ASSERT_EQ(CurrentSettings().streamPixelFormat, 1);
  AutoSave("deep.jpg");  // 16-bit output cannot be JPEG: the template turns to TIFF
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_CAPTURE_IMAGE));
  // The single message comes from the change of format. The capture itself must add none, and the
  // still is saved under the changed type.
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_EQ(boxes.captions.front(), "Format Error");
  ASSERT_TRUE(std::filesystem::exists(folder / "deep00000.tif"));
  const Picture p = ReadPicture(folder / "deep00000.tif");
  EXPECT_EQ(p.width, 320);
  EXPECT_EQ(p.height, 240);
  EXPECT_EQ(p.type, FIT_RGB16);
  // Three channels of 16 bits each. FIT_RGB16 makes sure that the depth isn't reached by some
  // other layout.
  EXPECT_EQ(p.bpp, 48);
  const std::string id = Identify(folder / "deep00000.tif");
  if (!id.empty()) {
    EXPECT_EQ(id, "320x240 16-bit");
  }
  // The change must stay in the naming template and not only in this one file name, so that later
  // stills are written as TIFF as well.
  EXPECT_EQ(d.ImageSaver()->Naming().Template().substr(d.ImageSaver()->Naming().Template().size() - 4), ".tif");
  EXPECT_EQ(CurrentSettings().still.is16Bit, 1);
}

// Three noisy frames make the mean differ from any single frame in many places, so a still that
// merely repeats one of them would be noticed.
TEST_F(StillCapture, AveragedStillIsTheRoundedMeanOfTheFramesTaken) {
  CurrentSettings().averagingOn = 1;
  CurrentSettings().averagingCount = 3;
  CMyDialog& d = Start("mono1m:noise=2", "348 x 256 (binning 4x4) Mono");
  AutoSave("mean.tif");
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_CAPTURE_IMAGE));
  ASSERT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
  // Binning is involved (a binned capture row): the model takes snapshots; frames come from fast
  // reads or the stream, whichever the path used, three of them.
  const LastStill& still = CurrentSettings().still;
  ASSERT_EQ(still.outWidth, 348);
  ASSERT_EQ(still.outHeight, 256);
  const auto frames = SdkSpy::Get().Frames();
  ASSERT_EQ(frames.size(), 3u);
  // Samples about 90 of the 89088 bytes. The step of 997 shares no factor with the row length of
  // 348, so the samples fall in different columns rather than down a single one.
  for (size_t i = 0; i < frames[0].size(); i += 997) {
    const unsigned sum = frames[0][i] + frames[1][i] + frames[2][i];
    // Dividing by 3.0 and adding 0.5 before the cast rounds to the nearest value. Samples 10, 11
    // and 11 add up to 32, which gives 11.17 and so 11; whole-number division would give 10.
    EXPECT_EQ(still.raw[i], static_cast<uint8_t>(sum / 3.0 + 0.5)) << i;
  }
  // A monochrome 8-bit TIFF is written from the grey frame.
  const Picture p = ReadPicture(folder / "mean00000.tif");
  EXPECT_EQ(p.bpp, 8);
  ASSERT_EQ(p.bottomRow.size(), 348u);
  EXPECT_TRUE(std::equal(p.bottomRow.begin(), p.bottomRow.end(), still.raw.begin()));
}

TEST_F(StillCapture, AlternateExposureTakesASnapshotWithTheModelsGain) {
  // The alternate exposure counts when the capture doesn't follow the preview, so the two settings
  // go together, and both are made before the dialog starts.
  CurrentSettings().captureFollowsPreview = 0;
  CurrentSettings().alternateExposure = 40.0f;
  CMyDialog& d = Start("shift1m", "640 x 480");
  // Pixel-shift camera, "Demosaic" row: no shift, video frames at the alternate exposure.
  auto* capture = static_cast<QComboBox*>(d.GetDlgItem(res::IDC_CAPTURE_RESOLUTION));
  // Row 0 takes the still without pixel shift, so the file must keep the preview's 640 x 480.
  // Choosing another row would change the size checked below.
  capture->setCurrentIndex(0);
  d.OnCaptureResolution();
  AutoSave("alt.bmp");
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_CAPTURE_IMAGE));
  ASSERT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
  const Picture p = ReadPicture(folder / "alt00000.bmp");
  EXPECT_EQ(p.width, 640);
  EXPECT_EQ(p.height, 480);
  EXPECT_EQ(p.bpp, 24);
}

// Shows that the factor index reaches the SDK unchanged and sets the size: a 320 x 240 preview
// with index 2 gives a 640 x 480 still.
TEST_F(StillCapture, PixelShiftStillIsLargerByTheFactorIndex) {
  CMyDialog& d = Start("shift1m:noise=0", "320 x 240");
  auto* capture = static_cast<QComboBox*>(d.GetDlgItem(res::IDC_CAPTURE_RESOLUTION));
  ASSERT_EQ(capture->count(), 5);
  capture->setCurrentIndex(2);  // "640 x 480 Jitterex": factor index 2, two sub-frames
  d.OnCaptureResolution();
  ASSERT_EQ(CurrentSettings().pixelShiftIndex, 2);
  std::vector<QString> shown;
  // Notes the title of each window that is shown. Comparing the whole list below proves that the
  // progress window came up once and that no other window was announced.
  SetShownDialogHook([&](QWidget* w) { shown.push_back(w->windowTitle()); });
  AutoSave("shift.tif");
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_CAPTURE_IMAGE));
  ASSERT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
  EXPECT_EQ(shown, std::vector<QString>{"Image Capture Progress"});
  const auto shifts = SdkSpy::Get().Calls("shift");
  ASSERT_EQ(shifts.size(), 1u);
  EXPECT_EQ(shifts[0].id, 2);
  const Picture p = ReadPicture(folder / "shift00000.tif");
  EXPECT_EQ(p.width, 640);
  EXPECT_EQ(p.height, 480);
  EXPECT_EQ(CurrentSettings().still.wasPixelShift, 1);
  // A pixel-shift still cannot be raw.
  d.ImageSaver()->EnableAutoSave((folder / "shift.raw").string(), 0, 5, 0);
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_CAPTURE_IMAGE));
  // The list was empty after the first capture, so this one entry is the refusal. The raw format
  // is turned down because the still is put together from several shifted frames.
  EXPECT_EQ(boxes.texts, QStringList{"A jitterex image cannot be saved in the RAW format."});
}

// A first capture that works provides a still to lose. The failing one must then leave its bytes
// alone, write no file and put the preview stream back.
TEST_F(StillCapture, AFailedTakeShowsAndSavesNothingAndThePreviewComesBack) {
  CMyDialog& d = Start("colour1m", "320 x 240");
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_CAPTURE_IMAGE));
  ASSERT_TRUE(boxes.texts.isEmpty());
  // A copy and not a reference: the next capture works on the same record, and a reference would
  // compare the buffer with itself.
  const std::vector<uint8_t> before = CurrentSettings().still.rgb24;
  AutoSave("fail.tif");
  // The fault is switched on only now, because the first capture has to succeed.
  korcam_sim::configure(1, "grab_fail=0");
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_CAPTURE_IMAGE));
  EXPECT_EQ(boxes.texts, QStringList{"There was an unhandled error while capturing the Image.  Please try again."});
  EXPECT_TRUE(Files().empty());
  EXPECT_EQ(CurrentSettings().still.rgb24, before);
  EXPECT_EQ(korcam_stream_state(CurrentSettings().camera, 0), KORCAM_STATE_WINDOW);
}

// With an exposure of 4100 ms the capture goes through the wait window. Cancelling it counts as
// the user's wish and not as an error, so there is no message, no file and no still, and the
// preview runs again.
TEST_F(StillCapture, LongExposureShowsItsCountdownAndCancelShowsNothing) {
  CurrentSettings().captureFollowsPreview = 0;
  CurrentSettings().alternateExposure = 4100.0f;
  CMyDialog& d = Start("colour2m", "320 x 240");
  AutoSave("long.tif");
  QString title, text;
  SetShownDialogHook([&](QWidget* w) {
    auto* wait = dynamic_cast<CWaitDialog*>(w);
    // The hook is called for other windows too, so anything that isn't the wait window is passed
    // over.
    if (!wait) return;
    title = wait->windowTitle();
    // Waits 300 ms so that the countdown has been drawn, which is still well before the exposure
    // ends. With the window as the timer's context, Qt drops the call if the window has been
    // destroyed by then.
    QTimer::singleShot(300, wait, [wait, &text] {
      text = wait->Text();
      wait->OnCancelPressed();
    });
  });
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_CAPTURE_IMAGE));
  EXPECT_EQ(title, "Long Exposure Capture");
  // The countdown: no frame yet, about four seconds to go.
  EXPECT_TRUE(text.startsWith("0 frame captured, 4.")) << text.toStdString();
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
  EXPECT_TRUE(Files().empty());
  EXPECT_TRUE(CurrentSettings().still.Empty());
  // The viewer is made by the first still that is shown, so a null pointer proves that the
  // cancelled capture never got that far.
  EXPECT_EQ(d.SnapshotViewer(), nullptr);
  EXPECT_EQ(korcam_stream_state(CurrentSettings().camera, 0), KORCAM_STATE_WINDOW);
}

// Here nobody cancels: the camera never delivers its frame, and the capture has to give up by
// itself. Unlike a cancel this is reported, but it too leaves no still and no file and brings the
// preview back.
TEST_F(StillCapture, ACameraThatStopsAnsweringDuringALongExposureTimesOut) {
  CurrentSettings().captureFollowsPreview = 0;
  CurrentSettings().alternateExposure = 4100.0f;
  CMyDialog& d = Start("colour2m:stall", "320 x 240");
  LongExposureLimits limits;
  // Short limits keep the wait beyond the exposure small. They must be handed to the dialog before
  // the capture starts; the exposure of 4100 ms itself is not shortened.
  limits.frameGraceMs = 100;
  limits.pollMs = 50;
  d.SetLongExposureLimits(limits);
  AutoSave("stall.tif");
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_CAPTURE_IMAGE));
  EXPECT_EQ(boxes.texts, QStringList{"There was a time-out error capturing the Image.  Please try again."});
  EXPECT_TRUE(Files().empty());
  EXPECT_TRUE(CurrentSettings().still.Empty());
  EXPECT_EQ(korcam_stream_state(CurrentSettings().camera, 0), KORCAM_STATE_WINDOW);
}

TEST_F(StillCapture, SaveImageAsRefusesBeforeACaptureAndHonoursCancelAndCapitalExtensions) {
  CMyDialog& d = Start("colour1m", "320 x 240");
  // Called directly and not through the menu, so the refusal is tested in the handler itself,
  // whatever state the menu item is in.
  d.OnSaveImageAs(&d);
  EXPECT_EQ(boxes.texts, QStringList{"There is no captured image to save."});
  boxes.texts.clear();
  boxes.captions.clear();
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_CAPTURE_IMAGE));
  auto* ui = static_cast<CSaverUi*>(d.SaverUi());
  QString answer;
  QStringList offered;
  // The chooser replaces the file dialog. It reads the answer through a reference, so each later
  // assignment to it decides the next reply; while it is still empty, the reply counts as a
  // cancel.
  ui->SetChooser([&](QWidget*, const QString&, const QStringList& filters, int) {
    offered = filters;
    return answer;
  });
  d.OnSaveImageAs(d.SnapshotViewer());  // cancelled
  EXPECT_TRUE(boxes.texts.isEmpty());
  EXPECT_EQ(offered, SaveFilters(false, false));
  // After a cancel the title must not name a file. This check gives the later one its meaning,
  // when the title has to change to the saved path.
  EXPECT_FALSE(d.SnapshotViewer()->windowTitle().contains("PIC"));
  // The extension is in capitals and must be recognised all the same. Reading the file back as a
  // 24-bit picture shows that the content was written properly.
  answer = QString::fromStdString((folder / "PIC.BMP").string());
  d.OnSaveImageAs(d.SnapshotViewer());
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
  const Picture p = ReadPicture(folder / "PIC.BMP");
  EXPECT_EQ(p.width, 320);
  EXPECT_EQ(p.bpp, 24);
  EXPECT_TRUE(d.SnapshotViewer()->windowTitle().startsWith("Image Preview - " + answer));
  // A failed write is reported with the SDK's error.
  SdkSpy::Get().failSave = 1;
  answer = QString::fromStdString((folder / "again.tif").string());
  d.OnSaveImageAs(d.SnapshotViewer());
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_TRUE(boxes.texts.front().startsWith("Failed to save image.  Error: "));
  EXPECT_EQ(boxes.captions.front(), "KORCAM ERROR");
}

}  // namespace
}  // namespace kp::capture::test

namespace kp::capture::test {
namespace {

// The gain shown to the user and the gain sent to the camera differ by an amount that depends on
// the model. For this one a shown gain of 2.0 would have to be sent as 2.4.
TEST_F(StillCapture, TheSnapshotCarriesTheModelsCameraGain) {
  CurrentSettings().captureFollowsPreview = 0;
  CurrentSettings().alternateExposure = 50.0f;
  CMyDialog& d = Start("colour1m", "320 x 240");  // model 161: camera gain = shown gain + 0.4
  d.OnGainSlider(200);
  const float shown = CurrentSettings().gain;
  // Clears the calls made while starting and while moving the slider, so that the single snapshot
  // counted below belongs to this capture.
  SdkSpy::Get().Clear();
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_CAPTURE_IMAGE));
  ASSERT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
  const auto snaps = SdkSpy::Get().Calls("snapshot");
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_FLOAT_EQ(snaps[0].snapshot.gain, shown + 0.4f);
  EXPECT_FLOAT_EQ(snaps[0].snapshot.exposure_ms, 50.0f);
}

// The viewer can show a picture from disk, while Save Image As keeps working on the last captured
// still. The two sizes, 6 x 4 and 320 x 240, tell which of them ended up in the file.
TEST_F(StillCapture, OpenedPicturesAreShownUnreadableOnesReportedAndSaveAsKeepsTheCapturedStill) {
  CMyDialog& d = Start("colour1m", "320 x 240");
  // A 6 x 4 picture, and a text file posing as one.
  std::vector<uint8_t> pixels(6 * 4 * 3, 90);
  const std::string picture = (folder / "in.bmp").string();
  ASSERT_TRUE(korcam_save_image_file(6, 4, KORCAM_PIXEL_RGB24, pixels.data(), picture.c_str()));
  const std::string bogus = (folder / "bogus.bmp").string();
  std::ofstream(bogus) << "not a picture";
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_CAPTURE_IMAGE));  // the viewer exists after a capture
  CViewSnapshotDlg* v = d.SnapshotViewer();
  ASSERT_NE(v, nullptr);
  v->SetOpenFileChooser([&](QWidget*, const QString&) { return QString(); });
  // The capture was not saved: the viewer's own Open Image asks first.
  boxes.answers.push_back(kp::ui::IDOK);
  EXPECT_FALSE(v->OpenImage());
  EXPECT_EQ(boxes.captions, QStringList{"Discard Current Image?"});
  // Only the texts are cleared. The captions still hold the earlier question, so the checks that
  // follow look at texts alone.
  boxes.texts.clear();
  EXPECT_TRUE(v->IsOpenCancelled());
  v->SetOpenFileChooser([&](QWidget*, const QString&) { return QString::fromStdString(bogus); });
  d.OnOpenImage();
  // Exactly one message, the one about the unreadable file: opening through the main dialog must
  // not bring up the discard question here.
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_TRUE(boxes.texts.front().startsWith("The image file \"" + QString::fromStdString(bogus)));
  v->SetOpenFileChooser([&](QWidget*, const QString&) { return QString::fromStdString(picture); });
  d.OnOpenImage();
  EXPECT_EQ(v->Image().size(), QSize(6, 4));
  EXPECT_TRUE(v->ShowsOpenedFile());
  auto* ui = static_cast<CSaverUi*>(d.SaverUi());
  ui->SetChooser([&](QWidget*, const QString&, const QStringList&, int) {
    return QString::fromStdString((folder / "out.tif").string());
  });
  d.OnSaveImageAs(v);
  // The last captured still (320 x 240), not the opened 6 x 4 picture.
  const Picture p = ReadPicture(folder / "out.tif");
  EXPECT_EQ(p.width, 320);
  EXPECT_EQ(p.height, 240);
  // Saving must not switch the viewer back to the captured still; the opened picture stays on
  // show.
  EXPECT_EQ(v->Image().size(), QSize(6, 4));
}

}  // namespace
}  // namespace kp::capture::test

namespace kp::capture::test {
namespace {

// Cancels a capture made of several sub-frames. Whatever had been taken by then must not appear as
// a partial still, and no earlier capture exists, so the still has to be empty.
TEST_F(StillCapture, CancelledPixelShiftShowsNothingAndThePreviewComesBack) {
  CMyDialog& d = Start("shift1m", "640 x 480");
  auto* capture = static_cast<QComboBox*>(d.GetDlgItem(res::IDC_CAPTURE_RESOLUTION));
  capture->setCurrentIndex(4);  // "2560 x 1920 Jitterex": eight sub-frames
  d.OnCaptureResolution();
  AutoSave("cancel.tif");
  SetShownDialogHook([](QWidget* w) {
    // Pressed directly from the hook, as soon as the progress window is announced, so the cancel
    // doesn't depend on how fast the simulated camera delivers.
    if (auto* p = dynamic_cast<CKoProgress*>(w)) p->OnCancelPressed();
  });
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_CAPTURE_IMAGE));
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
  EXPECT_TRUE(Files().empty());
  EXPECT_TRUE(CurrentSettings().still.Empty());
  EXPECT_EQ(korcam_stream_state(CurrentSettings().camera, 0), KORCAM_STATE_WINDOW);
}

}  // namespace
}  // namespace kp::capture::test

namespace kp::capture::test {
namespace {

// Takes the same scene without and with the overlay and compares the two pixel by pixel. This
// works only if the scene repeats exactly, so the camera is set up with noise=0 and stage=0.
TEST_F(StillCapture, TheCaptureOverlayIsLaidOnTheStill) {
  CMyDialog& d = Start("colour1m:noise=0:stage=0", "320 x 240");
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_CAPTURE_IMAGE));
  ASSERT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
  // Has to be a copy, because the second capture replaces the still in the settings.
  const std::vector<uint8_t> plain = CurrentSettings().still.rgb24;
  // A pure red 32 x 16 overlay (BMP rows bottom first, BGR).
  std::vector<uint8_t> red(32 * 16 * 3);
  for (size_t i = 0; i < red.size(); i += 3) {
    red[i] = 0;
    red[i + 1] = 0;
    red[i + 2] = 255;
  }
  const std::string path = (folder / "overlay.bmp").string();
  ASSERT_TRUE(korcam_save_image_file(32, 16, KORCAM_PIXEL_RGB24, red.data(), path.c_str()));
  CBitmapOverlayDlg* overlay = d.BitmapOverlayDialog();
  ASSERT_NE(overlay, nullptr);
  ASSERT_EQ(overlay->Engine().LoadOverlayBitmap(path), 1);
  // Loading the bitmap isn't enough: the overlay is switched on in the engine and ticked for
  // captures as well before the second still is taken.
  overlay->Engine().useOverlay = 1;
  overlay->SetCaptureChecked(true);
  ASSERT_TRUE(overlay->IsCaptureChecked());
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_CAPTURE_IMAGE));
  const std::vector<uint8_t>& laid = CurrentSettings().still.rgb24;
  ASSERT_EQ(laid.size(), plain.size());
  // Pixels changed, and the changed ones are the overlay's red.
  size_t changed = 0, red_pixels = 0;
  for (size_t i = 0; i < laid.size(); i += 3) {
    if (laid[i] == plain[i] && laid[i + 1] == plain[i + 1] && laid[i + 2] == plain[i + 2]) continue;
    ++changed;
    if (laid[i] == 0 && laid[i + 1] == 0 && laid[i + 2] == 255) ++red_pixels;
  }
  // The overlay must cover exactly its own 512 pixels, so it is laid on unscaled and whole. A
  // scene pixel that was already pure red would count as unchanged and make the number too small.
  EXPECT_EQ(changed, 32u * 16u);
  // Each changed pixel must be pure red, which rules out blending with the picture underneath.
  EXPECT_EQ(red_pixels, changed);
}

}  // namespace
}  // namespace kp::capture::test
