// The saturation, bitmap overlay and focus meter windows over the synchronous stub SDK.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "capture/tools/bitmap_overlay_dlg.h"
#include "capture/tools/engines/stub_sdk.h"
#include "capture/tools/focus_meter_dlg.h"
#include "capture/tools/saturation_overlay_dlg.h"
#include "platform/ui/message_box.h"

namespace kp::capture::test {
namespace {

// Records the values an event carries.
struct Recorder {
  std::vector<int> values;
  std::function<void(int)> also;
  // Stores the value before calling also, so an event raised from inside also is appended after
  // the one that caused it.
  int On(int v) {
    values.push_back(v);
    if (also) also(v);
    return 0;
  }
};

// Gives null when the control found is not a button. The tests use the result unchecked, so the id
// must name a button of that dialog.
QAbstractButton* Button(QWidget* d, int id) { return qobject_cast<QAbstractButton*>(kp::ui::FindControl(d, id)); }

// The tests build their dialogs as locals, which are destroyed before these members, so the
// pointer to sdk stays valid for a dialog's whole life.
struct ToolDialogs : ::testing::Test {
  StubSdk sdk;
  RecordingEnv rec;
  kp::ui::RecordingMessageBoxes boxes;
  // The test's name is part of the path, so different tests running at the same time do not delete
  // each other's files.
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("kp_tools_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  void SetUp() override {
    std::filesystem::create_directories(dir);
    // Colour is the default; the monochrome test sets it to 0 before it builds its dialog.
    sdk.properties[KORCAM_PROP_COLOUR] = 1;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
};

// ---- saturation ----

TEST_F(ToolDialogs, MonochromeCameraOffersOnlyBlackAndChecksItWhenHighlighting) {
  sdk.properties[KORCAM_PROP_COLOUR] = 0;
  sdk.processedFormat = KORCAM_PIXEL_GREY8;
  CSaturationOverlayDlg d(nullptr, FakeCamera(), &sdk, rec.Env());
  d.show();
  for (int id : {CSaturationOverlayDlg::IDC_RED, CSaturationOverlayDlg::IDC_GREEN, CSaturationOverlayDlg::IDC_BLUE})
    EXPECT_FALSE(Button(&d, id)->isEnabled()) << id;
  EXPECT_TRUE(Button(&d, CSaturationOverlayDlg::IDC_BLACK)->isEnabled());
  Recorder changed;
  d.EventSaturationOverlayCheckChanged.Hook(&changed, &Recorder::On);
  Button(&d, CSaturationOverlayDlg::IDC_HIGHLIGHT)->click();
  EXPECT_TRUE(Button(&d, CSaturationOverlayDlg::IDC_BLACK)->isChecked());
  EXPECT_TRUE(d.Engine().IsStarted());
  EXPECT_TRUE(Button(&d, CSaturationOverlayDlg::IDC_VIEW_COLOURS)->isEnabled());
  EXPECT_EQ(changed.values, std::vector<int>{1});
}

TEST_F(ToolDialogs, ColourButtonsSetTheirPresetAndTheCountStopsWithItsBox) {
  // A frame of 2 x 1 pixels with three bytes each matches the six bytes delivered below.
  sdk.format.width = 2;
  sdk.format.height = 1;
  CSaturationOverlayDlg d(nullptr, FakeCamera(), &sdk, rec.Env());
  d.show();
  Button(&d, CSaturationOverlayDlg::IDC_GREEN)->click();
  int32_t r[6];
  d.Engine().GetColourRamp(&r[0], &r[1], &r[2], &r[3], &r[4], &r[5]);
  EXPECT_EQ(std::vector<int32_t>(r, r + 6), (std::vector<int32_t>{50, 255, 50, 0, 255, 0}));
  Recorder counts;
  d.EventPixelCount.Hook(&counts, &Recorder::On);
  d.SetState(1, 1, 1);
  // Only the first pixel is bright enough to count, so the event carries 1.
  std::vector<uint8_t> frame = {250, 250, 250, 10, 10, 10};
  sdk.DeliverProcessed(frame);
  EXPECT_EQ(counts.values, std::vector<int>{1});
  EXPECT_EQ(frame[0], 15);  // repainted green: 50 + (11/16)(0 - 50) = 15.6, truncated
  // Unchecking the box leads to a single -1 in place of a count, and the second frame adds no
  // count of its own.
  Button(&d, CSaturationOverlayDlg::IDC_DISPLAY_COUNT)->click();
  sdk.DeliverProcessed(frame);
  EXPECT_EQ(counts.values, (std::vector<int>{1, -1}));
}

TEST_F(ToolDialogs, HighlightBoxShowsTheEngineStillRunningAfterAStopThatTimedOut) {
  CSaturationOverlayDlg d(nullptr, FakeCamera(), &sdk, rec.Env());
  d.show();
  d.SetState(1, 1, 1);
  ASSERT_TRUE(d.Engine().IsStarted());
  // The user unchecks the box while the callback is at work on a frame.
  Recorder counts;
  // The click runs inside the frame callback, so the stop waits for a callback that cannot return
  // until the click does, and ends in the timeout. Values below 0 are skipped because -1 stands
  // for no count and must not click the box again.
  counts.also = [&](int v) {
    if (v >= 0) Button(&d, CSaturationOverlayDlg::IDC_HIGHLIGHT)->click();
  };
  d.EventPixelCount.Hook(&counts, &Recorder::On);
  std::vector<uint8_t> frame(640 * 480 * 3, 0);
  sdk.DeliverProcessed(frame);
  EXPECT_EQ(rec.boxes, std::vector<std::string>{"Callback timeout. (deadlock problem)"});
  EXPECT_TRUE(d.Engine().IsStarted());
  // The click had cleared the box; it is checked again to agree with the engine.
  EXPECT_TRUE(d.HighlightChecked());
}

TEST_F(ToolDialogs, HighlightThatCannotRegisterStaysUnchecked) {
  sdk.refuseAdd = true;
  CSaturationOverlayDlg d(nullptr, FakeCamera(), &sdk, rec.Env());
  d.show();
  Recorder changed;
  d.EventSaturationOverlayCheckChanged.Hook(&changed, &Recorder::On);
  Button(&d, CSaturationOverlayDlg::IDC_HIGHLIGHT)->click();
  EXPECT_FALSE(d.HighlightChecked());
  EXPECT_FALSE(d.Engine().IsStarted());
  // The event is raised once, with the state that resulted and not the one the click asked for.
  EXPECT_EQ(changed.values, std::vector<int>{0});
}

// ---- bitmap overlay ----

void WriteBmp(const std::filesystem::path& p, int32_t w, int32_t h, uint8_t value) {
  // 54 is the 14-byte file header plus the 40-byte info header. Rows are written without padding,
  // so w x 3 must be a multiple of 4, as with widths 8 (24 bytes) and 16 (48 bytes). An 8 x 4
  // picture makes a file of 54 + 96 = 150 bytes.
  std::vector<uint8_t> b(54 + static_cast<size_t>(w) * h * 3, value);
  // The vector was filled with the pixel value, so the header bytes are cleared before single
  // fields are set.
  std::fill(b.begin(), b.begin() + 54, 0);
  // Stores 32 bits with the lowest byte first, whatever the byte order of the host.
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put(2, static_cast<uint32_t>(b.size()));
  put(10, 54);
  put(14, 40);
  put(18, w);
  put(22, h);
  // Planes and bits per pixel are 16-bit fields; their high bytes are already 0.
  b[26] = 1;
  b[28] = 24;
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

TEST_F(ToolDialogs, ApplyRefusesValuesOutsideTheRangeAndTextThatIsNotANumber) {
  CBitmapOverlayDlg d(nullptr, FakeCamera(), &sdk, rec.Env());
  d.show();
  auto* edit = qobject_cast<QLineEdit*>(d.GetDlgItem(CBitmapOverlayDlg::IDC_ALPHA_EDIT));
  // One value above the range, two that are no number and one below it.
  const char* refused[] = {"120", "", "abc", "-1"};
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    boxes.texts.clear();
    edit->setText(text);
    Button(&d, CBitmapOverlayDlg::IDC_APPLY)->click();
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(boxes.texts[0], "Please enter a alpha blending value between 0.0 and 100.0.");
    EXPECT_EQ(boxes.captions[0], "ERROR");
    // A refused entry is replaced by the value still in force, 100 here because nothing else has
    // been applied yet.
    EXPECT_EQ(edit->text(), "100.00");
    EXPECT_FLOAT_EQ(d.GetAlpha(), 100.0f);
  }
  edit->setText("25.5");
  QTest::keyClick(edit, Qt::Key_Return);  // Enter applies and keeps the dialog open
  EXPECT_FLOAT_EQ(d.GetAlpha(), 25.5f);
  EXPECT_TRUE(d.isVisible());
}

TEST_F(ToolDialogs, OverlayChosenFromAFileRunsOnThePreviewAndRaisesTheMenuEvents) {
  WriteBmp(dir / "o.bmp", 8, 4, 30);
  WriteBmp(dir / "a.bmp", 16, 4, 200);
  CBitmapOverlayDlg d(nullptr, FakeCamera(), &sdk, rec.Env());
  std::string shared = "untouched";
  d.setSharedOverlayPath = [&](const std::string& p) { shared = p; };
  QString next = QString::fromStdString((dir / "o.bmp").string());
  // next is captured by reference, so assigning it later changes what the following file choice
  // returns.
  d.chooseFile = [&](const QString&) { return next; };
  Recorder overlay, loaded, enablePreview;
  d.EventMenuItemCheckOverlay.Hook(&overlay, &Recorder::On);
  d.EventLoadedBitmapPath.Hook(&loaded, &Recorder::On);
  d.EventMenuItemEnablePreview.Hook(&enablePreview, &Recorder::On);
  d.show();
  // Unlike click, setChecked emits no clicked signal, so this selects the target as a preparation
  // for the click that follows.
  Button(&d, CBitmapOverlayDlg::IDC_ON_PREVIEW)->setChecked(true);
  Button(&d, CBitmapOverlayDlg::IDC_USE_OVERLAY)->click();  // no overlay yet: asks for one
  EXPECT_TRUE(d.Engine().OverlayLoaded());
  EXPECT_EQ(shared, (dir / "o.bmp").string());
  EXPECT_EQ(loaded.values, std::vector<int>{1});
  EXPECT_EQ(overlay.values, std::vector<int>{1});
  EXPECT_EQ(enablePreview.values, std::vector<int>{0});
  EXPECT_TRUE(d.IsPreviewChecked());
  EXPECT_TRUE(d.Engine().IsStarted());
  EXPECT_EQ(sdk.frameCallbacks.size(), 1u);

  // An alpha bitmap of another size is refused and alpha falls back to the value.
  next = QString::fromStdString((dir / "a.bmp").string());
  Button(&d, CBitmapOverlayDlg::IDC_ALPHA_BITMAP)->setChecked(true);
  Button(&d, CBitmapOverlayDlg::IDC_ALPHA_OPEN)->click();
  ASSERT_FALSE(boxes.texts.isEmpty());
  EXPECT_EQ(boxes.texts.back(),
            "Cannot load alpha blending bitmap since it has different dimension from the overlay bitmap");
  EXPECT_TRUE(Button(&d, CBitmapOverlayDlg::IDC_ALPHA_VALUE)->isChecked());
  EXPECT_FALSE(Button(&d, CBitmapOverlayDlg::IDC_ALPHA_BITMAP)->isChecked());

  // Unchecking "Use bitmap overlay" stops the preview overlay and greys the menu items.
  Button(&d, CBitmapOverlayDlg::IDC_USE_OVERLAY)->click();
  EXPECT_FALSE(d.Engine().IsStarted());
  // This event runs opposite to the overlay event: 0 when the overlay goes on and 1 when it goes
  // off.
  EXPECT_EQ(enablePreview.values, (std::vector<int>{0, 1}));
  EXPECT_EQ(overlay.values, (std::vector<int>{1, 0}));
}

TEST_F(ToolDialogs, SavedSettingsLoadTheOverlayAndCheckTheirPlacement) {
  WriteBmp(dir / "o.bmp", 8, 4, 30);
  CBitmapOverlayDlg d(nullptr, FakeCamera(), &sdk, rec.Env());
  d.show();
  Recorder preview;
  d.EventMenuItemCheckPreview.Hook(&preview, &Recorder::On);
  // The 2 and 1 after the alpha value are the horizontal and vertical placement, both counted from
  // 0, so they mean right and middle.
  d.SetSettings(1, 1, 40.0f, 2, 1, 1, 1, 0, (dir / "o.bmp").string(), "");
  EXPECT_TRUE(d.Engine().OverlayLoaded());
  EXPECT_TRUE(Button(&d, 1067)->isChecked());  // middle row, right
  EXPECT_EQ(d.GetHorizontalPlacement(), 2);
  EXPECT_EQ(d.GetVerticalPlacement(), 1);
  EXPECT_EQ(qobject_cast<QLineEdit*>(d.GetDlgItem(CBitmapOverlayDlg::IDC_ALPHA_EDIT))->text(), "40.00");
  EXPECT_TRUE(d.IsAlphaChecked());
  EXPECT_TRUE(d.Engine().IsStarted());
  EXPECT_EQ(preview.values, std::vector<int>{1});
}

// ---- focus meter ----

TEST_F(ToolDialogs, FocusMeterRangeEntry) {
  CFocusMeterDlg d(nullptr, FakeCamera(), 640, 480, 0, "PELLIX CAPTURE", &sdk);
  d.show();
  EXPECT_EQ(d.RangeText(), "1600");
  struct Case {
    const char* text;
    const char* shown;
    bool message;
  };
  // The order matters, as each case starts from the range the one before left. 5000 is cut to 4095
  // without a message; 0 and abc give the message and keep 4095; 800 is taken as it is.
  const Case cases[] = {{"5000", "4095", false}, {"0", "4095", true}, {"abc", "4095", true}, {"800", "800", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    boxes.texts.clear();
    qobject_cast<QLineEdit*>(d.GetDlgItem(CFocusMeterDlg::IDC_RANGE))->setText(c.text);
    Button(&d, CFocusMeterDlg::IDC_SET)->click();
    EXPECT_EQ(d.RangeText(), c.shown);
    EXPECT_EQ(boxes.texts.size(), c.message ? 1 : 0);
    if (c.message) {
      EXPECT_EQ(boxes.texts[0], "The Focus Meter display range has to be an integer between 1 and 4095");
      EXPECT_EQ(boxes.captions[0], "PELLIX CAPTURE");
    }
  }
  EXPECT_EQ(d.BarMaximum(), 800);
}

TEST_F(ToolDialogs, FocusMeterCallbackLivesWhileShownAndPostsToTheBar) {
  sdk.format.width = 8;
  sdk.format.height = 8;
  CFocusMeterDlg d(nullptr, FakeCamera(), 8, 8, 0, "PELLIX CAPTURE", &sdk);
  d.show();
  ASSERT_EQ(sdk.streamCallbacks.size(), 1u);
  // One bright sample among zeros: inner samples (2..5)^2 = 16, r = 4 x 100 at the dot and
  // -100 at its four neighbours two away: (160000 + 4 x 10000) / 16 = 12500, above the range.
  std::vector<uint8_t> frame(64, 0);
  frame[3 * 8 + 3] = 100;
  auto [cb, ctx] = sdk.streamCallbacks.begin()->second;
  cb(ctx, frame.data(), 64);
  // The callback only posts the value; the bar changes when the event loop runs.
  QCoreApplication::processEvents();
  EXPECT_EQ(d.BarValue(), 1600);  // 4095 posted, the bar ends at its range
  // The main dialog's pause removes it; resume puts it back only while shown.
  EXPECT_EQ(d.Pause(1), 1);
  EXPECT_TRUE(sdk.streamCallbacks.empty());
  EXPECT_EQ(d.Pause(0), 1);
  EXPECT_EQ(sdk.streamCallbacks.size(), 1u);
  d.hide();
  EXPECT_TRUE(sdk.streamCallbacks.empty());
  // A resume while hidden also returns 1, so the result does not tell whether a callback was
  // added.
  EXPECT_EQ(d.Pause(0), 1);
  EXPECT_TRUE(sdk.streamCallbacks.empty());
  // A refused registration is reported.
  sdk.refuseAdd = true;
  // The dialog was hidden and its callback removed, so showing it has to register again, and this
  // time the stub refuses.
  d.show();
  ASSERT_FALSE(boxes.texts.isEmpty());
  EXPECT_EQ(boxes.texts.back(), "Cannot add streaming callback for Focus Meter. Focus Meter will not work");
}

}  // namespace
}  // namespace kp::capture::test
