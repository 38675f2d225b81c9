/*
 * Lets the user switch the saturation overlay on and pick its colour and options, keeping the
 * controls in step with the engine. Colour buttons write a ramp and a band to the engine, and
 * ShowRampColour reads the ramp back to find the matching button. OnHighlight starts or stops the
 * engine, then sets the boxes from the outcome and raises the state event. Pixel counts take a
 * separate path, from the engine through RelayCount to EventPixelCount, on the delivery thread.
 */
#include "capture/tools/saturation_overlay_dlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kp::capture {

namespace {

// Ramps per pixel byte. The frames hold blue, green, red in that order: each preset is named by the
// colour it paints.
struct Preset {
  int id;
  int32_t start[3], end[3];
};
// ShowRampColour identifies a button by comparing all six numbers, so no two presets may share the
// same start and end values.
constexpr Preset kPresets[] = {
    {CSaturationOverlayDlg::IDC_RED, {50, 50, 255}, {0, 0, 255}},
    {CSaturationOverlayDlg::IDC_GREEN, {50, 255, 50}, {0, 255, 0}},
    {CSaturationOverlayDlg::IDC_BLUE, {255, 50, 50}, {255, 0, 0}},
    {CSaturationOverlayDlg::IDC_BLACK, {0, 0, 0}, {0, 0, 0}},
};

}  // namespace

CSaturationOverlayDlg::CSaturationOverlayDlg(QWidget* parent, KORCAM_HANDLE camera, EngineSdk* sdk, EngineEnv env)
    : kp::ui::CDialog(IDD, parent),
      m_engine(std::make_unique<CSaturationOverlay>(camera, sdk, std::move(env))),
      m_sdk(sdk ? sdk : RealEngineSdk()),
      m_camera(camera) {
  setWindowTitle(QStringLiteral("Saturation Overlay"));
  setObjectName(QStringLiteral("saturationOverlayDialog"));
  // The relay raises the event without touching a widget, since it runs on the delivery thread.
  // Listeners have to move to the interface thread themselves before they update a window.
  m_engine->EventPixelCount = [this](int32_t n) { RelayCount(n); };

  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(QStringLiteral("Overlay color"), this);
  kp::ui::SetControlId(group, IDC_COLOUR_GROUP);
  auto* colours = new QHBoxLayout(group);
  m_black = kp::ui::MakeControl<QRadioButton>(group, "Black", IDC_BLACK);
  m_red = kp::ui::MakeControl<QRadioButton>(group, "Red", IDC_RED);
  m_green = kp::ui::MakeControl<QRadioButton>(group, "Green", IDC_GREEN);
  m_blue = kp::ui::MakeControl<QRadioButton>(group, "Blue", IDC_BLUE);
  for (QRadioButton* b : {m_black, m_red, m_green, m_blue}) {
    colours->addWidget(b);
    // The clicked signal comes from the user's action and not from setChecked, so ResetControls,
    // SetState and ShowRampColour can change the buttons without running these handlers.
    connect(b, &QRadioButton::clicked, this, [this, b] { OnColourButton(kp::ui::ControlId(b)); });
  }
  layout->addWidget(group);
  m_highlight = kp::ui::MakeControl<QCheckBox>(this, "Highlight Saturated Pixels", IDC_HIGHLIGHT);
  m_viewColours = kp::ui::MakeControl<QCheckBox>(this, "View colors", IDC_VIEW_COLOURS);
  m_displayCount = kp::ui::MakeControl<QCheckBox>(this, "Display pixel count", IDC_DISPLAY_COUNT);
  for (QCheckBox* c : {m_highlight, m_viewColours, m_displayCount}) layout->addWidget(c);
  auto* close = kp::ui::MakeControl<QPushButton>(this, "Close", IDC_CLOSE);
  layout->addWidget(close, 0, Qt::AlignRight);
  connect(m_highlight, &QCheckBox::clicked, this, [this] { OnHighlight(); });
  connect(m_viewColours, &QCheckBox::clicked, this, [this](bool on) { m_engine->recolour = on ? 1 : 0; });
  connect(m_displayCount, &QCheckBox::clicked, this, [this](bool on) {
    m_engine->reportCount = on ? 1 : 0;
    if (!on) EventPixelCount.Raise(-1);
  });
  // Closing only hides the window; it does not stop the engine, so a running overlay goes on.
  connect(close, &QPushButton::clicked, this, &QDialog::hide);
}

CSaturationOverlayDlg::~CSaturationOverlayDlg() {
  // An engine the SDK may still call (its stop timed out) is left alive rather than freed under it.
  if (m_engine && m_engine->Detach() == 0) (void)m_engine.release();
}

int CSaturationOverlayDlg::RelayCount(int32_t count) { return EventPixelCount.Raise(count); }

bool CSaturationOverlayDlg::HighlightChecked() const { return m_highlight->isChecked(); }

void CSaturationOverlayDlg::OnInitDialog() {
  float value = 0;
  uint32_t flags = 0;
  // If the property cannot be read, m_colourFormat keeps its initial 1.0 and the camera is treated
  // as a colour one.
  if (m_sdk->GetProperty(m_camera, KORCAM_PROP_COLOUR, &value, &flags)) m_colourFormat = value;
  // Zero means monochrome, where black is the one colour left to choose.
  if (m_colourFormat == 0.0f)
    for (QRadioButton* b : {m_red, m_green, m_blue}) b->setEnabled(false);
  m_viewColours->setChecked(true);
  m_displayCount->setChecked(true);
  m_viewColours->setEnabled(m_highlight->isChecked());
  m_displayCount->setEnabled(m_highlight->isChecked());
}

void CSaturationOverlayDlg::OnColourButton(int id) {
  for (const Preset& p : kPresets) {
    if (p.id != id) continue;
    m_engine->SetColourRamp(p.start[0], p.start[1], p.start[2], p.end[0], p.end[1], p.end[2]);
    // The band is 239 to 255 for each of the three bytes, whichever colour is chosen.
    m_engine->SetColourBand(239, 239, 239, 255, 255, 255);
    // Black is also the monochrome choice, so it sets the single-channel ramp and band as well.
    if (id == IDC_BLACK) {
      m_engine->SetMonoRamp(0, 0);
      m_engine->SetMonoBand(239, 255);
    }
  }
}

void CSaturationOverlayDlg::ResetControls() {
  for (QRadioButton* b : {m_black, m_red, m_green, m_blue}) {
    // Qt does not let the checked button of an exclusive group be unchecked, so exclusivity is
    // lifted for the change and then restored.
    b->setAutoExclusive(false);
    b->setChecked(false);
    b->setAutoExclusive(true);
  }
  m_viewColours->setChecked(true);
  m_displayCount->setChecked(true);
  m_viewColours->setEnabled(false);
  m_displayCount->setEnabled(false);
}

void CSaturationOverlayDlg::SetState(int highlight, int viewColours, int displayCount) {
  m_highlight->setChecked(highlight != 0);
  m_viewColours->setChecked(viewColours != 0);
  m_displayCount->setChecked(displayCount != 0);
  // Both flags are stored before OnHighlight, which may start the engine, so that it starts with
  // the requested options.
  m_engine->recolour = viewColours ? 1 : 0;
  m_engine->reportCount = displayCount ? 1 : 0;
  OnHighlight();
}

void CSaturationOverlayDlg::ShowRampColour() {
  QRadioButton* match = nullptr;
  if (m_colourFormat == 0.0f) {
    match = m_black;
  } else {
    // The first three values are the ramp's start and the last three its end. A ramp that fits no
    // preset leaves match null, which clears all four buttons.
    int32_t r[6];
    m_engine->GetColourRamp(&r[0], &r[1], &r[2], &r[3], &r[4], &r[5]);
    for (const Preset& p : kPresets)
      if (std::equal(p.start, p.start + 3, r) && std::equal(p.end, p.end + 3, r + 3))
        match = qobject_cast<QRadioButton*>(GetDlgItem(p.id));
  }
  for (QRadioButton* b : {m_black, m_red, m_green, m_blue}) {
    b->setAutoExclusive(false);
    b->setChecked(b == match);
    b->setAutoExclusive(true);
  }
}

void CSaturationOverlayDlg::OnHighlight() {
  bool on = m_highlight->isChecked();
  if (on) {
    ShowRampColour();
    // A negative result counts as a refusal only if the engine is not running; one that is already
    // started keeps the box checked.
    if (m_engine->Start() < 0 && !m_engine->IsStarted()) on = false;
  } else {
    // A count of -1 tells listeners that there is no longer a number to show.
    EventPixelCount.Raise(-1);
    if (m_engine->Stop() == -2) on = true;  // still running
  }
  m_highlight->setChecked(on);
  m_viewColours->setEnabled(on);
  m_displayCount->setEnabled(on);
  // The event carries the state after the attempt, so a refused start is reported as 0 even though
  // the user checked the box.
  EventSaturationOverlayCheckChanged.Raise(on ? 1 : 0);
}

}  // namespace kp::capture
