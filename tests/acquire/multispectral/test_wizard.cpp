// The multispectral wizard end to end on a simulated camera: three channels
// previewed and captured, levels dragged, the composite built and saved, and
// the files read back; plus the page's exposure rules, opening files into a
// page, and leaving the wizard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "acquire/multispectral/capture_page.h"
#include "acquire/multispectral/capture_wizard.h"
#include "acquire/multispectral/density_window.h"
#include "acquire/multispectral/model/capture_set.h"
#include "acquire/multispectral/model/result_files.h"
#include "image/planar_image.h"
#include "image/wavelength.h"
#include "pellcam/pellcam.h"
#include "platform/korcamapi/korcamapi_sim.h"
#include "platform/system/archive.h"
#include "platform/system/profile.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "support/file_dialogs.h"
#include "support/test_env.h"
#include "workspace/controls/pickers.h"

namespace fs = std::filesystem;
using kp::CCoolPropertySheet;
using kp::CChannel;
using kp::CChannelList;
using kp::CControlCapturePage;
using kp::CMultispectralCapture;

namespace {

using kp::test::AnswerFileDialog;

template <class T>
T* Find(QWidget* page, int id) {
  // Null when the control under this id is of another type than T.
  return qobject_cast<T*>(kp::ui::FindControl(page, id));
}

void Shot(QWidget* w, const char* name) {
  // Pictures are written only when KP_SHOT_DIR is set. Pending events run first, so that the
  // picture shows the window's latest state.
  const char* dir = std::getenv("KP_SHOT_DIR");
  if (!dir) return;
  QApplication::processEvents();
  w->grab().save(QString::fromUtf8(dir) + "/" + name);
}

CChannel Fluorescence(const char* name, int em, uint32_t colour, int input) {
  CChannel c;
  c.fluorophore = name;
  c.display_name = name;
  c.em = em;
  c.display_color = colour;
  c.input_channel = input;
  return c;
}

// Records a progress dialog being shown: its range and the value it
// showed at that moment.
class ProgressWatch : public QObject {
 public:
  // A filter on the application sees the events of its widgets, so the dialog can be watched
  // although the page creates it and the test has no pointer to it. The destructor takes the
  // filter off again before the object goes away.
  ProgressWatch() { qApp->installEventFilter(this); }
  ~ProgressWatch() override { qApp->removeEventFilter(this); }
  int maximum = -1;
  int shownAt = -1;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* dialog = qobject_cast<QProgressDialog*>(watched);
    // Keeps the first showing only. A dialog that has no value yet reports -1, which leaves
    // shownAt negative, so a later showing can still be recorded.
    if (dialog && event->type() == QEvent::Show && shownAt < 0) {
      maximum = dialog->maximum();
      shownAt = dialog->value();
    }
    // False lets the event go on to the dialog; watching must not change what is shown.
    return false;
  }
};

// Gives each test a simulated colour camera, three channels and a fresh capture set. Open then
// builds the wizard on top of them and is called by the test itself.
class WizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(korcam_sim::set_cameras("colour1m", &error)) << error;
    unsigned long serials[pellcam::kMaxCameras] = {};
    ASSERT_EQ(pellcam::EnumCameras(serials), 1);
    folder = kp::test::TempRoot() / "camera";
    fs::create_directories(folder);
    std::string name;
    // The camera gets the addresses of the table, the histogram and the overlay, so these are
    // declared before it and destroyed after it.
    camera = std::make_unique<pellcam::CPellixVision>(1, serials[0], &lut, &histogram, &overlay,
                                                      folder.string() + "/", &name);
    ASSERT_FALSE(name.empty());
    camera->EnterOutletMode(0, 100.0f, 16);
    // Each channel reads another input component and has another pure colour. The channels
    // therefore never mix in one component, and the tests can predict single samples.
    list = {Fluorescence("DAPI", 461, 0xFF0000, 0), Fluorescence("FITC", 519, 0x00FF00, 1),
            Fluorescence("TRITC", 576, 0x0000FF, 2)};
  }
  void TearDown() override {
    // The wizard goes first, because it holds a plain pointer to the camera and its preview may
    // still be using it. The camera then leaves outlet mode before it is destroyed. TearDown also
    // runs after a failed SetUp, hence the test for a null camera.
    wizard.reset();
    if (camera) camera->LeaveOutletMode();
    camera.reset();
  }
  void Open() {
    // The list is passed by address and gets the adjusted settings back when the wizard finishes,
    // so it must outlive the wizard.
    ASSERT_TRUE(set.Setup(&list, camera->sensor_width, camera->sensor_height, 0.5, 0.5, 40.0));
    wizard = std::make_unique<CCoolPropertySheet>(camera.get(), set, kp::WizardSettings{});
    wizard->ended = [this](int again) { endedWith = again; };
    wizard->show();
    ASSERT_EQ(wizard->ActiveIndex(), 0);
  }
  // Waits for a preview frame to reach the page.
  void WaitForPreview(CControlCapturePage* page) {
    ASSERT_TRUE(page->PreviewRunning());
    // A sample other than zero is the sign that a frame has arrived. The macro keeps running
    // events while it waits, which lets the frame reach the page.
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(page->Image8().begin(), page->Image8().end(), [](uint8_t v) { return v; }),
                             60000);
  }
  std::vector<uint16_t> Plane16(int j) const {
    auto& s = const_cast<CMultispectralCapture&>(set);
    const size_t n = static_cast<size_t>(s.Width()) * s.Height() * 3;
    // Two pointers make the vector copy the range between them: three samples per pixel. Since it
    // is a copy, a test can compare the plane before and after a change.
    return {s.GetPlane16(j), s.GetPlane16(j) + n};
  }

  pellcam::CLiveLut lut;
  pellcam::CHistogram histogram{2};
  pellcam::CBitmapOverlay overlay;
  fs::path folder;
  std::unique_ptr<pellcam::CPellixVision> camera;
  CChannelList list;
  CMultispectralCapture set;
  std::unique_ptr<CCoolPropertySheet> wizard;
  // Stays -1 until the wizard reports its end, so a test can tell a refused exit from an end with
  // 0 or 1.
  int endedWith = -1;
};

}  // namespace

TEST(CapturePage, ExposureAndGainRules) {
  // The slider is logarithmic: position 0 stands for 1, position 100 for the maximum, and the
  // middle for the square root of 2000, about 44.72. The clamp then cuts this to 44.7.
  EXPECT_NEAR(kp::SliderToExposure(50, 2000), std::sqrt(2000.0), 1e-9);
  EXPECT_EQ(kp::ClampExposureValue(kp::SliderToExposure(50, 2000), 0.1, 2000), 44.7);
  // Values are cut to three digits and not rounded, so 5.678 becomes 5.67. Fewer decimals stay as
  // the value grows: 45.67 gives 45.6 and 123.456 gives 123. Values outside the range take its
  // nearest end.
  const struct {
    double typed, shown;
  } typed[] = {{123.456, 123}, {5.678, 5.67}, {45.67, 45.6}, {0.001, 0.1}, {5000, 2000}};
  for (const auto& t : typed) EXPECT_DOUBLE_EQ(kp::ClampExposureValue(t.typed, 0.1, 2000), t.shown) << t.typed;
  // The step depends on the value before it: 1 at 99, 10 at 995 and 100 at 1000. From 995 the step
  // stays 10 even though it crosses 1000.
  const struct {
    double from, to;
  } spin[] = {{99, 100}, {995, 1005}, {1000, 1100}};
  for (const auto& s : spin) EXPECT_EQ(s.from + kp::ExposureStep(s.from), s.to) << s.from;
  EXPECT_EQ(kp::ExposureToSlider(1.0, 2000), 0);
  EXPECT_EQ(kp::ExposureToSlider(2001, 2000), 100);
  // The tiny excess keeps a rounding error from putting the value just below position 50.
  EXPECT_EQ(kp::ExposureToSlider(std::sqrt(2000.0) + 1e-9, 2000), 50);
  // Gains are cut to one decimal, so 3.77 gives 3.7, and a gain below the range takes its lower
  // end.
  EXPECT_EQ(kp::ClampGainValue(3.77, 1.0, 8.0), 3.7);
  EXPECT_EQ(kp::ClampGainValue(0.2, 1.0, 8.0), 1.0);
}

TEST_F(WizardTest, ThreeChannelsCapturedLevelledComposedSavedAndReadBack) {
  Open();
  kp::ui::RecordingMessageBoxes boxes;
  CControlCapturePage* page = wizard->Page(0);
  EXPECT_FALSE(wizard->BackButton()->isVisible());
  EXPECT_TRUE(wizard->NextButton()->isVisible());
  WaitForPreview(page);
  Shot(wizard.get(), "channel-page-preview.png");

  // Exposure typed on the first page reaches the camera as shown.
  page->ExposureEdit()->setText("5.678");
  // Setting the text from code does not count as finished editing in Qt, so the handler is called
  // by hand.
  page->OnExposureEdited();
  EXPECT_EQ(page->ExposureEdit()->text(), "5.67");
  EXPECT_FLOAT_EQ(camera->outlet_exposure, 5.67f);

  // Capture each channel on its page.
  const int w = set.Width(), h = set.Height();
  const size_t n = static_cast<size_t>(w) * h;
  // The captures are kept as they came from the camera; the tinted and the stretched planes are
  // both checked against them.
  std::vector<std::vector<uint16_t>> captures;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    page = wizard->Page(i);
    ASSERT_EQ(wizard->ActivePage(), page);
    if (i > 0) WaitForPreview(page);
    // Button 1097 captures and ends the preview of this page.
    QTest::mouseClick(Find<QPushButton>(page, 1097), Qt::LeftButton);
    EXPECT_FALSE(page->PreviewRunning());
    ASSERT_EQ(set.captured[static_cast<size_t>(i)], 1);
    captures.push_back(page->Capture16());
    // Tinted with a pure colour: the input component lands in one component.
    const std::vector<uint16_t> plane = Plane16(i);
    const int c = list[static_cast<size_t>(i)].input_channel;
    // Looks at every 97th pixel, which spreads the check over the image without the cost of
    // reading all of it.
    for (size_t p = 0; p < n; p += 97) {
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(plane[p * 3 + k], k == c ? captures.back()[p * 3 + c] : 0) << p << " " << k;
    }
    if (i == 0) {
      // Stretch on, white level dragged 64 steps left: 63 x 512.
      Find<QCheckBox>(page, 1699)->setChecked(true);
      kp::CDensityWindow* density = page->Density();
      const int x = density->WhiteX();
      // One pixel of the window stands for 512 levels, after a margin of 4 pixels: 65535 >> 9 is
      // 127, plus 4 is 131.
      EXPECT_EQ(x, (65535 >> 9) + 4);
      QTest::mousePress(density, Qt::LeftButton, {}, QPoint(x, 60));
      QTest::mouseMove(density, QPoint(x - 64, 60));
      QTest::mouseRelease(density, Qt::LeftButton, {}, QPoint(x - 64, 60));
      // The mouse was released at 131 - 64 = 67. Less the margin of 4 that is 63, and 63 x 512 =
      // 32256 is the new white level.
      EXPECT_EQ(set.UpperBounds(0)[0], 63 * 512);
      // The plane may be stretched some time after the mouse is released, so the test waits until
      // it differs from the copy taken before the drag.
      QTRY_VERIFY_WITH_TIMEOUT(Plane16(0) != plane, 60000);
      const std::vector<uint16_t> stretched = Plane16(0);
      for (size_t p = 0; p < n; p += 53) {
        const long v = captures[0][p * 3];
        // Levels from 32256 up become full white, and those below are scaled with the fraction
        // dropped: 16128 gives 32767. The largest product, 32255 x 65535, still fits a 32-bit
        // long.
        const long expected = v >= 63 * 512 ? 65535 : v * 65535 / (63 * 512);
        ASSERT_EQ(stretched[p * 3], expected) << p;
      }
    }
    // The last channel does not move on here; the click after the loop leads to the composite
    // page.
    if (i < 2) QTest::mouseClick(wizard->NextButton(), Qt::LeftButton);
  }

  // The composite page: Back and Finish; the composite of the three tints.
  QTest::mouseClick(wizard->NextButton(), Qt::LeftButton);
  page = wizard->Page(3);
  ASSERT_EQ(wizard->ActivePage(), page);
  EXPECT_TRUE(wizard->BackButton()->isVisible());
  EXPECT_FALSE(wizard->NextButton()->isVisible());
  EXPECT_TRUE(wizard->FinishButton()->isVisible());
  // There is nothing to save before the composite is built, so the save button waits for it.
  EXPECT_FALSE(Find<QPushButton>(page, 1707)->isEnabled());
  // The blend takes seconds on a large sensor: a bar shows its steps (one per
  // channel and the final one) while it runs.
  ProgressWatch progress;
  // The watch above has to be in place before this click, because the bar appears and goes while
  // the click is being handled.
  QTest::mouseClick(Find<QPushButton>(page, 1706), Qt::LeftButton);
  ASSERT_EQ(set.composite_ready, 1);
  EXPECT_EQ(progress.maximum, 4);
  EXPECT_GE(progress.shownAt, 0) << "no progress shown";
  EXPECT_LT(progress.shownAt, 4) << "shown only when done";
  EXPECT_TRUE(Find<QPushButton>(page, 1707)->isEnabled());
  const std::vector<uint16_t> composite = Plane16(3);
  std::vector<std::vector<uint16_t>> planes = {Plane16(0), Plane16(1), Plane16(2)};
  int worst = 0;
  for (size_t p = 0; p < n; ++p)
    for (int k = 0; k < 3; ++k)
      worst = std::max(worst, std::abs(composite[p * 3 + k] - planes[static_cast<size_t>(k)][p * 3 + k]));
  EXPECT_LE(worst, 1);
  Shot(wizard.get(), "composite-page.png");

  // Save as TIFF files, then read them back.
  const fs::path out = kp::test::TempRoot() / "wizard-out";
  fs::create_directories(out);
  // The chosen name goes to the composite. Each channel's file adds its index and name to it, as
  // in "Cells[0]-DAPI.tif".
  AnswerFileDialog(QString::fromStdString((out / "Cells.tif").string()));
  QTest::mouseClick(Find<QPushButton>(page, 1707), Qt::LeftButton);
  EXPECT_EQ(set.saved, 1);
  // The recorder has been in place since the start of the test, so this covers the captures and
  // the composite as well as the save.
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
  const struct {
    const char* file;
    int slot;
  } files[] = {{"Cells.tif", 3}, {"Cells[0]-DAPI.tif", 0}, {"Cells[1]-FITC.tif", 1}, {"Cells[2]-TRITC.tif", 2}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.file);
    std::vector<uint8_t> image8(n * 3);
    std::vector<uint16_t> image16(n * 3);
    // The reader fills an 8-bit and a 16-bit image, so each buffer needs room for three samples
    // per pixel.
    ASSERT_EQ(kp::ReadPageFile((out / f.file).string(), w, h, image8.data(), image16.data()),
              kp::PageFileResult::Loaded);
    EXPECT_TRUE(std::equal(image8.begin(), image8.end(), set.GetPlane8(f.slot)));
  }

  // Finish: saved, so no question; the adjusted settings go back to the list.
  EXPECT_TRUE(wizard->OnWizardFinish());
  EXPECT_EQ(endedWith, 0);
  // The list keeps the exposure in thousandths of the page's value: 5.67 typed on the first page
  // comes back as 5670.
  EXPECT_EQ(list[0].exposure_time, 5670);
  EXPECT_EQ(list[0].adjust_white, 1);
  EXPECT_EQ(list[0].upper_bound[0], 63 * 512);
  EXPECT_EQ(list[2].input_channel, 2);
}

TEST_F(WizardTest, OpeningFilesIntoAPageChecksTheirSize) {
  Open();
  kp::ui::RecordingMessageBoxes boxes;
  CControlCapturePage* page = wizard->Page(1);
  wizard->SetActivePage(1);
  WaitForPreview(page);
  const int w = set.Width(), h = set.Height();
  const fs::path dir = kp::test::TempRoot() / "open";
  fs::create_directories(dir);
  // Writes an image of the given size with one value in every sample, so that a loaded page can be
  // recognised by that value.
  const auto store = [&](const fs::path& p, int iw, int ih, uint8_t fill) {
    kp::CPlanarImage image;
    image.Create(iw, ih, 3);
    std::fill_n(image.GetData(), static_cast<size_t>(iw) * ih * 3, fill);
    CArchive ar(p, CArchive::store);
    ASSERT_EQ(image.Serialize(ar), 1);
    ASSERT_TRUE(ar.Close());
  };
  store(dir / "small.kpf", w / 2, h / 2, 10);
  store(dir / "fits.kpf", w, h, 200);
  {
    std::ofstream bad(dir / "damaged.kpf", std::ios::binary);
    // The header promises an image of the right size but no samples follow, so the file passes as
    // far as its size goes and fails when the samples are read.
    const int32_t header[3] = {w, h, 3};
    bad.write(reinterpret_cast<const char*>(header), sizeof header);
  }
  // Another size: nothing changes, the preview runs on.
  AnswerFileDialog(QString::fromStdString((dir / "small.kpf").string()));
  page->OnOpenFile();
  EXPECT_TRUE(page->PreviewRunning());
  EXPECT_EQ(set.captured[1], 0);
  // A file of another size is turned down without a message, unlike the damaged one below.
  EXPECT_TRUE(boxes.texts.isEmpty());
  // A damaged file is reported and changes nothing either.
  AnswerFileDialog(QString::fromStdString((dir / "damaged.kpf").string()));
  page->OnOpenFile();
  EXPECT_EQ(boxes.texts.size(), 1);
  EXPECT_TRUE(page->PreviewRunning());
  EXPECT_EQ(set.captured[1], 0);
  // The page's size: captured, every sample from the file.
  AnswerFileDialog(QString::fromStdString((dir / "fits.kpf").string()));
  page->OnOpenFile();
  EXPECT_FALSE(page->PreviewRunning());
  EXPECT_EQ(set.captured[1], 1);
  EXPECT_TRUE(std::all_of(page->Image8().begin(), page->Image8().end(), [](uint8_t v) { return v == 200; }));
  // An 8-bit sample becomes the high byte of the 16-bit one: 200 << 8 is 51200.
  EXPECT_EQ(page->Capture16()[0], 200 << 8);
  // The default of 0 makes a missing entry fail the check.
  EXPECT_EQ(kp::sys::AppProfile().GetProfileInt("FILE_TYPE", "OPEN", 0), 1);
}

TEST_F(WizardTest, DisplayColourPickerOffersTheEmissionColourAndIgnoresACancel) {
  Open();
  CControlCapturePage* page = wizard->Page(1);  // FITC, 519 nm, shown in bright green
  wizard->SetActivePage(1);
  auto* picker = dynamic_cast<kp::CColourPicker*>(kp::ui::FindControl(page, 1701));
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->Colour(), 0x00FF00u);
  // Another colour under the pointer, then Escape: nothing changes.
  QTest::mouseClick(picker, Qt::LeftButton);
  ASSERT_NE(picker->Popup(), nullptr);
  // Selecting an item does not choose it yet, so Escape can still drop it.
  picker->Popup()->SelectItem(16);
  QTest::keyClick(picker->Popup(), Qt::Key_Escape);
  EXPECT_EQ(set.display_colors[1], 0x00FF00u);
  EXPECT_EQ(picker->Colour(), 0x00FF00u);
  // The default row gives the emission colour.
  const uint32_t em = kp::WavelengthToColor(519);
  // The emission colour must differ from the colour shown now, or the choice below would prove
  // nothing.
  ASSERT_NE(em, 0x00FF00u);
  QTest::mouseClick(picker, Qt::LeftButton);
  ASSERT_NE(picker->Popup(), nullptr);
  picker->Popup()->SelectItem(kp::kDefaultRow);
  QTest::keyClick(picker->Popup(), Qt::Key_Return);
  EXPECT_EQ(set.display_colors[1], em);
  EXPECT_EQ(picker->Colour(), em);
  // Reset brings back the channel's colour stored in the profile.
  ASSERT_TRUE(kp::sys::AppProfile().WriteProfileInt("COLOCALIZATION", "DISPLAY_COLOR-1", 0x123456));
  QTest::mouseClick(kp::ui::FindControl(page, 1737), Qt::LeftButton);
  EXPECT_EQ(set.display_colors[1], 0x123456u);
  EXPECT_EQ(picker->Colour(), 0x123456u);
}

TEST_F(WizardTest, LeavingAskAboutUnsavedOrCapturedImages) {
  Open();
  kp::ui::RecordingMessageBoxes boxes;
  // Nothing captured: Cancel needs no question.
  CControlCapturePage* page = wizard->Page(0);
  WaitForPreview(page);
  QTest::mouseClick(kp::ui::FindControl(page, 1097), Qt::LeftButton);
  ASSERT_EQ(set.captured[0], 1);
  // The answer is set before the call, which asks its question and returns only after the reply.
  // No keeps the wizard open, and endedWith stays -1.
  boxes.answers = {kp::ui::IDNO};
  EXPECT_FALSE(wizard->OnCancelWizard());
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_TRUE(boxes.texts[0].startsWith("You have captured images."));
  EXPECT_EQ(endedWith, -1);
  // Finish without saving asks; No stays, Yes ends and copies back.
  wizard->SetActivePage(3);
  EXPECT_FALSE(page->PreviewRunning());
  // Box 1748 asks for a new capture round. Finishing then reports 1, where the first test got 0
  // without it, and the choice is stored in the profile.
  Find<QCheckBox>(wizard->Page(3), 1748)->setChecked(true);
  boxes.answers = {kp::ui::IDNO};
  // One captured channel is enough for the question, even though no composite was built.
  EXPECT_FALSE(wizard->OnWizardFinish());
  EXPECT_EQ(boxes.texts.last(), "Current image results have not been saved. Continue without saving?");
  EXPECT_EQ(endedWith, -1);
  boxes.answers = {kp::ui::IDYES};
  EXPECT_TRUE(wizard->OnWizardFinish());
  EXPECT_EQ(endedWith, 1);
  EXPECT_EQ(kp::sys::AppProfile().GetProfileInt("MULTISPECTRAL_WIZARD", "NEW_CAPTURE", 0), 1);
}

TEST_F(WizardTest, StoppingThePreviewJoinsTheWorker) {
  Open();
  CControlCapturePage* page = wizard->Page(0);
  WaitForPreview(page);
  page->StopPreview();
  EXPECT_FALSE(page->PreviewRunning());
  // No frame is left waiting after the stop, so an old one cannot reach the page later.
  EXPECT_FALSE(page->TakePreviewFrame());
  // A stopped preview can be started again on the same page.
  page->StartPreview();
  WaitForPreview(page);
  wizard.reset();  // destruction stops it too
}
