// The capture panel's presets and white balance, the capture options
// panel's file names and alternate pairs, the time-lapse panel and the
// light source, against the simulated camera and a recording host.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "acquire/panels/dlg_preset_add.h"
#include "panel_fixture.h"
#include "platform/korcamapi/korcamapi.h"
#include "platform/korcamapi/korcamapi_sim.h"
#include "platform/system/archive.h"
#include "platform/ui/message_box.h"
#include "resources/analysis/strings.h"
#include "workspace/controls/localisation.h"

namespace paneltest {
namespace {

using kp::acquire::CDlgCapture;
using kp::acquire::CDlgControlAcquisition;
using kp::acquire::CDlgControlTimer;

// Registers the strings once per process, however many tests call it. Tests that compare titles,
// prompts or status texts call this before they open the panels.
void UseStringTable() {
  static bool done = false;
  if (!done) kp::LangRegisterStrings(kp::analysis::res::StringTable());
  done = true;
}

// Answers the Preset Name dialog with `name` and OK.
void NamePreset(const QString& name) {
  // Only queues the answer, so it must be called before the code that opens the dialog, which
  // blocks until the dialog is closed. The name is captured by value because the lambda runs after
  // this function has returned.
  WhenModal([name](QWidget* dialog) {
    auto* edit = qobject_cast<QLineEdit*>(kp::ui::FindControl(dialog, kp::acquire::CDlgPresetAdd::kName));
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
    static_cast<QDialog*>(dialog)->accept();
  });
}

// Returns an empty list if the file can't be opened, so callers should check the size before they
// index it.
std::vector<pellcam::CImagingParameters> ReadPresetFile(const std::string& path) {
  std::vector<pellcam::CImagingParameters> list;
  CArchive ar(path, CArchive::load);
  if (ar.IsOpen()) pellcam::ReadPresetList(ar, list);
  return list;
}

// Follows two presets through the panel, the camera's list and the file. Each step relies on the
// state left by the one before: "10x" ends at index 0 and "40x" at index 1, and removing the first
// moves the second down to 0.
TEST_F(PanelTest, PresetsAddedUpdatedSelectedAndRemovedReachTheCameraAndItsFile) {
  OpenPanels();
  kp::ui::RecordingMessageBoxes boxes;
  CDlgCapture* p = panels->Capture();
  auto* list = Control<QComboBox>(p, CDlgCapture::kList);
  auto* update = Control<QPushButton>(p, CDlgCapture::kUpdate);
  auto* remove = Control<QPushButton>(p, CDlgCapture::kRemove);
  EXPECT_FALSE(list->isEnabled());
  EXPECT_FALSE(remove->isEnabled());

  // "10x": gain 2, calibration of the 10x objective, flipped horizontally.
  host.calibration.sampling_interval = 0.65;
  host.calibration.magnification = 10.0;
  Slide(panels->CameraPanel(), kp::acquire::CDlgControlCamera::kGainSlider, 200);
  Control<QCheckBox>(panels->Geometry(), kp::acquire::CDlgControlGeometry::kHorizontal)->click();
  // The answer is queued first, as OnAdd runs the name dialog and returns after it has closed. The
  // blanks around the name test that it is stored untrimmed.
  NamePreset(QStringLiteral("  10x  "));
  p->OnAdd();
  ASSERT_EQ(cam->presets.count, 1);
  EXPECT_EQ(cam->presets.items[0].name, "  10x  ");  // stored as typed
  EXPECT_EQ(list->currentText(), "  10x  ");
  EXPECT_TRUE(list->isEnabled());
  EXPECT_TRUE(remove->isEnabled());
  // The preset has just been taken from the camera, so there is no difference to store yet.
  EXPECT_FALSE(update->isEnabled());

  // "40x": gain 4, its own calibration.
  host.calibration.sampling_interval = 0.16;
  host.calibration.magnification = 40.0;
  Slide(panels->CameraPanel(), kp::acquire::CDlgControlCamera::kGainSlider, 400);
  NamePreset(QStringLiteral("40x"));
  p->OnAdd();
  ASSERT_EQ(cam->presets.count, 2);
  // A preset that is added becomes the selected one, here index 1.
  EXPECT_EQ(cam->presets.current, 1);

  // Update stores the changed gain into "40x" after the confirmation.
  Slide(panels->CameraPanel(), kp::acquire::CDlgControlCamera::kGainSlider, 450);
  EXPECT_TRUE(update->isEnabled());
  update->click();
  // The recorder keeps the text of each box instead of showing it, so the confirmation can be
  // compared with its string resource.
  EXPECT_EQ(boxes.texts.back(), kp::acquire::LoadText(61149));
  // Slider position 450 is gain 4.50, and it goes into item 1, the selected preset.
  EXPECT_FLOAT_EQ(cam->presets.items[1].gain, 4.5f);
  EXPECT_FALSE(update->isEnabled());

  // Selecting "10x" applies it to the camera and brings its calibration back.
  camtest::SdkSpy::Get().Clear();
  // QComboBox emits activated for a user's choice but not for setCurrentIndex, so the signal is
  // emitted by hand to run the panel's handler.
  list->setCurrentIndex(0);
  emit list->activated(0);
  EXPECT_EQ(cam->presets.current, 0);
  EXPECT_FLOAT_EQ(LastWrite(KORCAM_PROP_GAIN), 2.0f);
  EXPECT_EQ(host.calibration.sampling_interval, 0.65);
  EXPECT_EQ(host.calibration.magnification, 10.0);
  // The gain edit must follow the preset although its own slider was not touched, and 2.0 is shown
  // without trailing zeros.
  EXPECT_EQ(Text(panels->CameraPanel(), kp::acquire::CDlgControlCamera::kGainValue), "2");

  // Removing "10x" (confirmed) leaves "40x" with its own record.
  boxes.answers = {kp::ui::IDOK};
  remove->click();
  ASSERT_EQ(cam->presets.count, 1);
  // After a removal nothing is selected: -1 in the camera and in the combo box alike. "40x" is not
  // selected in place of the removed preset, so Remove is disabled too.
  EXPECT_EQ(cam->presets.current, -1);
  EXPECT_EQ(cam->presets.items[0].name, "40x");
  EXPECT_EQ(list->count(), 1);
  EXPECT_EQ(list->currentIndex(), -1);
  EXPECT_FALSE(remove->isEnabled());

  // The camera writes its list when it closes.
  const std::string file = PresetsFile(SerialOf(1));
  // The panels go before the camera they work on. The file may be read only after cam.reset(),
  // since closing the camera is what writes it.
  panels.reset();
  cam.reset();
  const auto stored = ReadPresetFile(file);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].name, "40x");
  EXPECT_FLOAT_EQ(stored[0].gain, 4.5f);
  // The file's pixel_size is the calibration's sampling interval that was set when "40x" was
  // added.
  EXPECT_EQ(stored[0].pixel_size, 0.16);
  EXPECT_EQ(stored[0].magnification, 40.0);
}

// Removing an entry must move the whole record down. If the flips stayed at their old positions,
// the first remaining preset would show {0, 0} instead of the {1, 0} of "p1".
TEST_F(PanelTest, RemovingAPresetKeepsTheFlipsOfThoseAfterIt) {
  OpenPanels();
  kp::ui::RecordingMessageBoxes boxes;
  // Three presets with different flips, as they come from the preset file.
  cam->presets.items.clear();
  // Each row is {flip_h, flip_v}. All three differ, so a shift by one position shows up in the
  // checks.
  const int flips[3][2] = {{0, 0}, {1, 0}, {1, 1}};
  for (int i = 0; i < 3; ++i) {
    pellcam::CImagingParameters r;
    r.name = "p";
    r.name += std::to_string(i);
    r.flip_h = flips[i][0];
    r.flip_v = flips[i][1];
    cam->presets.items.emplace_back(r);
  }
  // The count is kept apart from the vector and does not follow emplace_back, so it has to be set
  // by hand, together with the selection.
  cam->presets.count = 3;
  cam->presets.current = 0;
  // The list was changed behind the panel's back; Refresh makes the panel take up the presets and
  // the selection before Remove is clicked.
  panels->Capture()->Refresh();
  Control<QPushButton>(panels->Capture(), CDlgCapture::kRemove)->click();
  ASSERT_EQ(cam->presets.count, 2);
  EXPECT_EQ(cam->presets.items[0].name, "p1");
  EXPECT_EQ(cam->presets.items[0].flip_h, 1);
  EXPECT_EQ(cam->presets.items[0].flip_v, 0);
  EXPECT_EQ(cam->presets.items[1].flip_h, 1);
  EXPECT_EQ(cam->presets.items[1].flip_v, 1);
}

TEST_F(PanelTest, CancelledRemovalChangesNothing) {
  OpenPanels();
  kp::ui::RecordingMessageBoxes boxes;
  // Cancel is the queued answer to the removal prompt; both the preset and its selection must
  // survive it.
  boxes.answers = {kp::ui::IDCANCEL};
  cam->Create_Preset("keep");
  panels->Capture()->Refresh();
  Control<QPushButton>(panels->Capture(), CDlgCapture::kRemove)->click();
  EXPECT_EQ(cam->presets.count, 1);
  EXPECT_EQ(cam->presets.current, 0);
}

// The dialog is driven without exec(), so accept() returns at once and its outcome can be read
// from result() and WarningShown().
TEST_F(PanelTest, ANameThatDiffersOnlyByBlanksIsRefusedWithTheWarning) {
  OpenPanels();
  cam->Create_Preset("Dark field");
  kp::acquire::CDlgPresetAdd dialog(cam->presets);
  // A leading space and a trailing tab: blanks at either end are ignored when names are compared.
  dialog.NameEdit()->setText(QStringLiteral(" Dark field\t"));
  dialog.accept();
  EXPECT_TRUE(dialog.WarningShown());
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  // The refused dialog stays usable, and a different name is then accepted. Its blanks are dropped
  // for the comparison alone, as preset_name still carries them.
  dialog.NameEdit()->setText(QStringLiteral(" Bright field "));
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.preset_name, QStringLiteral(" Bright field "));
}

TEST_F(PanelTest, WhiteBalanceButtonMovesTheColourGainsTowardGrey) {
  OpenPanels();
  const double before = camtest::ChannelSpread(*cam);
  // A precondition: if the simulated picture were already near grey, the spread below 1.05 checked
  // later would prove nothing.
  ASSERT_GT(before, 1.3);  // the raw specimen is tinted green
  // Update is enabled only with a selected preset, so one is made to show that white balance
  // counts as a change to it.
  cam->Create_Preset("tinted");
  panels->Capture()->Refresh();
  Control<QPushButton>(panels->Capture(), CDlgCapture::kWhiteBalance)->click();
  EXPECT_LT(camtest::ChannelSpread(*cam), 1.05);
  // Against a green tint, red and blue must be raised above green for the channels to meet.
  EXPECT_GT(cam->parameters.gain_blue, cam->parameters.gain_green1);
  EXPECT_GT(cam->parameters.gain_red, cam->parameters.gain_green1);
  EXPECT_TRUE(Control<QPushButton>(panels->Capture(), CDlgCapture::kUpdate)->isEnabled());
}

// Both the whole-picture and the area button are disabled, as a monochrome camera has no colour
// channels to balance.
TEST_F(PanelTest, AMonochromeCameraHasNoWhiteBalance) {
  OpenPanels("mono1m:noise=0:stage=0");
  EXPECT_FALSE(Control<QPushButton>(panels->Capture(), CDlgCapture::kWhiteBalance)->isEnabled());
  EXPECT_FALSE(Control<QPushButton>(panels->Capture(), CDlgCapture::kAreaWhiteBalance)->isEnabled());
}

// The host counts the request and takes no picture. The recorded origin matters because a capture
// by the user is told apart from one by a time-lapse series.
TEST_F(PanelTest, CaptureButtonRunsTheImageCaptureCommand) {
  OpenPanels();
  Control<QPushButton>(panels->Capture(), CDlgCapture::kCapture)->click();
  EXPECT_EQ(host.captures, 1);
  EXPECT_EQ(host.lastCaptureBy, kp::CWorkspaceHost::CaptureBy::kUser);
}

// ---- capture options ----

TEST_F(PanelTest, ChosenFileIsNumberedFromOneAndEachCaptureTakesTheNext) {
  const std::filesystem::path pics = folder / "pics";
  std::filesystem::create_directories(pics);
  host.settings.capture_options.increment_file_name = 1;
  // A count left over from earlier captures. Choosing a file must restart the numbering at 000001
  // and not go on from this value.
  host.settings.capture_options.count = 1000123;
  OpenPanels();
  CDlgControlAcquisition* p = panels->Acquisition();
  EXPECT_TRUE(Control<QCheckBox>(p, CDlgControlAcquisition::kIncrement)->isChecked());
  // Hands the path over as the file chooser would, without opening a dialog.
  p->AcceptChosenFile(QString::fromStdString((pics / "Image.bmp").string()));
  const std::string base = pics.string() + "/Image";
  EXPECT_EQ(Text(p, CDlgControlAcquisition::kFileName).toStdString(), base + "-000001.bmp");
  ASSERT_TRUE(host.namer);
  // The panel already shows 000001 after the choice, so the first name handed out is 000002. From
  // then on the edit shows the name last handed out.
  EXPECT_EQ(host.namer(false), base + "-000002.bmp");
  EXPECT_EQ(host.namer(false), base + "-000003.bmp");
  EXPECT_EQ(Text(p, CDlgControlAcquisition::kFileName).toStdString(), base + "-000003.bmp");
  // true asks for a video name: the extension becomes avi, while the number comes from the same
  // sequence as the stills.
  EXPECT_EQ(host.namer(true), base + "-000004.avi");
  // A file that is there already is never overwritten.
  std::ofstream(pics / "Image-000005.bmp") << "kept";
  EXPECT_EQ(host.namer(false), base + "-000006.bmp");
  // Another extension than the five is ignored.
  p->AcceptChosenFile(QString::fromStdString((pics / "Other.png").string()));
  // The refused .png path must leave the earlier name and extension in place, with no half-taken
  // "Other".
  EXPECT_EQ(host.settings.capture_options.name, "Image");
  EXPECT_EQ(host.settings.capture_options.extension, "bmp");
}

TEST_F(PanelTest, TheFileChooserOffersTheTypesAndTakesFolderTitleAndType) {
  const std::filesystem::path pics = folder / "slides";
  std::filesystem::create_directories(pics);
  // The options are set before the panels are made, so the chooser finds jpg as the current type
  // and preselects it.
  host.settings.capture_options.extension = "jpg";
  host.settings.capture_options.folder = pics.string() + "/";
  host.settings.capture_options.count = 1000077;
  OpenPanels();
  QStringList types;
  QString preselected;
  // Capturing by reference works because the click below does not return until the dialog is
  // closed, so the locals outlive the lambda.
  WhenModal([&](QWidget* dialog) {
    auto* combo = dialog->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(combo, nullptr);
    for (int i = 0; i < combo->count(); ++i) types << combo->itemText(i);
    preselected = combo->currentText();
    // The typed extension decides the type: .tif wins over the JPEG entry that is still selected
    // in the combo box.
    dialog->findChild<QLineEdit*>("fileNameEdit")->setText("Slide.tif");
    static_cast<QDialog*>(dialog)->accept();
  });
  Control<QPushButton>(panels->Acquisition(), CDlgControlAcquisition::kChoose)->click();
  EXPECT_EQ(types, (QStringList{"PELLIX DADAVAV (*.kpf)", "Windows Bitmap (*.bmp)", "JPEG (*.jpg)", "TIFF (*.tif)"}));
  EXPECT_EQ(preselected, "JPEG (*.jpg)");
  const kp::CaptureOptions& o = host.settings.capture_options;
  EXPECT_EQ(o.folder, pics.string() + "/");
  EXPECT_EQ(o.name, "Slide");
  EXPECT_EQ(o.extension, "tif");
  // The old count of 1000077 falls back to its starting value, and with no numbering in use the
  // name is shown without a number.
  EXPECT_EQ(o.count, 1000000);
  EXPECT_EQ(Text(panels->Acquisition(), CDlgControlAcquisition::kFileName).toStdString(), pics.string() + "/Slide.tif");
  // A TIFF name makes 16-bit files possible.
  EXPECT_TRUE(Control<QCheckBox>(panels->Acquisition(), CDlgControlAcquisition::kBit16)->isEnabled());
}

TEST_F(PanelTest, OptionSwitchesFollowTheRules) {
  // Set before OpenPanels, because 16-bit files are offered for TIFF and the panel sets up its
  // boxes when it is initialised.
  host.settings.capture_options.extension = "tif";
  OpenPanels();
  CDlgControlAcquisition* p = panels->Acquisition();
  auto* bit16 = Control<QCheckBox>(p, CDlgControlAcquisition::kBit16);
  EXPECT_TRUE(bit16->isEnabled());
  bit16->click();
  EXPECT_EQ(host.settings.capture_options.bit16, 1);
  // Sending captures to a field group rules out 16-bit files: the box is disabled and also
  // unchecked, and the setting is cleared, so no stale 1 remains behind a disabled box.
  Control<QRadioButton>(p, CDlgControlAcquisition::kToFieldGroup)->click();
  EXPECT_EQ(host.settings.capture_options.to, 1);
  EXPECT_FALSE(bit16->isEnabled());
  EXPECT_FALSE(bit16->isChecked());
  EXPECT_EQ(host.settings.capture_options.bit16, 0);
  // This click turns full field off, which in turn disables the alternate pairs and the averaging
  // choice.
  Control<QCheckBox>(p, CDlgControlAcquisition::kFullField)->click();
  EXPECT_FALSE(Control<QCheckBox>(p, CDlgControlAcquisition::kAlternate)->isEnabled());
  EXPECT_FALSE(Control<QRadioButton>(p, CDlgControlAcquisition::kAverage1)->isEnabled());
  EXPECT_EQ(host.settings.capture_options.full_field, 0);
}

TEST_F(PanelTest, APixelShiftCameraNamesItsLevelsAndHasNoSnapshotMode) {
  UseStringTable();
  // A setting carried over from another camera; opening a pixel shift camera must clear it as well
  // as disable its box.
  host.settings.capture_options.snapshot = 1;
  OpenPanels("shift1m:noise=0:stage=0");
  CDlgControlAcquisition* p = panels->Acquisition();
  EXPECT_EQ(Control<QGroupBox>(p, CDlgControlAcquisition::kLevelGroup)->title(), "Pixel Shifting");
  EXPECT_FALSE(Control<QCheckBox>(p, CDlgControlAcquisition::kSnapshot)->isEnabled());
  EXPECT_EQ(host.settings.capture_options.snapshot, 0);
  // Second round with another camera. The panels are released first, then the camera, and the
  // host's raw pointer is cleared so that it does not point to the closed camera while the next
  // one is opened.
  panels.reset();
  cam.reset();
  host.camera = nullptr;
  OpenPanels("colour1m:noise=0:stage=0");
  EXPECT_EQ(Control<QGroupBox>(panels->Acquisition(), CDlgControlAcquisition::kLevelGroup)->title(), "Subsampling");
  EXPECT_TRUE(Control<QCheckBox>(panels->Acquisition(), CDlgControlAcquisition::kSnapshot)->isEnabled());
}

TEST_F(PanelTest, AlternatePairsAreAddedNamedRemovedAndLongExposuresConfirmed) {
  UseStringTable();
  OpenPanels();
  cam->model_max_exposure = 60000.0f;  // a model with long exposures
  // The limit was changed directly in the camera object, so the panel has to read it again before
  // it accepts long exposures.
  panels->Acquisition()->Refresh();
  kp::ui::RecordingMessageBoxes boxes;
  CDlgControlAcquisition* p = panels->Acquisition();
  // The edits are filled without being left, so the Add button itself must read both texts.
  Control<QLineEdit>(p, CDlgControlAcquisition::kAlternateExposure)->setText("250");
  Control<QLineEdit>(p, CDlgControlAcquisition::kAlternateGain)->setText("2");
  Control<QPushButton>(p, CDlgControlAcquisition::kAddAlternate)->click();
  auto* combo = Control<QComboBox>(p, CDlgControlAcquisition::kAlternateList);
  ASSERT_EQ(combo->count(), 1);
  EXPECT_EQ(combo->itemText(0), "250 ms x 2");
  EXPECT_EQ(host.settings.camera.alternates.size(), 1u);

  // Answering No to 12000 ms must not keep the value: setting and text fall back to 1000. The
  // prompt shows seconds, so 12000 appears as 12.0s.
  boxes.answers = {kp::ui::IDNO};
  Type(p, CDlgControlAcquisition::kAlternateExposure, "12000");
  // One box in all, which also shows that adding the 250 ms pair asked nothing.
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_EQ(boxes.texts[0], "You have specified a very long exposure time,12.0s, Do you really want to continue?");
  EXPECT_EQ(host.settings.camera.alternate_exposure_time, 1000.0f);
  EXPECT_EQ(Text(p, CDlgControlAcquisition::kAlternateExposure), "1000");

  // Selecting the pair by program emits no activated signal, so it is emitted here. The pair's 250
  // then replaces the 1000 left by the refused value.
  combo->setCurrentIndex(0);
  emit combo->activated(0);
  EXPECT_EQ(host.settings.camera.alternate_exposure_time, 250.0f);
  Control<QPushButton>(p, CDlgControlAcquisition::kRemoveAlternate)->click();
  EXPECT_TRUE(host.settings.camera.alternates.empty());
  EXPECT_EQ(combo->count(), 0);
}

// ---- time lapse ----

class HandClock : public kp::acquire::ITickTimer {
 public:
  // Keeps the callback and starts nothing real; time passes only when the test calls Tick.
  bool Start(int periodMs, std::function<void()> onTick) override {
    period = periodMs;
    tick = std::move(onTick);
    running = true;
    return true;
  }
  // Leaves `tick` in place. Stop can be called from inside the callback, when the series ends, and
  // clearing the function there would destroy it while it runs.
  void Stop() override { running = false; }
  // One period counts as 1000 ms whatever period was asked for, which fits the one-second interval
  // the time-lapse test sets.
  long long NowMs() const override { return now * 1000LL; }
  // One period passes.
  void Tick() {
    // Moves on before the callback, so that code run by the tick already sees the new period in
    // `now` and NowMs(). It also counts while the clock is stopped, but then calls nothing.
    ++now;
    if (running) tick();
  }
  int period = 0;
  int now = 0;  // periods passed
  bool running = false;
  std::function<void()> tick;
};

// Five seconds at one per second make six frames, at both ends of the span. Ticks 1 and 2 capture,
// 3 and 4 are skipped, 5 and 6 capture, and tick 7 ends the series: four captures and two skipped.
TEST_F(PanelTest, TimeLapseTakesItsFramesAndCountsThoseThatFoundACaptureRunning) {
  UseStringTable();
  auto clock = std::make_unique<HandClock>();
  // The panels take ownership of the clock, so a plain pointer is kept to drive it. It is valid as
  // long as the panels exist.
  HandClock* c = clock.get();
  OpenPanels("colour1m:noise=0:stage=0", std::move(clock));
  CDlgControlTimer* p = panels->Timer();
  // Ticks 3 and 4 find the capture of the tick before still running.
  host.captureRunning = [c] { return c->now == 3 || c->now == 4; };
  Control<QLineEdit>(p, CDlgControlTimer::kDuration)->setText("5");
  Control<QLineEdit>(p, CDlgControlTimer::kInterval)->setText("1");
  // Return in the panel reads the pending edits and starts the series, as the Start button would.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(p, &enter);
  ASSERT_TRUE(p->Series().Running());
  EXPECT_EQ(c->period, 1000);
  EXPECT_FALSE(Control<QPushButton>(p, CDlgControlTimer::kStart)->isEnabled());
  c->Tick();
  // The time to go runs to the seventh tick, which ends the series: 7 - 1 = 6 seconds after the
  // first.
  EXPECT_EQ(Text(p, CDlgControlTimer::kStatus), "1/6 completed. 6s to go.");
  for (int i = 0; i < 3; ++i) c->Tick();
  // A skipped frame does not count as completed but its time is spent: after tick 4 there are two
  // frames, two skipped and 7 - 4 = 3 seconds left.
  EXPECT_EQ(Text(p, CDlgControlTimer::kStatus), "2/6 completed. 2 skipped. 3s to go.");
  c->Tick();
  c->Tick();
  EXPECT_EQ(host.captures, 4);
  EXPECT_EQ(host.lastCaptureBy, kp::CWorkspaceHost::CaptureBy::kSeries);  // unattended: never a prompt
  EXPECT_EQ(p->Series().Skipped(), 2);
  // This tick takes no picture; it stops the clock and enables Start again.
  c->Tick();  // the series ends
  EXPECT_FALSE(p->Series().Running());
  EXPECT_FALSE(c->running);
  EXPECT_TRUE(Control<QPushButton>(p, CDlgControlTimer::kStart)->isEnabled());
  EXPECT_EQ(host.captures, 4);
  // The duration typed in seconds is kept in the profile in milliseconds.
  EXPECT_EQ(kp::sys::AppProfile().GetProfileInt("TIME_LAPSE", "DURATION", 0), 5000);
}

TEST_F(PanelTest, EscapeAbortsTheSeries) {
  auto clock = std::make_unique<HandClock>();
  HandClock* c = clock.get();
  OpenPanels("colour1m:noise=0:stage=0", std::move(clock));
  CDlgControlTimer* p = panels->Timer();
  // Starts with the panel's own duration and interval, since the test needs just one tick before
  // the abort.
  p->OnStart();
  c->Tick();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(p, &escape);
  EXPECT_FALSE(p->Series().Running());
  EXPECT_FALSE(c->running);
  // An aborted series clears its status line and leaves no count behind; the one picture already
  // taken still counts.
  EXPECT_TRUE(Text(p, CDlgControlTimer::kStatus).isEmpty());
  EXPECT_EQ(host.captures, 1);
}

TEST_F(PanelTest, RecordingSecondsShowWhileRecording) {
  bool recording = false;
  // The services are filled in before OpenPanels because they are handed to the panel set when it
  // is made.
  services.is_recording = [&recording] { return recording; };
  int started = 0;
  // Stands in for the recorder: each call flips the state, and UpdateRecordState then tells the
  // panels to show or hide the seconds. The counter therefore counts starts and stops alike.
  services.record_video = [&] {
    recording = !recording;
    ++started;
    host.panels->UpdateRecordState();
  };
  OpenPanels();
  CDlgControlTimer* p = panels->Timer();
  EXPECT_TRUE(Control<QLineEdit>(p, CDlgControlTimer::kRecordSeconds)->isHidden());
  Control<QPushButton>(p, CDlgControlTimer::kVideo)->click();
  EXPECT_FALSE(Control<QLineEdit>(p, CDlgControlTimer::kRecordSeconds)->isHidden());
  // The seconds come from these calls and not from a real clock, so two of them must show "2 s".
  host.panels->OnSecondTick();
  host.panels->OnSecondTick();
  EXPECT_EQ(Text(p, CDlgControlTimer::kRecordSeconds), "2 s");
  Control<QPushButton>(p, CDlgControlTimer::kVideo)->click();
  EXPECT_TRUE(Control<QLineEdit>(p, CDlgControlTimer::kRecordSeconds)->isHidden());
  EXPECT_EQ(started, 2);
}

// ---- light source ----

TEST_F(PanelTest, LightSourceDialogCancelRestoresTheSourceItFound) {
  OpenPanels();
  // The index into kLightControlIds is also the number the camera stores as its light source.
  Control<QRadioButton>(panels->Light(), kp::acquire::kLightControlIds[4])->click();  // Halogen
  EXPECT_EQ(cam->parameters.light_source, 4);
  // Queued before the dialog runs. The checks inside it show that a choice reaches the camera and
  // the panel at once, before OK or Cancel, which is why Cancel has something to restore.
  WhenModal([this](QWidget* dialog) {
    qobject_cast<QRadioButton*>(kp::ui::FindControl(dialog, kp::acquire::kLightControlIds[5]))->click();  // LED
    EXPECT_EQ(cam->parameters.light_source, 5);
    EXPECT_EQ(panels->Light()->Selection(), 5);
    static_cast<QDialog*>(dialog)->reject();
  });
  EXPECT_EQ(panels->RunLightSourceDialog(nullptr), QDialog::Rejected);
  // Cancel goes back to the source found when the dialog opened, 4, and the panel's selection
  // follows.
  EXPECT_EQ(cam->parameters.light_source, 4);
  EXPECT_EQ(panels->Light()->Selection(), 4);
}

TEST_F(PanelTest, LightSourceChangedInTheDialogOffersToUpdateThePreset) {
  OpenPanels();
  cam->Create_Preset("lamp");
  // The preset was made on the camera directly, so the capture panel is refreshed to have it
  // selected; without a selection Update would stay disabled.
  panels->Capture()->Refresh();
  WhenModal([](QWidget* dialog) {
    qobject_cast<QRadioButton*>(kp::ui::FindControl(dialog, kp::acquire::kLightControlIds[1]))->click();
    static_cast<QDialog*>(dialog)->accept();
  });
  EXPECT_EQ(panels->RunLightSourceDialog(nullptr), QDialog::Accepted);
  EXPECT_EQ(cam->parameters.light_source, 1);
  // Accepting keeps the new source, which now differs from the one stored in "lamp", so Update is
  // offered.
  EXPECT_TRUE(Control<QPushButton>(panels->Capture(), CDlgCapture::kUpdate)->isEnabled());
}

}  // namespace
}  // namespace paneltest
