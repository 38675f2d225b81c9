/*
 * Runs one page of a capture wizard: a channel page previews, captures and levels one channel, and
 * the composite page blends the channels and saves the results. During a preview a worker thread
 * fetches camera frames into a PreviewState, and a timer on the interface thread copies the newest
 * into m_image8. A capture or an opened file fills m_capture16 and marks the channel captured;
 * ApplyLevels then maps those samples with the settings the control handlers keep in the capture
 * set. The preview is stopped before a still replaces the page's buffers.
 */
#include "acquire/multispectral/capture_page.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "acquire/multispectral/capture_wizard.h"
#include "acquire/multispectral/density_window.h"
#include "acquire/multispectral/model/capture_set.h"
#include "acquire/multispectral/model/levels.h"
#include "acquire/multispectral/model/result_files.h"
#include "pellcam/camera.h"
#include "platform/system/profile.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "workspace/controls/file_dialog.h"
#include "workspace/controls/localisation.h"
#include "workspace/controls/picture_window.h"
#include "workspace/controls/pickers.h"

namespace kp {

// What a page shares with its preview worker. `lock` guards `frame` and
// `fresh`; `run` and `done` are the worker's start and end signals.
struct PreviewState {
  std::atomic<bool> run{true};
  std::mutex lock;
  std::vector<std::uint8_t> frame;  // the last whole frame the worker took
  // Must have the same size as frame, since the two are swapped after each good grab and either
  // may be copied into the page's image.
  std::vector<std::uint8_t> grab;   // the worker's own target
  bool fresh = false;
  std::mutex doneLock;
  std::condition_variable doneSignal;
  bool done = false;
};

namespace {

const QColor kBackground(96, 96, 96);

const QString kFullFilter = QStringLiteral(
    "PELLIX DADAVAV (*.kpf)|*.kpf|Windows Bitmap (*.bmp)|*.bmp|JPEG (*.jpg)|*.jpg|TIFF (*.tif)|*.tif||");
const QString kTiffFilter = QStringLiteral("TIFF (*.tif)|*.tif||");

// Turns the file dialog's filter index, which counts from 1, into an extension. The cases must
// follow the order of kFullFilter, because the index is kept in the profile and used again for
// both the filter and the default extension: 3 selects the JPEG filter and gives jpg. Anything
// outside 1 to 3 gives tif.
QString ExtensionOfIndex(int index) {
  switch (index) {
    case 1: return QStringLiteral("kpf");
    case 2: return QStringLiteral("bmp");
    case 3: return QStringLiteral("jpg");
    default: return QStringLiteral("tif");
  }
}

// Runs on the worker thread until run is cleared. The camera fills grab without the lock held, so
// the interface thread does not wait out an exposure; only the short swap is guarded. A frame not
// yet collected is replaced by the next, so the page sees the latest and not a queue. The shared
// pointer is held by value, which keeps the buffers alive after the page drops its own.
void PreviewLoop(std::shared_ptr<PreviewState> state, pellcam::CPellixVision* camera) {
  while (state->run.load()) {
    const int ok = camera->OutletPreview(state->grab.data());
    if (ok) {
      std::lock_guard<std::mutex> hold(state->lock);
      state->frame.swap(state->grab);
      state->fresh = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::lock_guard<std::mutex> hold(state->doneLock);
  state->done = true;
  state->doneSignal.notify_all();
}

// The blend takes seconds on a full sensor: a bar shows how far it has got.
// Only painting and timers run meanwhile; input waits for the composite.
void MakeCompositeShowingProgress(CMultispectralCapture& set, QWidget* parent) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QProgressDialog progress(LangText(43133, "Composite"), QString(), 0, 1, parent);
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(0);
  set.MakeComposite([&progress](int done, int steps) {
    // The range is set before the value: a QProgressDialog that reaches its maximum resets and
    // hides itself, and with the starting maximum of 1 a report of step 1 of 8 would count as
    // finished.
    progress.setMaximum(steps);
    progress.setValue(done);
    if (done < steps && !progress.isVisible()) progress.show();
    // The blend reports from this thread, so without this call the bar would not repaint. Clicks
    // are held back because a handler run from here could change the set in the middle of the
    // blend.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  });
  QApplication::restoreOverrideCursor();
}

template <class T>
T* Control(QWidget* parent, int id, T* w) {
  kp::ui::SetControlId(w, id);
  (void)parent;
  return w;
}

}  // namespace

// Places an exposure in ms on a logarithmic slider, where 0 is 1 ms or less and 100 is modelMax.
// With modelMax 1000, 10 ms gives 100 x log(10) / log(1000) = 33.3, cut to 33. A modelMax of 1
// returns early because its logarithm, the divisor, is zero.
int ExposureToSlider(double e, double modelMax) {
  if (e <= 1.0 || modelMax <= 1.0) return 0;
  if (e > modelMax) return 100;
  return static_cast<int>(100.0 * std::log(e) / std::log(modelMax));
}

// The inverse of ExposureToSlider, except for what the truncation lost: with modelMax 1000,
// position 33 gives 1000^0.33 = 9.77 ms where 10 ms was put in. The slider cannot express less
// than 1 ms; shorter exposures come from the edit field or the spin buttons.
double SliderToExposure(int p, double modelMax) {
  if (p <= 0) return 1.0;
  if (p > 100) return modelMax;
  return std::pow(modelMax, p / 100.0);
}

double ClampExposureValue(double e, double minimum, double modelMax) {
  e = std::min(std::max(e, minimum), modelMax);
  if (e < 10) return std::floor(100 * e) / 100;
  if (e < 100) return std::floor(10 * e) / 10;
  return std::floor(e);
}

double ClampGainValue(double g, double minimum, double maximum) {
  g = std::min(std::max(g, minimum), maximum);
  return std::floor(10 * g) / 10;
}

// The step follows the value before the move, so the two directions differ at a boundary: from 99
// up gives 100, while from 100 down gives 90.
double ExposureStep(double e) { return e < 100 ? 1.0 : e < 1000 ? 10.0 : 100.0; }

// The order matters: the picture and the thumbnail list are made first, because handlers connected
// by the control builders use them, and the channel's stored values are filled in last.
CControlCapturePage::CControlCapturePage(CCoolPropertySheet& wizard, int index)
    : m_wizard(wizard), m_set(wizard.Set()), m_index(index), m_count(wizard.Set().GetChannelCount()),
      m_width(wizard.Set().Width()), m_height(wizard.Set().Height()) {
  kp::ui::SetResourceId(this, kResourceId);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kBackground);
  pal.setColor(QPalette::WindowText, Qt::white);
  setPalette(pal);

  const WizardSettings& s = wizard.Settings();
  m_title = LangText(43134, "Multispectral Capture") + "-";
  if (IsComposite()) {
    m_title += LangText(43133, "Composite");
  } else {
    QString method = s.preview_method == 0   ? QStringLiteral("Normal")
                     : s.preview_method == 1 ? QStringLiteral("Unity Gain")
                                             : QStringLiteral("Exposure Simulation (%1ms)").arg(s.preview_exposure_range);
    m_title += LangText(43136, "Channel") + QStringLiteral("[%1/%2]").arg(index + 1).arg(m_count) + "-" +
               QString::fromStdString(m_set.GetName(index)) + "@" + QStringLiteral("%1-bit").arg(s.bit_depth) + " " +
               method;
  }
  // Three samples per pixel in both buffers. Their size must stay fixed, because the picture and
  // density windows are handed the address of m_image8's storage.
  const std::size_t samples = static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * 3;
  m_image8.assign(samples, 0);
  m_capture16.assign(samples, 0);

  m_picture = new CPictureWindow(this);
  kp::ui::SetControlId(m_picture, 1725);
  m_picture->setMinimumSize(480, 360);
  m_list = Control(this, 1692, new QListWidget(this));
  m_list->setViewMode(QListView::IconMode);
  m_list->setIconSize(QSize(128, 128));
  m_list->setFlow(QListView::LeftToRight);
  m_list->setWrapping(false);
  m_list->setFixedHeight(180);
  m_list->setMovement(QListView::Static);
  m_list->setGridSize(QSize(148, 156));
  QPalette lp = m_list->palette();
  lp.setColor(QPalette::Base, kBackground);
  lp.setColor(QPalette::Text, Qt::white);
  m_list->setPalette(lp);
  // One row more than there are channels: the last row is the composite. Row numbers double as
  // page numbers in SetActivePage, so the rows must keep the order of the wizard's pages.
  for (int j = 0; j <= m_count; ++j) {
    const QString text = j < m_count ? QStringLiteral("%1.%2").arg(j + 1).arg(QString::fromStdString(m_set.GetName(j)))
                                     : LangText(43133, "Composite");
    m_list->addItem(new QListWidgetItem(text));
  }
  auto activate = [this](QListWidgetItem* item) {
    const int j = m_list->row(item);
    if (j < 0) return;
    if (j == m_count) MakeCompositeShowingProgress(m_set, this);
    m_wizard.SetActivePage(j);
  };
  connect(m_list, &QListWidget::itemClicked, this, activate);
  connect(m_list, &QListWidget::itemDoubleClicked, this, activate);

  m_zoomSlider = Control(this, 1702, new QSlider(Qt::Horizontal, this));
  m_zoomCombo = Control(this, 1703, new QComboBox(this));
  m_zoomCombo->setEditable(true);
  m_zoomCombo->setInsertPolicy(QComboBox::NoInsert);
  connect(m_zoomSlider, &QSlider::valueChanged, this, [this](int v) {
    m_zoom = v;
    m_zoomCombo->setEditText(QString::number(v));
    m_picture->SetZoom(v);
  });
  connect(m_zoomCombo, qOverload<int>(&QComboBox::activated), this, [this](int item) {
    m_zoom = m_zoomCombo->itemText(item).toInt();
    m_zoomSlider->setValue(m_zoom);
    m_picture->SetZoom(m_zoom);
  });

  auto* side = new QVBoxLayout;
  side->addLayout(IsComposite() ? BuildCompositeControls() : BuildChannelControls());
  auto* zoomRow = new QHBoxLayout;
  auto* zoomLabel = new QLabel(QStringLiteral("Zoom"), this);
  zoomRow->addWidget(zoomLabel);
  zoomRow->addWidget(m_zoomSlider, 1);
  zoomRow->addWidget(m_zoomCombo);

  auto* left = new QVBoxLayout;
  left->addWidget(m_picture, 1);
  left->addLayout(zoomRow);
  auto* top = new QHBoxLayout;
  top->addLayout(left, 1);
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("options"));
  panel->setLayout(side);
  panel->setFixedWidth(320);
  top->addWidget(panel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addWidget(m_list);

  m_frameTimer.setInterval(15);
  connect(&m_frameTimer, &QTimer::timeout, this, [this] { TakePreviewFrame(); });

  if (!IsComposite()) {
    pellcam::CPellixVision* cam = m_wizard.Camera();
    const auto j = static_cast<size_t>(index);
    const double modelMax = cam ? cam->model_max_exposure : 1000.0;
    m_exposureMax->setText(QStringLiteral("Max: %1").arg(modelMax));
    m_gainMax->setText(QStringLiteral("Max: %1").arg(cam ? cam->maximum.gain : 1.0));
    // The set stores exposure and gain as whole thousandths, 12.5 ms as 12500. Zero means the
    // channel has no value yet, and the camera's current setting is taken. The clamps below write
    // the result back to the set.
    m_exposure = m_set.exposure_time[j] ? m_set.exposure_time[j] * 0.001 : (cam ? cam->parameters.exposure : 10.0);
    m_gain = m_set.gain[j] ? m_set.gain[j] * 0.001 : (cam ? cam->parameters.gain : 1.0);
    ClampExposure();
    ClampGain();
    ShowExposureGain();
    // The toggled handlers are already connected, so a box that turns on here runs its handler,
    // which stores the same value again. setCurrentIndex below does not, because the combo is
    // connected through activated, which only a user's choice sends.
    m_hideChannel->setChecked(m_set.hide_channel[j]);
    m_mono->setChecked(m_set.treat_as_monochrome[j]);
    m_black->setChecked(m_set.adjust_black[j]);
    m_white->setChecked(m_set.adjust_white[j]);
    m_input->setCurrentIndex(m_set.input_channel[j]);
    m_xShift->setText(QString::number(m_set.x_offset[j]));
    m_yShift->setText(QString::number(m_set.y_offset[j]));
    if (m_colour) {
      m_hideColour->setChecked(m_set.hide_display_color[j]);
      m_colour->SetColour(m_set.display_colors[j]);
      m_colour->SetDefaultColour(m_set.em_colors[j]);
    }
    // The density window works on the page's image and on the set's own bounds arrays, which is
    // why levelsChanged carries no values: ApplyLevels finds the new levels in the set.
    m_density->SetData(m_image8.data(), static_cast<size_t>(m_width) * m_height, m_set.LowerBounds(index),
                       m_set.UpperBounds(index));
    m_density->SetChannel(m_set.input_channel[j]);
    m_density->SetSingleCurve(m_set.hide_display_color[j]);
    m_density->levelsChanged = [this] { ApplyLevels(); };
  }
}

// A std::thread still joinable when destroyed ends the program, so the preview has to be stopped
// first.
CControlCapturePage::~CControlCapturePage() { StopPreview(); }

QLayout* CControlCapturePage::BuildChannelControls() {
  auto* l = new QGridLayout;
  const bool wide = m_set.IsWideField(m_index);
  pellcam::CPellixVision* cam = m_wizard.Camera();
  int row = 0;
  m_density = new CDensityWindow(this);
  kp::ui::SetControlId(m_density, 1724);
  auto* autoButton = Control(this, 1727, new QPushButton(QStringLiteral("Auto"), this));
  auto* resetButton = Control(this, 1728, new QPushButton(QStringLiteral("Reset"), this));
  connect(autoButton, &QPushButton::clicked, this, [this] { OnAutoLevels(); });
  connect(resetButton, &QPushButton::clicked, this, [this] { OnResetLevels(); });
  l->addWidget(m_density, row, 0, 2, 1, Qt::AlignCenter);
  l->addWidget(autoButton, row, 1);
  l->addWidget(resetButton, row + 1, 1);
  row += 2;

  m_exposureSlider = Control(this, 1133, new QSlider(Qt::Horizontal, this));
  m_exposureSlider->setRange(0, 100);
  m_exposureSlider->setSingleStep(1);
  m_exposureSlider->setPageStep(10);
  m_exposureEdit = Control(this, 1685, new QLineEdit(this));
  m_gainEdit = Control(this, 1686, new QLineEdit(this));
  m_exposureMax = Control(this, 1690, new QLabel(this));
  m_gainMax = Control(this, 1691, new QLabel(this));
  auto spin = [this](int id, std::function<void(bool)> step) {
    auto* box = new QWidget(this);
    kp::ui::SetControlId(box, id);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    for (bool up : {true, false}) {
      auto* b = new QToolButton(box);
      b->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
      b->setFixedSize(18, 11);
      b->setObjectName(up ? QStringLiteral("up") : QStringLiteral("down"));
      connect(b, &QToolButton::clicked, this, [step, up] { step(up); });
      v->addWidget(b);
    }
    return box;
  };
  l->addWidget(new QLabel(QStringLiteral("Exposure (ms)"), this), row, 0);
  auto* er = new QHBoxLayout;
  er->addWidget(m_exposureEdit);
  er->addWidget(spin(1738, [this](bool up) { OnExposureSpin(up); }));
  l->addLayout(er, row++, 1);
  l->addWidget(m_exposureSlider, row, 0);
  l->addWidget(m_exposureMax, row++, 1);
  l->addWidget(new QLabel(QStringLiteral("Gain"), this), row, 0);
  auto* gr = new QHBoxLayout;
  gr->addWidget(m_gainEdit);
  gr->addWidget(spin(1739, [this](bool up) { OnGainSpin(up); }));
  l->addLayout(gr, row++, 1);
  l->addWidget(m_gainMax, row++, 1);
  // sliderMoved comes from dragging, not from setValue. That keeps ShowExposureGain from feeding
  // its truncated position back: with a maximum of 1000 ms, 10 ms shown at position 33 would
  // otherwise turn into 9.77 ms.
  connect(m_exposureSlider, &QSlider::sliderMoved, this, [this, cam](int p) {
    m_exposure = SliderToExposure(p, cam ? cam->model_max_exposure : 1000.0);
    ClampExposure();
    m_exposureEdit->setText(QString::number(m_exposure));
  });
  connect(m_exposureSlider, &QSlider::sliderReleased, this, [this, cam] {
    if (!cam) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    cam->OutletExpo(static_cast<float>(m_exposure));
    QApplication::restoreOverrideCursor();
  });
  connect(m_exposureEdit, &QLineEdit::editingFinished, this, [this] { OnExposureEdited(); });
  connect(m_gainEdit, &QLineEdit::editingFinished, this, [this] { OnGainEdited(); });

  auto* capture = Control(this, 1097, new QPushButton(QStringLiteral("Capture"), this));
  m_liveUpdate = Control(this, 1735, new QPushButton(QStringLiteral("Live Update"), this));
  m_liveUpdate->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  auto* open = Control(this, 1729, new QPushButton(QStringLiteral("Open File"), this));
  connect(capture, &QPushButton::clicked, this, [this] { OnCapture(); });
  connect(m_liveUpdate, &QPushButton::clicked, this, [this] { StartPreview(); });
  connect(open, &QPushButton::clicked, this, [this] { OnOpenFile(); });
  l->addWidget(capture, row, 0);
  l->addWidget(m_liveUpdate, row++, 1);
  l->addWidget(open, row++, 0);

  m_hideChannel = Control(this, 1693, new QCheckBox(QStringLiteral("Hide channel"), this));
  m_mono = Control(this, 1745, new QCheckBox(QStringLiteral("Treat as monochrome camera"), this));
  m_black = Control(this, 1698, new QCheckBox(QStringLiteral("Adjust black level"), this));
  m_white = Control(this, 1699, new QCheckBox(QStringLiteral("Adjust white level"), this));
  m_input = Control(this, 1695, new QComboBox(this));
  m_input->addItems({QStringLiteral("B"), QStringLiteral("G"), QStringLiteral("R")});
  m_xShift = Control(this, 1714, new QLineEdit(this));
  m_yShift = Control(this, 1715, new QLineEdit(this));
  l->addWidget(m_hideChannel, row++, 0, 1, 2);
  if (!cam || cam->IsColorCamera()) l->addWidget(m_mono, row++, 0, 1, 2);
  else m_mono->hide();
  l->addWidget(m_black, row++, 0, 1, 2);
  l->addWidget(m_white, row++, 0, 1, 2);
  l->addWidget(new QLabel(QStringLiteral("Input channel"), this), row, 0);
  l->addWidget(m_input, row++, 1);
  l->addWidget(new QLabel(QStringLiteral("X / Y shift"), this), row, 0);
  auto* shifts = new QHBoxLayout;
  shifts->addWidget(m_xShift);
  shifts->addWidget(m_yShift);
  l->addLayout(shifts, row++, 1);
  m_hideColour = Control(this, 1697, new QCheckBox(QStringLiteral("Hide display color"), this));
  if (!wide) {
    m_colour = new CColourPicker(this);
    kp::ui::SetControlId(m_colour, 1701);
    m_colour->SetControlId(1701);
    m_colour->setMinimumWidth(64);
    m_colour->SetDefaultText(LangText(43131, "Use EM Color"));
    m_colour->SetCustomText(LangText(43130, "More..."));
    auto* reset = Control(this, 1737, new QPushButton(this));
    reset->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    reset->setFixedSize(24, 22);
    l->addWidget(m_hideColour, row++, 0, 1, 2);
    auto* cr = new QHBoxLayout;
    cr->addWidget(m_colour);
    cr->addWidget(reset);
    l->addWidget(Control(this, 1700, new QLabel(QStringLiteral("Display color"), this)), row, 0);
    l->addLayout(cr, row++, 1);
    // A cancelled choice leaves the display colour alone.
    m_colour->SetNotify([this](int message, PickerValue c, int) {
      if (message == kColourMessages.accepted) OnDisplayColour(c);
    });
    connect(reset, &QPushButton::clicked, this, [this] { OnColourReset(); });
    connect(m_hideColour, &QCheckBox::toggled, this, [this](bool on) { OnHideDisplayColour(on); });
  } else {
    m_hideColour->hide();
  }
  l->setRowStretch(row, 1);
  connect(m_hideChannel, &QCheckBox::toggled, this, [this](bool on) { OnHideChannel(on); });
  connect(m_mono, &QCheckBox::toggled, this, [this](bool on) { OnTreatAsMonochrome(on); });
  connect(m_black, &QCheckBox::toggled, this, [this](bool on) { OnAdjustBlack(on); });
  connect(m_white, &QCheckBox::toggled, this, [this](bool on) { OnAdjustWhite(on); });
  connect(m_input, qOverload<int>(&QComboBox::activated), this, [this](int k) { OnInputChannel(k); });
  connect(m_xShift, &QLineEdit::editingFinished, this, [this] { OnShiftEdited(); });
  connect(m_yShift, &QLineEdit::editingFinished, this, [this] { OnShiftEdited(); });
  return l;
}

QLayout* CControlCapturePage::BuildCompositeControls() {
  auto* l = new QVBoxLayout;
  m_compositeButton = Control(this, 1706, new QPushButton(LangText(43133, "Composite"), this));
  m_saveButton = Control(this, 1707, new QPushButton(QStringLiteral("Save Images"), this));
  m_sixteen = Control(this, 1740, new QCheckBox(QStringLiteral("Use 16-bit mode for channels"), this));
  m_compositeOnly = Control(this, 1741, new QCheckBox(QStringLiteral("Save composite only"), this));
  m_newCapture = Control(this, 1748, new QCheckBox(QStringLiteral("Start new Multispectral Capture sequence"), this));
  m_newCapture->setStyleSheet(QStringLiteral("QCheckBox { color: white; }"));
  l->addWidget(m_compositeButton);
  l->addWidget(m_saveButton);
  l->addSpacing(12);
  l->addWidget(m_sixteen);
  l->addWidget(m_compositeOnly);
  l->addWidget(m_newCapture);
  l->addStretch();
  const sys::Profile& p = sys::AppProfile();
  // The 16-bit choice is offered only if the wizard works at 16 bits. Otherwise the box is hidden
  // and left unchecked, whatever the profile holds.
  const bool sixteenOffered = m_wizard.Settings().bit_depth == 16;
  m_sixteen->setVisible(sixteenOffered);
  m_sixteen->setChecked(sixteenOffered && p.GetProfileInt("MULTISPECTRAL_WIZARD", "USE_16_BIT", 0) != 0);
  m_compositeOnly->setChecked(p.GetProfileInt("MULTISPECTRAL_WIZARD", "SAVE_COMPOSITE_ONLY", 0) != 0);
  m_newCapture->setChecked(p.GetProfileInt("MULTISPECTRAL_WIZARD", "NEW_CAPTURE", 0) != 0);
  connect(m_compositeButton, &QPushButton::clicked, this, [this] { OnComposite(); });
  connect(m_saveButton, &QPushButton::clicked, this, [this] { OnSaveImages(); });
  return l;
}

void CControlCapturePage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first show sets up the picture; a later one would throw the user's zoom back to the
  // minimum.
  if (!m_pictureReady) SetUpPicture();
}

void CControlCapturePage::SetUpPicture() {
  m_pictureReady = true;
  const int j = m_index;
  m_picture->SetPicture(m_set.IsWideField(j) ? 1 : 0, m_set.GetPlane8(j), m_image8.data(), m_width, m_height);
  if (!IsComposite()) {
    const auto s = static_cast<size_t>(j);
    m_picture->SetTintColour(FromColorRef(m_set.display_colors[s]));
    m_picture->SetInputChannel(m_set.input_channel[s]);
    m_picture->SetLevels(m_set.LowerBounds(j), m_set.UpperBounds(j));
    m_picture->SetGreyDisplay(m_set.hide_display_color[s]);
    m_picture->SetBlackOffset(m_set.adjust_black[s]);
    m_picture->SetLevelStretch(m_set.adjust_white[s]);
  }
  int minimum = 0, maximum = 0;
  m_picture->GetZoomRange(minimum, maximum);
  m_zoomSlider->setRange(minimum, maximum);
  m_zoomSlider->setPageStep(10);
  m_zoom = minimum;
  m_zoomSlider->setValue(m_zoom);
  m_zoomCombo->setEditText(QString::number(m_zoom));
}

void CControlCapturePage::ShowExposureGain() {
  if (IsComposite()) return;
  pellcam::CPellixVision* cam = m_wizard.Camera();
  m_exposureEdit->setText(QString::number(m_exposure));
  m_gainEdit->setText(QString::number(m_gain));
  m_exposureSlider->setValue(ExposureToSlider(m_exposure, cam ? cam->model_max_exposure : 1000.0));
}

// Limits m_exposure to the camera's range and stores it in the set in thousandths: 12.57 is cut to
// 12.5 and stored as 12500. Handlers call this before they send m_exposure to the camera, so that
// page, set and camera agree.
void CControlCapturePage::ClampExposure() {
  pellcam::CPellixVision* cam = m_wizard.Camera();
  m_exposure = ClampExposureValue(m_exposure, cam ? cam->minimum.exposure : 0.01, cam ? cam->model_max_exposure : 1000.0);
  m_set.exposure_time[static_cast<size_t>(m_index)] = static_cast<int>(1000 * m_exposure);
}

void CControlCapturePage::ClampGain() {
  pellcam::CPellixVision* cam = m_wizard.Camera();
  m_gain = ClampGainValue(m_gain, cam ? cam->minimum.gain : 1.0, cam ? cam->maximum.gain : 1.0);
  m_set.gain[static_cast<size_t>(m_index)] = static_cast<int>(1000 * m_gain);
}

// Text that is not a number reads as 0 and is raised to the minimum. The fields are refreshed
// last, to show the accepted value.
void CControlCapturePage::OnExposureEdited() {
  m_exposure = m_exposureEdit->text().toDouble();
  ClampExposure();
  if (auto* cam = m_wizard.Camera()) cam->OutletExpo(static_cast<float>(m_exposure));
  ShowExposureGain();
}

void CControlCapturePage::OnGainEdited() {
  m_gain = m_gainEdit->text().toDouble();
  ClampGain();
  if (auto* cam = m_wizard.Camera()) cam->OutletGain(static_cast<float>(m_gain));
  ShowExposureGain();
}

void CControlCapturePage::OnExposureSpin(bool up) {
  const double step = ExposureStep(m_exposure);
  m_exposure += up ? step : -step;
  ClampExposure();
  if (auto* cam = m_wizard.Camera()) cam->OutletExpo(static_cast<float>(m_exposure));
  ShowExposureGain();
}

void CControlCapturePage::OnGainSpin(bool up) {
  m_gain += up ? 1.0 : -1.0;
  ClampGain();
  if (auto* cam = m_wizard.Camera()) cam->OutletGain(static_cast<float>(m_gain));
  ShowExposureGain();
}

// Holds the shift to half the image in each direction: with a width of 2048, 3000 becomes 1024.
// Text that is not a whole number counts as 0. The values are only stored; nothing is redrawn
// here.
void CControlCapturePage::OnShiftEdited() {
  const auto j = static_cast<size_t>(m_index);
  m_set.x_offset[j] = std::clamp(m_xShift->text().toInt(), -m_width / 2, m_width / 2);
  m_set.y_offset[j] = std::clamp(m_yShift->text().toInt(), -m_height / 2, m_height / 2);
  m_xShift->setText(QString::number(m_set.x_offset[j]));
  m_yShift->setText(QString::number(m_set.y_offset[j]));
}

// Enter applies the other typed fields of a channel page too, not the zoom alone. A percentage new
// to the list is added, and the whole list goes to the profile, where OnSetActive of the next page
// reads it: this is how the pages share one list.
void CControlCapturePage::OnZoomEnter() {
  int minimum = 0, maximum = 0;
  m_picture->GetZoomRange(minimum, maximum);
  m_zoom = std::clamp(m_zoomCombo->currentText().toInt(), minimum, maximum);
  const QString text = QString::number(m_zoom);
  if (m_zoomCombo->findText(text) < 0) m_zoomCombo->addItem(text);
  m_zoomCombo->setEditText(text);
  sys::Profile& p = sys::AppProfile();
  p.WriteProfileInt("COLOCAL_ZOOM_PERCENTAGES", "COUNT", m_zoomCombo->count());
  for (int k = 0; k < m_zoomCombo->count(); ++k)
    p.WriteProfileString("COLOCAL_ZOOM_PERCENTAGES", "PERCENTAGE_" + std::to_string(k),
                         m_zoomCombo->itemText(k).toStdString());
  m_zoomSlider->setValue(m_zoom);
  m_picture->SetZoom(m_zoom);
  if (IsComposite()) return;
  m_exposure = m_exposureEdit->text().toDouble();
  m_gain = m_gainEdit->text().toDouble();
  ClampExposure();
  ClampGain();
  if (auto* cam = m_wizard.Camera()) {
    cam->OutletExpo(static_cast<float>(m_exposure));
    cam->OutletGain(static_cast<float>(m_gain));
  }
  OnShiftEdited();
  ShowExposureGain();
}

void CControlCapturePage::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    OnZoomEnter();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Brings the page up to date with what happened on the others: the zoom list and the thumbnails
// are read anew. A channel without a still starts its preview at once, while a captured one does
// not.
void CControlCapturePage::OnSetActive() {
  m_zoomCombo->clear();
  const sys::Profile& p = sys::AppProfile();
  const int n = std::clamp(p.GetProfileInt("COLOCAL_ZOOM_PERCENTAGES", "COUNT", 0), 0, 64);
  for (int k = 0; k < n; ++k)
    m_zoomCombo->addItem(QString::fromStdString(p.GetProfileString("COLOCAL_ZOOM_PERCENTAGES", "PERCENTAGE_" + std::to_string(k))));
  // clear empties the field, and the first entry added selects itself, so the page's own zoom is
  // put back last.
  m_zoomCombo->setEditText(QString::number(m_zoom));
  for (int j = 0; j <= m_count; ++j) {
    if (j == m_index) continue;
    const std::uint8_t* t = m_set.GetThumbnail(j);
    const int bpp = m_set.ThumbBytesPerPixel();
    // The image only wraps the thumbnail's bytes; fromImage makes the copy the icon keeps. The
    // line length is passed because the rows are packed without padding.
    const QImage image(t, kThumbSide, kThumbSide, kThumbSide * bpp, bpp == 4 ? QImage::Format_RGB32 : QImage::Format_BGR888);
    m_list->item(j)->setIcon(QIcon(QPixmap::fromImage(image)));
  }
  UpdateThumbnail();
  if (IsComposite()) {
    m_wizard.SetWizardButtons(true, false, true);
    m_compositeButton->setEnabled(m_set.HasVisibleCapture());
    m_saveButton->setEnabled(m_set.composite_ready != 0);
    return;
  }
  m_wizard.SetWizardButtons(m_index > 0, true, false);
  if (auto* cam = m_wizard.Camera()) {
    // The mode belongs to the camera, not to the page, so each activation of a channel sets it
    // again, and does so before StartPreview to have the first frame follow this channel.
    std::lock_guard<std::mutex> hold(cam->outlet_lock);
    cam->mono_mode = m_set.treat_as_monochrome[static_cast<size_t>(m_index)];
  }
  if (!m_set.captured[static_cast<size_t>(m_index)]) StartPreview();
  m_density->Redraw();
}

void CControlCapturePage::OnKillActive() { StopPreview(); }

// Remakes this page's thumbnail in the set and shows it framed. The frame is drawn on a copy,
// because other pages load the set's thumbnail as their plain icon for this row.
void CControlCapturePage::UpdateThumbnail() {
  m_set.MakeThumbnail(m_index);
  const int bpp = m_set.ThumbBytesPerPixel();
  std::vector<std::uint8_t> framed(m_set.GetThumbnail(m_index), m_set.GetThumbnail(m_index) + kThumbBytes);
  // A frame of bytes 96, 192, 192 marks the current page.
  for (int k = 0; k < kThumbSide; ++k)
    for (const auto& [x, y] : {std::pair{k, 0}, std::pair{k, kThumbSide - 1}, std::pair{0, k}, std::pair{kThumbSide - 1, k}}) {
      std::uint8_t* px = framed.data() + (static_cast<size_t>(y) * kThumbSide + static_cast<size_t>(x)) * bpp;
      px[0] = 96;
      px[1] = 192;
      px[2] = 192;
    }
  const QImage image(framed.data(), kThumbSide, kThumbSide, kThumbSide * bpp,
                     bpp == 4 ? QImage::Format_RGB32 : QImage::Format_BGR888);
  m_list->item(m_index)->setIcon(QIcon(QPixmap::fromImage(image.copy())));
}

// Does nothing on the composite page, without a camera or while a preview runs. Exposure and gain
// go to the camera before the worker starts, so that its first frame is taken with them.
void CControlCapturePage::StartPreview() {
  pellcam::CPellixVision* cam = m_wizard.Camera();
  if (IsComposite() || PreviewRunning() || !cam) return;
  m_liveUpdate->hide();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  cam->OutletExpo(static_cast<float>(m_exposure));
  QApplication::restoreOverrideCursor();
  cam->OutletGain(static_cast<float>(m_gain));
  // A new state for each run: run and done are used up by one preview, and a worker that was
  // detached may still hold the previous state.
  m_preview = std::make_shared<PreviewState>();
  m_preview->frame.assign(m_image8.size(), 0);
  m_preview->grab.assign(m_image8.size(), 0);
  m_worker = std::thread(PreviewLoop, m_preview, cam);
  m_frameTimer.start();
}

// Ends the worker; without one it returns at once, so callers need not ask first. The wait is
// bounded, because the interface thread must not hang on a camera that does not answer.
void CControlCapturePage::StopPreview() {
  if (!m_worker.joinable()) return;
  m_frameTimer.stop();
  m_preview->run.store(false);
  // One outlet frame takes at most its exposure and the still time-out.
  const auto limit = std::chrono::milliseconds(static_cast<long long>(m_exposure) + 3000 + 500);
  bool ended = false;
  {
    // For an exposure of 200 ms the limit is 200 + 3000 + 500 = 3700 ms. The predicate is tested
    // before waiting, so a worker that has already finished costs no wait.
    std::unique_lock<std::mutex> hold(m_preview->doneLock);
    ended = m_preview->doneSignal.wait_for(hold, limit, [this] { return m_preview->done; });
  }
  if (ended)
    m_worker.join();
  else
    m_worker.detach();  // it holds the shared state and ends after its frame
  m_preview.reset();
  if (m_liveUpdate) {
    m_liveUpdate->show();
    m_liveUpdate->update();
  }
}

bool CControlCapturePage::TakePreviewFrame() {
  if (!m_preview) return false;
  {
    std::lock_guard<std::mutex> hold(m_preview->lock);
    if (!m_preview->fresh) return false;
    // Copied, not swapped: the picture and density windows were given the address of m_image8's
    // storage, and a swap would exchange it. The lock ends before drawing, so the worker can
    // deliver its next frame meanwhile.
    std::copy(m_preview->frame.begin(), m_preview->frame.end(), m_image8.begin());
    m_preview->fresh = false;
  }
  m_picture->RenderPicture();
  m_density->ComputeHistogram();
  m_picture->OnPaint();
  m_density->Redraw();
  return true;
}

void CControlCapturePage::OnCapture() {
  pellcam::CPellixVision* cam = m_wizard.Camera();
  if (IsComposite() || !cam) return;
  // Read before StopPreview, which ends the very state it asks about; OutletCapture is told
  // whether a preview was running.
  const bool wasRunning = PreviewRunning();
  StopPreview();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const int ok = cam->OutletCapture(reinterpret_cast<std::uint8_t*>(m_capture16.data()), static_cast<float>(m_exposure),
                                    static_cast<float>(m_gain), wasRunning ? 1 : 0);
  QApplication::restoreOverrideCursor();
  if (!ok) {
    kp::ui::MessageBox(this, QStringLiteral("No picture could be taken from the camera."), QString(),
                       kp::ui::MB_ICONERROR);
    return;
  }
  // The high byte gives the 8-bit picture: 65535 becomes 255, 4660 becomes 18 and values below 256
  // become 0.
  for (std::size_t k = 0; k < m_capture16.size(); ++k) m_image8[k] = static_cast<std::uint8_t>(m_capture16[k] >> 8);
  // Must come before ApplyLevels, which ignores a channel without a still.
  m_set.captured[static_cast<size_t>(m_index)] = 1;
  ApplyLevels();
}

// Redraws the still after a change of level or display setting. It does nothing during a preview,
// when m_image8 holds live frames and not the still, so the handlers can call it without asking.
void CControlCapturePage::ApplyLevels() {
  if (IsComposite() || !m_set.captured[static_cast<size_t>(m_index)] || PreviewRunning()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  MapCapture16(m_set, m_index, m_capture16.data());
  m_picture->RenderPicture();
  m_density->ComputeHistogram();
  m_picture->OnPaint();
  m_density->Redraw();
  UpdateThumbnail();
  QApplication::restoreOverrideCursor();
}

// Takes the levels from what the page is showing: the 8-bit live frame during a preview, the
// 16-bit still otherwise. Only the input component's bounds change. The density window is redrawn
// here as well because ApplyLevels returns early during a preview.
void CControlCapturePage::OnAutoLevels() {
  const auto j = static_cast<size_t>(m_index);
  const int c = m_set.input_channel[j];
  const std::size_t n = static_cast<size_t>(m_width) * m_height;
  const auto [black, white] = PreviewRunning() ? AutoLevels8(m_image8.data(), n, c) : AutoLevels16(m_capture16.data(), n, c);
  m_set.LowerBounds(m_index)[c] = black;
  m_set.UpperBounds(m_index)[c] = white;
  m_density->Redraw();
  ApplyLevels();
}

void CControlCapturePage::OnResetLevels() {
  const int c = m_set.input_channel[static_cast<size_t>(m_index)];
  m_set.LowerBounds(m_index)[c] = 0;
  m_set.UpperBounds(m_index)[c] = 65535;
  m_density->Redraw();
  ApplyLevels();
}

// The component is an index in the order B, G, R of the combo. For a wide-field channel the choice
// changes the stored component and the density window, but the picture is left as it is.
void CControlCapturePage::OnInputChannel(int component) {
  const auto j = static_cast<size_t>(m_index);
  m_set.input_channel[j] = std::clamp(component, 0, 2);
  m_density->SetChannel(m_set.input_channel[j]);
  if (m_set.IsWideField(m_index)) return;
  m_picture->SetInputChannel(m_set.input_channel[j]);
  ApplyLevels();
}

// The setting goes to the set, from which MapCapture16 works for a still, and to the picture,
// which draws the live preview while ApplyLevels does nothing. OnAdjustWhite and
// OnHideDisplayColour follow the same pattern.
void CControlCapturePage::OnAdjustBlack(bool on) {
  m_set.adjust_black[static_cast<size_t>(m_index)] = on;
  m_picture->SetBlackOffset(on);
  ApplyLevels();
}

void CControlCapturePage::OnAdjustWhite(bool on) {
  m_set.adjust_white[static_cast<size_t>(m_index)] = on;
  m_picture->SetLevelStretch(on);
  ApplyLevels();
}

void CControlCapturePage::OnHideDisplayColour(bool on) {
  m_set.hide_display_color[static_cast<size_t>(m_index)] = on;
  m_picture->SetGreyDisplay(on);
  m_density->SetSingleCurve(on);
  ApplyLevels();
}

void CControlCapturePage::OnDisplayColour(uint32_t colour) {
  m_set.display_colors[static_cast<size_t>(m_index)] = colour;
  m_picture->SetTintColour(FromColorRef(colour));
  ApplyLevels();
}

void CControlCapturePage::OnColourReset() {
  const uint32_t colour = m_set.GetStoredDisplayColor(m_index);
  if (m_colour) m_colour->SetColour(colour);
  OnDisplayColour(colour);
}

void CControlCapturePage::OnHideChannel(bool on) {
  m_set.hide_channel[static_cast<size_t>(m_index)] = on;
  UpdateThumbnail();
}

// Changes the camera at once, under its lock because the preview worker may be using it. A still
// already taken is not mapped again.
void CControlCapturePage::OnTreatAsMonochrome(bool on) {
  m_set.treat_as_monochrome[static_cast<size_t>(m_index)] = on;
  if (auto* cam = m_wizard.Camera()) {
    std::lock_guard<std::mutex> hold(cam->outlet_lock);
    cam->mono_mode = on;
  }
}

void CControlCapturePage::OnComposite() {
  if (!m_set.HasVisibleCapture()) return;
  MakeCompositeShowingProgress(m_set, this);
  m_picture->OnPaint();
  UpdateThumbnail();
  m_saveButton->setEnabled(m_set.composite_ready != 0);
}

// Loads a file as the channel's still, in place of a capture. The wizard is hidden while the
// dialog is open, so each way through must reach the show call near the end; a failed read
// therefore leaves by break, not return.
void CControlCapturePage::OnOpenFile() {
  if (IsComposite()) return;
  sys::Profile& p = sys::AppProfile();
  const int index = p.GetProfileInt("FILE_TYPE", "OPEN", 1);
  m_wizard.hide();
  CFileDialogEx dlg(true, ExtensionOfIndex(index), QString(), OFN_HIDEREADONLY, kFullFilter, nullptr);
  dlg.m_ofn.nFilterIndex = index;
  bool loaded = false;
  if (dlg.DoModal() == kp::ui::IDOK) {
    p.WriteProfileInt("FILE_TYPE", "OPEN", dlg.m_ofn.nFilterIndex);
    const QString path = dlg.GetPathName();
    // Read into scratch buffers: the page keeps its state unless the file fits.
    std::vector<std::uint8_t> image8(m_image8.size());
    std::vector<std::uint16_t> capture16(m_capture16.size());
    switch (ReadPageFile(path.toStdString(), m_width, m_height, image8.data(), capture16.data())) {
      case PageFileResult::Loaded:
        // Stopped before the file's pixels go in: a later timer tick would replace them with a
        // live frame, and ApplyLevels would do nothing.
        StopPreview();
        std::copy(image8.begin(), image8.end(), m_image8.begin());
        std::copy(capture16.begin(), capture16.end(), m_capture16.begin());
        m_set.captured[static_cast<size_t>(m_index)] = 1;
        loaded = true;
        break;
      case PageFileResult::Unreadable:
        kp::ui::MessageBox(nullptr, QStringLiteral("The file %1 could not be read.").arg(path), QString(),
                           kp::ui::MB_ICONERROR);
        break;
      case PageFileResult::WrongSize:
        break;
    }
  }
  m_wizard.show();
  m_wizard.update();
  if (loaded) ApplyLevels();
  m_density->Redraw();
}

void CControlCapturePage::OnSaveImages() {
  if (!IsComposite()) return;
  sys::Profile& p = sys::AppProfile();
  // Must be read before the wizard is hidden: isVisible is false for a child of a hidden window,
  // and the 16-bit choice would be lost.
  const bool sixteen = m_sixteen->isVisible() && m_sixteen->isChecked();
  m_wizard.hide();
  const int index = p.GetProfileInt("FILE_TYPE", "SAVE", 1);
  CFileDialogEx dlg(false, sixteen ? QStringLiteral("tif") : ExtensionOfIndex(index), QString(),
                    OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, sixteen ? kTiffFilter : kFullFilter, nullptr);
  // The filter index is used and stored only for the full list. In the 16-bit dialog TIFF is index
  // 1, which stored in the profile would mean kpf the next time.
  if (!sixteen) dlg.m_ofn.nFilterIndex = index;
  if (dlg.DoModal() == kp::ui::IDOK) {
    if (!sixteen) p.WriteProfileInt("FILE_TYPE", "SAVE", dlg.m_ofn.nFilterIndex);
    const QFileInfo info(dlg.GetPathName());
    SaveRequest request;
    request.extension = dlg.GetFileExt().toLower().toStdString();
    request.title = dlg.GetFileTitle().toStdString();
    request.folder = info.absolutePath().toStdString() + "/";
    // A kpf file is not requested as 16-bit, even if that extension was typed into the 16-bit
    // dialog.
    request.sixteenBit = sixteen && request.extension != "kpf";
    request.compositeOnly = m_compositeOnly->isChecked();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto failed = SaveResultImages(m_set, request, m_wizard.writer);
    QApplication::restoreOverrideCursor();
    if (!failed.empty()) {
      QStringList names;
      for (const auto& f : failed) names << QString::fromStdString(f);
      kp::ui::MessageBox(nullptr, QStringLiteral("These files could not be written:\n%1").arg(names.join('\n')),
                         QString(), kp::ui::MB_ICONERROR);
    }
  }
  m_wizard.show();
  m_wizard.update();
}

}  // namespace kp
