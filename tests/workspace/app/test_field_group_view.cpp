// The view's Field Group commands: browsing the group in a window and the
// multi-focus composition with its dialog, run to the end, aborted and
// refused.
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <chrono>
#include <cstring>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "image/dialogs/dlg_combine.h"
#include "image/dialogs/dlg_efi_visual.h"
#include "image/image_history.h"
#include "image/planar_image.h"
#include "pellcam/histogram.h"
#include "platform/ui/message_box.h"
#include "resources/analysis/ids.h"
#include "workspace/app/test_app_fixture.h"
#include "workspace/bars/field_group/vis_fields.h"
#include "workspace/doc/child_frame.h"

namespace kptest {
namespace {

namespace res = kp::analysis::res;

kp::CPlanarImage Flat(int w, int h, std::uint8_t value) {
  kp::CPlanarImage img;
  img.Create(w, h, 3);
  // The factor 3 matches the channel count passed to Create(); change both together.
  std::memset(img.GetData(), value, img.GetPlaneSize() * 3);
  return img;
}

// A textured picture and copies of it blurred everywhere but one band each.
struct FocusSeries {
  kp::CPlanarImage sharp;
  std::vector<kp::CPlanarImage> slices;
};
// Builds noise, softens it into texture and then makes one slice per band. Slice b is blurred
// except for rows b x band to (b + 1) x band - 1, so together the slices hold every sharp row
// once, provided `side` divides evenly by `bands`.
FocusSeries MakeSeries(int side, int bands) {
  cv::Mat fine(side, side, CV_8UC3);
  // A fixed seed gives the same texture on every run, so the quality limit below does not vary
  // with the picture.
  cv::RNG rng(7);
  rng.fill(fine, cv::RNG::UNIFORM, 0, 256);
  cv::GaussianBlur(fine, fine, cv::Size(0, 0), 1.5);
  // Blurring noise pulls the values towards the middle. Stretching them back to 0 to 255 restores
  // the contrast that a focus measure needs.
  cv::normalize(fine, fine, 0, 255, cv::NORM_MINMAX);
  auto toImage = [side](const cv::Mat& m) {
    kp::CPlanarImage img;
    img.Create(side, side, 3);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x)
        for (int c = 0; c < 3; ++c) img.GetPlane(c)[y * side + x] = m.at<cv::Vec3b>(y, x)[c];
    return img;
  };
  FocusSeries s;
  s.sharp = toImage(fine);
  // Integer division: 160 / 4 gives 40. Rows left over by an uneven split would be sharp in no
  // slice.
  const int band = side / bands;
  for (int b = 0; b < bands; ++b) {
    cv::Mat blurred;
    cv::GaussianBlur(fine, blurred, cv::Size(0, 0), 3.0);
    // The target is a view into `blurred` of the same size and type, so copyTo() writes into that
    // picture and allocates nothing new.
    fine(cv::Rect(0, b * band, side, band)).copyTo(blurred(cv::Rect(0, b * band, side, band)));
    s.slices.push_back(toImage(blurred));
  }
  return s;
}

// Peak signal-to-noise ratio in decibels over all bytes; higher means closer. Both pictures must
// have the same size and three channels. If every byte is off by 10, the mean square is 100 and
// the result is 10 x log10(65025 / 100), about 28.1.
double Psnr(const kp::CPlanarImage& a, const kp::CPlanarImage& b) {
  double sum = 0;
  const std::size_t n = a.GetPlaneSize() * 3;
  for (std::size_t i = 0; i < n; ++i) {
    const double d = double(a.GetData()[i]) - double(b.GetData()[i]);
    sum += d * d;
  }
  // Equal pictures would divide by zero, so they get a fixed high value.
  return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * n / sum);
}

class FieldViewTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    SetProfileInt("Settings", "FirstInstance", 0);
    ASSERT_TRUE(Start());
    list = Frame().FieldList();
  }
  kp::CDocument* OpenWindow(const kp::CPlanarImage& image) {
    // The history gets a copy of its own, so the caller's picture can be a temporary.
    auto history = std::make_unique<kp::CImageHistory>(6, std::make_unique<kp::CPlanarImage>(image));
    kp::CDocument* doc = app_->OpenImageAsDocument(std::move(history), QStringLiteral("Picture"));
    Pump();
    return doc;
  }
  // Follows the history's current entry, so call it again after a command or an Undo() instead of
  // keeping the reference.
  const kp::CPlanarImage& Current(kp::CDocument* doc) { return *doc->GetImageHistory()->GetCurrent(); }
  // Runs the multi-focus command; `drive` works the dialog and must leave it idle.
  void RunMultiFocus(std::function<void(kp::CDlgEfiVisual&)> drive) {
    bool driven = false;
    // The handler is set up before the command because Execute() does not return while the dialog
    // is open. It may capture locals by reference for the same reason. `driven` proves that it
    // ran.
    WhenModal([&](QWidget* modal) {
      auto* dialog = dynamic_cast<kp::CDlgEfiVisual*>(modal);
      ASSERT_NE(dialog, nullptr);
      drive(*dialog);
      // Waits up to 60 seconds while events keep being handled, so the dialog can go on updating
      // itself.
      EXPECT_TRUE(QTest::qWaitFor([dialog] { return !dialog->IsRunning(); }, 60000));
      driven = true;
      // What the tests check is copied out here, while the dialog still exists. Missing cells
      // become empty strings.
      status = dialog->StatusText();
      rows = dialog->SliceList()->rowCount();
      firstRow = dialog->SliceList()->item(0, 0) ? dialog->SliceList()->item(0, 0)->text() : QString();
      lastShift = dialog->SliceList()->item(rows - 1, 1) ? dialog->SliceList()->item(rows - 1, 1)->text() : QString();
      dialog->reject();
    });
    ASSERT_TRUE(Frame().Router().Execute(res::ID_FIELD_MULTI_FOCUS));
    EXPECT_TRUE(driven);
  }
  kp::CVisFields* list = nullptr;
  kp::ui::RecordingMessageBoxes boxes;
  QString status, firstRow, lastShift;
  int rows = 0;
};

TEST_F(FieldViewTest, BrowsingWrapsAndEachEntryIsOneUndoStep) {
  for (std::uint8_t v : {10, 20, 30}) ASSERT_GE(list->AddImage(Flat(64, 64, v)), 0);
  kp::CDocument* doc = OpenWindow(Flat(64, 64, 99));
  EXPECT_TRUE(Enabled(res::ID_FIELD_NEXT));
  ASSERT_TRUE(Frame().Router().Execute(res::ID_FIELD_NEXT));  // position 0 -> 1
  EXPECT_EQ(Current(doc).GetData()[0], 20);
  EXPECT_EQ(doc->GetTitle(), "Field-2");
  Frame().Router().Execute(res::ID_FIELD_NEXT);
  Frame().Router().Execute(res::ID_FIELD_NEXT);  // wraps to the first
  EXPECT_EQ(doc->GetTitle(), "Field-1");
  EXPECT_EQ(Current(doc).GetData()[0], 10);
  Frame().Router().Execute(res::ID_FIELD_PREVIOUS);  // 0 -> the last
  EXPECT_EQ(doc->GetTitle(), "Field-3");
  // Four browse commands ran, so four undos lead back to the picture the window opened with.
  for (int i = 0; i < 4; ++i) doc->GetImageHistory()->Undo();
  EXPECT_EQ(Current(doc).GetData()[0], 99) << "the user's picture is still there";
  // A window of another size cannot browse.
  OpenWindow(Flat(96, 64, 1));
  EXPECT_FALSE(Enabled(res::ID_FIELD_NEXT));
  EXPECT_FALSE(Enabled(res::ID_FIELD_MULTI_FOCUS));
}

TEST_F(FieldViewTest, MultiFocusNeedsEveryFieldInTheImagesFormat) {
  struct Case {
    std::vector<QSize> fields;
    bool enabled;
  } cases[] = {
      {{{160, 160}, {160, 160}}, true},
      {{{160, 160}}, false},                          // one field is no series
      {{{160, 160}, {160, 160}, {96, 160}}, false},   // field 0 fits, a later one does not
      {{{96, 160}, {160, 160}, {160, 160}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields.size());
    // Empties the group left by the previous case. The windows of earlier cases stay open; the one
    // opened below is the one tested.
    while (list->RemoveFirst()) {
    }
    for (QSize size : c.fields) ASSERT_GE(list->AddImage(Flat(size.width(), size.height(), 30)), 0);
    OpenWindow(Flat(160, 160, 77));
    EXPECT_EQ(Enabled(res::ID_FIELD_MULTI_FOCUS), c.enabled);
  }
}

TEST_F(FieldViewTest, MultiFocusRunsToTheEndAndIsOneUndoStep) {
  const FocusSeries series = MakeSeries(160, 4);
  for (const auto& s : series.slices) ASSERT_GE(list->AddImage(s), 0);
  kp::CDocument* doc = OpenWindow(Flat(160, 160, 77));
  ASSERT_TRUE(Enabled(res::ID_FIELD_MULTI_FOCUS));
  RunMultiFocus([](kp::CDlgEfiVisual& d) { QTest::mouseClick(d.StartButton(), Qt::LeftButton); });
  EXPECT_EQ(status, "Job done!");
  // Four fields give three rows, and the first row is "2": the list starts at the second field.
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(firstRow, "2");
  // The slices are cut from one picture without moving it, so no shift is expected.
  EXPECT_EQ(lastShift, "0");
  EXPECT_EQ(doc->GetTitle(), "MFC *");
  EXPECT_TRUE(doc->IsModified());
  // 35 dB allows a mean square error of about 20.6, or roughly 4.5 grey levels per byte.
  EXPECT_GT(Psnr(Current(doc), series.sharp), 35.0);
  doc->GetImageHistory()->Undo();
  EXPECT_EQ(Current(doc).GetData()[0], 77);
}

TEST_F(FieldViewTest, MultiFocusAbortedKeepsTheCompositeSoFar) {
  const FocusSeries series = MakeSeries(160, 8);
  for (const auto& s : series.slices) ASSERT_GE(list->AddImage(s), 0);
  kp::CDocument* doc = OpenWindow(Flat(160, 160, 77));
  RunMultiFocus([](kp::CDlgEfiVisual& d) {
    QTest::mouseClick(d.StartButton(), Qt::LeftButton);
    EXPECT_EQ(d.StartButton()->text(), "Abort");
    // The same button starts and aborts. Eight slices leave work to interrupt when the second
    // click follows at once.
    QTest::mouseClick(d.StartButton(), Qt::LeftButton);
  });
  EXPECT_EQ(status, "User break!");
  // The number in the title is left open, since it depends on how far the run got.
  EXPECT_TRUE(doc->GetTitle().startsWith("Field-")) << doc->GetTitle().toStdString();
  EXPECT_TRUE(doc->GetTitle().contains("-Fused"));
  EXPECT_NE(Current(doc).GetData()[0], 77);
}

TEST_F(FieldViewTest, MultiFocusWithNoRoomToSearchLeavesThePictureAsItWas) {
  const FocusSeries series = MakeSeries(160, 2);
  for (const auto& s : series.slices) ASSERT_GE(list->AddImage(s), 0);
  kp::CDocument* doc = OpenWindow(Flat(160, 160, 77));
  RunMultiFocus([](kp::CDlgEfiVisual& d) {
    d.StepEdit()->setText("40");  // 160 < 2 x 40 + 128
    QTest::mouseClick(d.StartButton(), Qt::LeftButton);
  });
  EXPECT_EQ(status, "Invalid input image!");
  // The refused run must leave the picture's bytes alone, and the title must not change to a
  // composite's.
  EXPECT_EQ(Current(doc).GetData()[0], 77);
  EXPECT_EQ(doc->GetTitle(), "Picture *");
}

// A pattern that differs by seed and by channel; values wrap at 256. With seed 7, byte 0 of plane
// 1 is 57 and byte 100 is 357 - 256 = 101.
kp::CPlanarImage Ramp(int w, int h, int channels, int seed) {
  kp::CPlanarImage img;
  img.Create(w, h, channels);
  for (int c = 0; c < channels; ++c)
    for (std::size_t i = 0; i < img.GetPlaneSize(); ++i)
      img.GetPlane(c)[i] = static_cast<std::uint8_t>(i * 3 + seed + 50 * c);
  return img;
}

TEST_F(FieldViewTest, ShiftCorrectionReplacesTheFieldsByTheirCommonArea) {
  // Three windows of one picture drifting 24 pixels to the right each.
  const FocusSeries series = MakeSeries(320, 1);
  for (int i = 0; i < 3; ++i) {
    // The windows start at columns 64, 40 and 16 and are 240 wide. All three contain columns 64 to
    // 255, which is the common area of 192.
    ASSERT_GE(list->AddImage(*series.sharp.Crop(64 - 24 * i, 0, 240, 200)), 0);
  }
  ASSERT_TRUE(Frame().Router().Execute(res::ID_FIELD_SHIFT_CORRECTION));
  EXPECT_TRUE(boxes.texts.isEmpty());
  ASSERT_EQ(list->GetCount(), 3);
  const auto first = list->GetImage(0);
  EXPECT_EQ(first->GetWidth(), 192);  // 240 - 48
  EXPECT_EQ(first->GetHeight(), 200);
  for (int i = 1; i < 3; ++i) {
    // Compares all three planes byte for byte, so the corrected fields must be exact cuts, with no
    // resampling.
    EXPECT_EQ(std::memcmp(list->GetImage(i)->GetData(), first->GetData(), first->GetPlaneSize() * 3), 0) << i;
  }
  EXPECT_EQ(WindowCount(), 0);
}

TEST_F(FieldViewTest, ColorCompositionOfOneRedSourceHasNoGreenOrBlue) {
  ASSERT_GE(list->AddImage(Ramp(48, 32, 1, 1)), 0);
  const kp::CPlanarImage colour = Ramp(48, 32, 3, 7);
  ASSERT_GE(list->AddImage(colour), 0);
  ASSERT_GE(list->AddImage(Ramp(40, 32, 1, 2)), 0);  // another size: not offered
  kp::CDocument* doc = OpenWindow(Flat(48, 32, 5));
  QString titleWhileOpen;
  QStringList names;
  // The title is read while the dialog is open, because the user's window shows the preview until
  // then and gets its own title back afterwards.
  WhenModal([&](QWidget* modal) {
    auto* d = dynamic_cast<kp::CDlgCombine*>(modal);
    ASSERT_NE(d, nullptr);
    titleWhileOpen = doc->GetTitle();
    names = d->SourceNames();
    d->SelectChannel(0);
    d->ChooseSource(3);  // "Field 2 - Green" into red
    d->accept();
  });
  ASSERT_TRUE(Frame().Router().Execute(res::ID_FIELD_COLOR_COMPOSITION));
  EXPECT_EQ(titleWhileOpen, "Color Composition Preview");
  EXPECT_EQ(names, (QStringList{"<None>", "Field 1", "Field 2 - Red", "Field 2 - Green", "Field 2 - Blue"}));
  EXPECT_EQ(doc->GetTitle(), "Picture *");
  ASSERT_EQ(WindowCount(), 2);
  kp::CDocument* result = Frame().ActiveChildFrame()->GetActiveView()->GetDocument();
  EXPECT_EQ(result->GetTitle(), "Color Composite *");
  const kp::CPlanarImage& out = Current(result);
  ASSERT_EQ(out.GetChannels(), 3);
  // Red must be the chosen source's green plane unchanged, byte for byte. The channels without a
  // source are filled with 0.
  EXPECT_EQ(std::memcmp(out.GetPlane(0), colour.GetPlane(1), out.GetPlaneSize()), 0);
  for (int c = 1; c < 3; ++c) {
    for (std::size_t i = 0; i < out.GetPlaneSize(); ++i) ASSERT_EQ(out.GetPlane(c)[i], 0) << c;
  }
}

TEST_F(FieldViewTest, ColorCompositionCurveEditingAndFiles) {
  ASSERT_GE(list->AddImage(Ramp(64, 64, 1, 0)), 0);
  OpenWindow(Flat(64, 64, 5));
  const QString shortFile = QString::fromStdString((root_ / "short.CCL").string());
  WriteFile(root_ / "short.CCL", std::string(12, '\x01'));
  WhenModal([&](QWidget* modal) {
    auto* d = dynamic_cast<kp::CDlgCombine*>(modal);
    ASSERT_NE(d, nullptr);
    // Drag the first point right: it stops 16 pixels left of the second.
    kp::CCurveArea* area = d->CurveArea();
    const QPoint o = area->Origin();
    // The area's y runs downwards, so value v lies at 127 - v. Dragging from 60 to 70 raises both
    // points by 10; the second is already at 127 and stops there.
    QTest::mousePress(area, Qt::LeftButton, {}, o + QPoint(60, 127 - 60));  // between the points: both move
    QTest::mouseMove(area, o + QPoint(60, 127 - 70));
    QTest::mouseRelease(area, Qt::LeftButton, {}, o + QPoint(60, 127 - 70));
    EXPECT_EQ(d->FirstPoint(), QPoint(0, 10));
    EXPECT_EQ(d->SecondPoint(), QPoint(127, 127));
    QTest::mousePress(area, Qt::LeftButton, {}, o + QPoint(-2, 100));  // left of the first point
    for (int x = 0; x <= 200; x += 10) QTest::mouseMove(area, o + QPoint(x, 100));
    QTest::mouseRelease(area, Qt::LeftButton, {}, o + QPoint(200, 100));
    // 2 on the first move, then 10 a move while it stays 16 left of 127:
    // 102; the move to 112 is refused, and so is every later one.
    EXPECT_EQ(d->FirstPoint().x(), 102);
    // The dialog's points run from 0 to 127, the curve's from 0 to 1.
    EXPECT_FLOAT_EQ(d->Curve().x1, 102 / 127.0f);
    const QString saved = QString::fromStdString((root_ / "curve.CCL").string());
    EXPECT_TRUE(d->SaveCurve(saved));
    d->ResetCurve();
    EXPECT_EQ(d->FirstPoint(), QPoint(0, 0));
    d->LoadCurve(saved);
    EXPECT_EQ(d->FirstPoint().x(), 102);
    // A file that is too short resets the curve to the straight line; the 102 loaded just before
    // must not survive.
    d->LoadCurve(shortFile);
    EXPECT_EQ(d->FirstPoint(), QPoint(0, 0));
    EXPECT_EQ(d->SecondPoint(), QPoint(127, 127));
    // A channel taken from the field, then its log curve: 0 stays 0.
    d->ChooseSource(1);
    d->ApplyLog();
    {
      // The histogram carries its own mutex, and Histogram() returns it const, hence the cast. The
      // inner block releases the lock before reject() closes the dialog.
      std::lock_guard<std::mutex> lock(const_cast<pellcam::CHistogram&>(d->Histogram()).lock);
      // One count per pixel: 64 x 64 = 4096.
      EXPECT_EQ(d->Histogram().total, 64 * 64);
    }
    d->reject();
  });
  ASSERT_TRUE(Frame().Router().Execute(res::ID_FIELD_COLOR_COMPOSITION));
  EXPECT_EQ(WindowCount(), 1) << "Cancel opens nothing";
}

}  // namespace
}  // namespace kptest
