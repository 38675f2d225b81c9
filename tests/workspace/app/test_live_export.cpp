// The live window's pictures leave it flattened: Copy and Save take the
// frame on screen with the live marks and objects burnt in, and the scale
// bar and the file-name tag follow the application's settings at every
// repaint.
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <thread>

#include "measure/model/draw_obj.h"
#include "measure/model/draw_obj_list.h"
#include "pellcam/pellcam.h"
#include "platform/ui/dialog.h"
#include "resources/analysis/ids.h"
#include "support/file_dialogs.h"
#include "test_app_fixture.h"
#include "workspace/bars/task_pane/task_pane.h"
#include "workspace/controls/toolbars.h"
#include "workspace/doc/kp9_doc.h"
#include "workspace/doc/kp9_view.h"
#include "workspace/doc/live_view.h"

namespace kptest {
namespace {

namespace res = kp::analysis::res;

// Each test starts the application on a simulated camera with StartWithLiveWindow, changes
// settings or annotations, and reads the result from the clipboard, a file, an object or the
// canvas. Settings reach the objects when the view draws, so a test calls DrawView or goes through
// a command before it checks. The annotation list is shared with the running application and is
// touched under DocumentLock.
class LiveExportTest : public AppTest {
 protected:
  // A still is given up on only when it hangs, however slow the build and the machine.
  void SetUp() override {
    AppTest::SetUp();
    kp::CLiveSession::SetStillDeadlineForTest(60000);
  }
  // The still deadline, the draw styles and the tag settings live outside the application object,
  // so a value left here would carry over into the next test of the same process.
  void TearDown() override {
    kp::CLiveSession::SetStillDeadlineForTest(0);
    kp::DrawStyles() = {};
    kp::DrawTagSettings() = kp::TagSettings{};
    AppTest::TearDown();
  }

  // Null when no live window is open or the view found is of another class. StartWithLiveWindow
  // checks for that; the other helpers dereference the result and need an open window.
  kp::CKp9View* Live() { return dynamic_cast<kp::CKp9View*>(app_->FindLiveView()); }

  bool StartWithLiveWindow(const std::string& cameras) {
    // The simulated cameras have to be in place before Start(), which brings up the window that
    // shows them.
    if (!korcam_sim::set_cameras(cameras)) return false;
    if (!Start() || !Live() || !Live()->Live()) return false;
    return WaitFor([&] { return Live()->Live()->FrameCount() >= 2; });
  }

  // A button of the standard toolbar, clicked once it is enabled.
  void ClickStandardButton(int id) {
    // An ASSERT in this helper returns from the helper alone, so after a failed click the calling
    // test still goes on to its own checks.
    kp::CKpToolBar* bar = Frame().ToolBar(res::IDR_TOOLBAR_STANDARD);
    ASSERT_NE(bar, nullptr);
    // The toolbar may be hidden at this point, and the simulated click needs a visible button.
    bar->show();
    QWidget* button = bar->widgetForAction(Frame().Router().FindAction(id));
    ASSERT_NE(button, nullptr) << id;
    ASSERT_TRUE(WaitFor([&] { return button->isEnabled(); })) << "button " << id << " stays disabled";
    QTest::mouseClick(button, Qt::LeftButton);
  }

  // A solid red box over sensor pixels x 40..239, y 30..129 on the live window.
  void AddRedBox() {
    // IsRed is used without tolerance inside the box, so the fill must be one flat colour. Red is
    // the low byte of the colour value, hence 0x0000FF.
    kp::DrawStyles()[0].shine = 0;
    kp::DrawStyles()[0].fill_color = 0x0000FF;
    kp::DrawStyles()[0].line_color = 0x0000FF;
    std::lock_guard<std::recursive_mutex> lock(*app_->DocumentLock());
    // Object y coordinates grow upwards and picture rows grow downwards: -30 to -130 becomes rows
    // 30 to 129. The right edge 240 is exclusive, which makes 239 the last red column.
    Live()->GetKp9Doc()->Annotations().Add(std::make_unique<kp::CDrawRect>(kp::DrawRect{40, -30, 240, -130}, 0), false);
  }

  QWidget* Canvas() {
    // Takes the first direct child that is not a scroll bar, so it relies on the view having no
    // other direct child ahead of the canvas.
    for (QWidget* w : Live()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!qobject_cast<QScrollBar*>(w)) return w;
    }
    return nullptr;
  }

  static bool IsRed(const QImage& image, int x, int y, int tolerance = 0) {
    const QColor c = image.pixelColor(x, y);
    // With tolerance 60 a pixel counts as red from red 195 up with green and blue at most 60. The
    // negative checks use that to rule out nearly red pixels too.
    return c.red() >= 255 - tolerance && c.green() <= tolerance && c.blue() <= tolerance;
  }
};

TEST_F(LiveExportTest, ScaleBarOfTheLiveWindowFollowsTheCalibration) {
  ASSERT_TRUE(StartWithLiveWindow("colour1m:noise=0:stage=0"));
  kp::CDrawMicrometer* bar = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(*app_->DocumentLock());
    auto owned = std::make_unique<kp::CDrawMicrometer>(kp::DrawRect{100, -100, 400, -160});
    // The list takes over ownership below; this pointer stays good only while the object remains
    // in the list.
    bar = owned.get();
    Live()->GetKp9Doc()->Annotations().Add(std::move(owned), false);
  }
  // 100 um at 0.5 um a pixel: a 200-pixel bar.
  app_->Calibration().sampling_interval = 0.5;
  // The bar picks up the new interval as the view draws, so without this repaint it would still
  // have its earlier scale.
  Live()->DrawView(nullptr);
  {
    std::lock_guard<std::recursive_mutex> lock(*app_->DocumentLock());
    EXPECT_DOUBLE_EQ(bar->m_scale, 0.5);
    EXPECT_EQ(bar->BarPixels(), 200);
  }
  // 100 um at 40 um a pixel is 2.5 pixels, and the bar is expected to come out at 2 whole ones.
  app_->Calibration().sampling_interval = 40;
  Live()->DrawView(nullptr);
  std::lock_guard<std::recursive_mutex> lock(*app_->DocumentLock());
  EXPECT_EQ(bar->BarPixels(), 2);
}

TEST_F(LiveExportTest, FileNameTagShowsTheNextCaptureName) {
  ASSERT_TRUE(StartWithLiveWindow("colour1m:noise=0:stage=0"));
  kp::TagSettings& tags = kp::DrawTagSettings();
  tags.tags_enabled = 1;
  tags.filename_enable = 1;
  kp::CDrawTag* tag = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(*app_->DocumentLock());
    auto owned = std::make_unique<kp::CDrawTag>(kp::kDrawFileName, kp::DrawRect{10, -10, 300, -40});
    tag = owned.get();
    Live()->GetKp9Doc()->Annotations().Add(std::move(owned), false);
  }
  kp::CaptureOptions& o = app_->Settings().capture_options;
  // The folder brings its own trailing slash; the full-path text is folder, name, number and
  // extension in a row.
  o.folder = "/data/slides/";
  o.name = "Slide";
  o.extension = "jpg";
  o.to = 0;
  o.verify_file_name = 0;
  // The number in the name is the last six digits of the count: 1000042 gives 000042, the leading
  // 1 keeping the zeros in place. With numbering off the dash and the digits both go, as in
  // "Slide.jpg".
  struct Case {
    int numbering, count, full_path, to, verify;
    const char* text;
  } cases[] = {
      {1, 1000000, 0, 0, 0, "Slide-000000.jpg"}, {1, 1000042, 0, 2, 0, "Slide-000042.jpg"},
      {0, 1000042, 0, 0, 0, "Slide.jpg"},        {1, 1000007, 1, 0, 0, "/data/slides/Slide-000007.jpg"},
      {1, 1000000, 0, 1, 0, "<FILENAME>"},  // the Field Group alone names no file
      {1, 1000000, 0, 0, 1, "<FILENAME>"},  // the name is asked for at the capture
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    o.increment_file_name = c.numbering;
    o.count = c.count;
    o.to = c.to;
    o.verify_file_name = c.verify;
    tags.full_path = c.full_path;
    Live()->DrawView(nullptr);
    std::lock_guard<std::recursive_mutex> lock(*app_->DocumentLock());
    // A fatal check, since the next line indexes the first entry.
    ASSERT_EQ(tag->Lines().size(), 1u);
    EXPECT_EQ(tag->Lines()[0], c.text);
  }
}

TEST_F(LiveExportTest, CopyTakesTheFrameOnScreenWithTheObjectsAtTheirPlaces) {
  ASSERT_TRUE(StartWithLiveWindow("colour1m:noise=0:stage=0"));
  AddRedBox();
  // Emptied first, so that a picture left from earlier cannot pass for the result of this Copy.
  QGuiApplication::clipboard()->clear();
  ClickStandardButton(res::ID_EDIT_COPY);
  QImage pasted = QGuiApplication::clipboard()->image();
  ASSERT_EQ(pasted.size(), QSize(1280, 1024));
  // (140, 80) is the middle of the box and (45, 35) lies just inside its upper left corner at (40,
  // 30). The two negative points lie 10 rows below it and 20 columns to its right.
  EXPECT_TRUE(IsRed(pasted, 140, 80));
  EXPECT_TRUE(IsRed(pasted, 45, 35));
  EXPECT_FALSE(IsRed(pasted, 140, 140, 60)) << "below the box the camera's picture";
  EXPECT_FALSE(IsRed(pasted, 260, 80, 60));

  // Subsampled: half the frame, the box at half its place and size.
  ASSERT_TRUE(Frame().Router().Execute(res::ID_CAMERA_SUBSAMPLED));
  // Counted from after the command, and two frames on, because the next frame may still have been
  // under way at the full size.
  const std::uint64_t start = Live()->Live()->FrameCount();
  ASSERT_TRUE(WaitFor([&] { return Live()->Live()->FrameCount() >= start + 2; }));
  ClickStandardButton(res::ID_EDIT_COPY);
  pasted = QGuiApplication::clipboard()->image();
  ASSERT_EQ(pasted.size(), QSize(640, 512));
  // The halved box covers x 20 to 119 and y 15 to 64. (140, 80) is now outside it but would be red
  // if the box had kept its full-size place.
  EXPECT_TRUE(IsRed(pasted, 70, 40));
  EXPECT_TRUE(IsRed(pasted, 23, 17));
  EXPECT_FALSE(IsRed(pasted, 140, 80, 60));
}

TEST_F(LiveExportTest, SaveWritesTheFlattenedFrame) {
  ASSERT_TRUE(StartWithLiveWindow("colour1m:noise=0:stage=0"));
  AddRedBox();
  SetProfileInt("FILE_TYPE", "SAVE", 2);
  const fs::path file = root_ / "live.bmp";
  // The answer must be ready before the click, because the click is what brings up the file
  // dialog.
  kp::test::AnswerFileDialog(QString::fromStdString(file.string()));
  // The live window has no file yet: Save asks for one.
  ClickStandardButton(res::ID_FILE_SAVE);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(file); }));
  // The wait ends as soon as the file exists; the pending events run before its content is read
  // back.
  Pump();
  const QImage saved(QString::fromStdString(file.string()));
  ASSERT_EQ(saved.size(), QSize(1280, 1024));
  EXPECT_TRUE(IsRed(saved, 140, 80));
  EXPECT_FALSE(IsRed(saved, 140, 140, 60));
  EXPECT_EQ(Live()->GetDocument()->GetPathName(), QString()) << "the live window keeps its title";
}

TEST_F(LiveExportTest, WhiteBalancePointTakesOneClickPerSelection) {
  ASSERT_TRUE(StartWithLiveWindow("colour1m:noise=0:stage=0"));
  pellcam::CPellixVision& camera = *app_->Camera();
  // The pair holds copies, so `before` and `balanced` stay as they were when the camera's gains
  // move.
  const auto gains = [&] { return std::pair(camera.parameters.gain_red, camera.parameters.gain_blue); };
  const auto before = gains();
  ASSERT_TRUE(Enabled(res::ID_AREA_WHITE_BALANCE));
  ASSERT_TRUE(Frame().Router().Execute(res::ID_AREA_WHITE_BALANCE));
  const QPoint centre(Canvas()->width() / 2, Canvas()->height() / 2);
  QTest::mouseClick(Canvas(), Qt::LeftButton, {}, centre);
  const auto balanced = gains();
  EXPECT_NE(balanced, before) << "the colour gains did not move";
  EXPECT_EQ(Live()->MeasureToolId(), 0) << "the tool is dropped after its click";
  // A further click is an ordinary click: the gains stay.
  QTest::mouseClick(Canvas(), Qt::LeftButton, {}, centre + QPoint(30, 20));
  EXPECT_EQ(gains(), balanced);
}

TEST_F(LiveExportTest, DoubleClickInTheLiveWindowCaptures) {
  ASSERT_TRUE(StartWithLiveWindow("colour1m:noise=0:stage=0"));
  app_->SetCaptureNamer({});
  app_->Settings().capture_options.to = 0;
  app_->Settings().capture_options.preview = 1;
  const auto stills = [&] {
    int n = 0;
    // Only documents with an image history count as stills. The live window's own document has
    // none, as the check for 0 below confirms.
    for (kp::CDocument* d : app_->DocTemplate()->GetDocuments()) n += d->GetImageHistory() ? 1 : 0;
    return n;
  };
  ASSERT_EQ(stills(), 0);
  QTest::mouseDClick(Canvas(), Qt::LeftButton, {}, QPoint(Canvas()->width() / 2, Canvas()->height() / 2));
  // Waits for the end of the capture as well as for the document, so the test does not tear down
  // in the middle of a still.
  ASSERT_TRUE(WaitFor([&] { return stills() == 1 && !app_->StillCaptureRunning(); }));
}

TEST_F(LiveExportTest, EachMeasuringToolShowsItsOwnCursor) {
  ASSERT_TRUE(StartWithLiveWindow("colour1m:noise=0:stage=0"));
  // Angle, caliper and polygon: three different signs, none the plain cross.
  std::vector<QImage> seen;
  for (int id : {res::ID_MEASURE_ANGLE, res::ID_MEASURE_CALIPER, res::ID_MEASURE_POLYGON}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(Frame().Router().Execute(id));
    const QCursor cursor = Canvas()->cursor();
    ASSERT_EQ(cursor.shape(), Qt::BitmapCursor);
    EXPECT_EQ(cursor.hotSpot(), QPoint(11, 11));
    const QImage image = cursor.pixmap().toImage();
    ASSERT_FALSE(image.isNull());
    // Each image is compared with those before it, which covers all three pairs of tools.
    for (const QImage& other : seen) EXPECT_NE(image, other);
    seen.push_back(image);
  }
  ASSERT_TRUE(Frame().Router().Execute(res::ID_EDIT_ABORT));
  EXPECT_EQ(Canvas()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(LiveExportTest, TimeLapseFolderButtonOpensTheFolderOfTheLastRecording) {
  SetProfileInt("Settings", "FirstInstance", 0);
  ASSERT_TRUE(StartWithLiveWindow("colour1m:noise=0:stage=0"));
  // Whatever the shell would open lands here.
  QTextBrowser opened;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "setSource");
  // Declared after `opened` and so destroyed before it: the handler is gone before its receiver,
  // also when an ASSERT leaves the test early.
  struct Unset {
    ~Unset() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  } unset;
  const fs::path recordings = root_ / "recordings", later = root_ / "later";
  fs::create_directories(recordings);
  fs::create_directories(later);
  kp::CaptureOptions& o = app_->Settings().capture_options;
  o.folder = recordings.string() + "/";
  o.name = "clip";
  o.increment_file_name = 1;
  auto* folder = qobject_cast<QPushButton*>(kp::ui::FindControl(Frame().ControlPanel(), 1640));
  auto* video = qobject_cast<QPushButton*>(kp::ui::FindControl(Frame().ControlPanel(), 1632));
  ASSERT_NE(folder, nullptr);
  ASSERT_NE(video, nullptr);

  // Before any recording: the capture folder.
  QTest::mouseClick(folder, Qt::LeftButton);
  EXPECT_EQ(QDir::cleanPath(opened.source().toLocalFile()), QString::fromStdString(recordings.string()));

  ASSERT_TRUE(WaitFor([&] { return video->isEnabled(); }));
  QTest::mouseClick(video, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return app_->IsRecording(); }));
  // The same button stops the recording that it started.
  QTest::mouseClick(video, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return !app_->IsRecording(); }));
  // The capture folder moves on; the button still opens the recording's.
  o.folder = later.string() + "/";
  // Cleared because the first click left this same path here, and the last check would pass even
  // if the button did nothing.
  opened.setSource(QUrl());
  QTest::mouseClick(folder, Qt::LeftButton);
  EXPECT_EQ(QDir::cleanPath(opened.source().toLocalFile()), QString::fromStdString(recordings.string()));
}

}  // namespace
}  // namespace kptest
