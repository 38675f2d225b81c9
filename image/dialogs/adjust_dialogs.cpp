/*
 * Drives an adjustment preview from sliders: a move reaches OnSlider, which stores the new values
 * in the public members, passes them to the preview and then has the picture repainted. SetTarget
 * must come first, as it hands over the preview and builds the side-by-side comparison;
 * SetPreviewRedraw then hides that comparison in favour of the caller's own painting. The preview
 * is held by plain pointer and must outlive the dialog.
 */
#include "image/dialogs/adjust_dialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

#include "image/dialogs/ok_cancel.h"
#include "image/hsv.h"

namespace kp {

using kp::ui::SetControlId;

namespace {

// The size comes from the preview's own fitting rule; only the centring in the area is done here.
QRect Fit(const QSize& image, const QRect& area) {
  const auto fit = CAdjustPreview::FitDisplay(image.width(), image.height(), area.width(), area.height());
  QRect r(0, 0, fit[0], fit[1]);
  r.moveCenter(area.center());
  return r;
}

}  // namespace

CAdjustComparison::CAdjustComparison(const CAdjustPreview* preview, QImage original, QWidget* parent)
    : QWidget(parent), m_preview(preview), m_original(std::move(original)) {
  setMinimumSize(320, 160);
}

QRect CAdjustComparison::PreviewRect() const {
  return Fit(m_original.size(), QRect(0, 0, width() / 2, height()).adjusted(2, 2, -2, -2));
}

// The right half takes the odd pixel: a width of 521 splits into 260 and 261. Both halves fit the
// original's size, which keeps the two pictures at nearly the same scale.
QRect CAdjustComparison::OriginalRect() const {
  return Fit(m_original.size(), QRect(width() / 2, 0, width() - width() / 2, height()).adjusted(2, 2, -2, -2));
}

void CAdjustComparison::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  if (!m_preview || !m_preview->IsReady() || m_original.isNull()) return;
  // bits must stay alive until drawing is done, because the QImage below only points into it.
  const std::vector<std::uint8_t> bits = m_preview->Render();
  // Packed rows: the stride is 3 x width, not Qt's default padding.
  const QImage preview(bits.data(), m_preview->Width(), m_preview->Height(), m_preview->Width() * 3,
                       QImage::Format_BGR888);
  p.drawImage(PreviewRect(), preview);
  p.drawImage(OriginalRect(), m_original);
}

// ---- interactive ----

CDlgInteractive::CDlgInteractive(QWidget* parent) : CDialog(kResourceId, parent) {
  setWindowTitle(QStringLiteral("Interactive Adjustment"));
  auto* v = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  // This order, intensity 0, saturation 1, hue 2, is the index order SetTarget and OnSlider rely
  // on.
  const char* names[3] = {"Intensity", "Saturation", "Hue"};
  const int ids[3] = {kIntensity, kSaturation, kHue};
  const int valueIds[3] = {kIntensityValue, kSaturationValue, kHueValue};
  for (int i = 0; i < 3; ++i) {
    grid->addWidget(new QLabel(QString::fromUtf8(names[i]), this), i, 0);
    m_sliders[i] = new QSlider(Qt::Horizontal, this);
    m_sliders[i]->setRange(-255, 255);
    m_sliders[i]->setSingleStep(1);
    SetControlId(m_sliders[i], ids[i]);
    grid->addWidget(m_sliders[i], i, 1);
    m_values[i] = new QLineEdit(QStringLiteral("0"), this);
    m_values[i]->setReadOnly(true);
    m_values[i]->setMaximumWidth(60);
    SetControlId(m_values[i], valueIds[i]);
    grid->addWidget(m_values[i], i, 2);
    connect(m_sliders[i], &QSlider::valueChanged, this, [this] { OnSlider(); });
  }
  v->addLayout(grid);
  AddOkCancel(this, v);
}

// Call it once per dialog, since each call inserts another comparison. That goes above the sliders
// and takes the spare height; the cast to QVBoxLayout holds because the constructor installs one.
bool CDlgInteractive::SetTarget(CAdjustPreview* preview, const QImage& original, int hueIncrement,
                                int saturationIncrement, int intensityIncrement) {
  if (!preview) return false;
  m_preview = preview;
  m_sliders[0]->setPageStep(std::clamp(intensityIncrement, 1, 255));
  m_sliders[1]->setPageStep(std::clamp(saturationIncrement, 1, 255));
  m_sliders[2]->setPageStep(std::clamp(hueIncrement, 1, 255));
  m_view = new CAdjustComparison(preview, original, this);
  static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_view, 1);
  return true;
}

// Affects the comparison only once SetTarget has made it. An empty function brings the comparison
// back.
void CDlgInteractive::SetPreviewRedraw(std::function<void()> redraw) {
  m_redraw = std::move(redraw);
  if (m_view) m_view->setVisible(!m_redraw);
}

void CDlgInteractive::OnSlider() {
  const int i = m_sliders[0]->value(), s = m_sliders[1]->value(), h = m_sliders[2]->value();
  // Unchanged values skip the preview work; the texts are written either way.
  if (i != m_intensity || s != m_saturation || h != m_hue) {
    m_intensity = i;
    m_saturation = s;
    m_hue = h;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The preview takes hue first, the reverse of the slider order.
    if (m_preview) m_preview->SetHsiOffsets(h, s, i);
    QApplication::restoreOverrideCursor();
    if (m_view) m_view->update();
    if (m_redraw) m_redraw();
  }
  m_values[0]->setText(QString::number(i));
  m_values[1]->setText(QString::number(s));
  m_values[2]->setText(QString::number(h));
}

// ---- image gamma ----

CDlgGammaImage::CDlgGammaImage(QWidget* parent) : CDialog(kResourceId, parent) {
  setWindowTitle(QStringLiteral("Image Gamma"));
  auto* v = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  m_slider = new QSlider(Qt::Horizontal, this);
  // The range comes first, as 100 lies outside a slider's default range of 0 to 99 and would be
  // cut to 99. The signal is connected last, so this setup does not run OnSlider.
  m_slider->setRange(1, 500);
  m_slider->setPageStep(10);
  m_slider->setSingleStep(1);
  m_slider->setValue(100);
  SetControlId(m_slider, kSlider);
  m_value = new QLineEdit(QStringLiteral("1"), this);
  m_value->setReadOnly(true);
  m_value->setMaximumWidth(60);
  SetControlId(m_value, kValue);
  row->addWidget(m_slider, 1);
  row->addWidget(m_value);
  v->addLayout(row);
  AddOkCancel(this, v);
  connect(m_slider, &QSlider::valueChanged, this, [this](int p) { OnSlider(p); });
}

bool CDlgGammaImage::SetTarget(CAdjustPreview* preview, const QImage& original) {
  if (!preview) return false;
  m_preview = preview;
  m_view = new CAdjustComparison(preview, original, this);
  static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_view, 1);
  return true;
}

void CDlgGammaImage::SetPreviewRedraw(std::function<void()> redraw) {
  m_redraw = std::move(redraw);
  if (m_view) m_view->setVisible(!m_redraw);
}

void CDlgGammaImage::OnSlider(int position) {
  if (position == m_gamma) return;
  m_gamma = position;
  std::uint8_t table[256];
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The table starts from identity at every position, so it depends on that position alone and not
  // on earlier moves.
  MakeIdentityLut(table);
  MakeGammaLut(table, position);
  if (m_preview) m_preview->ApplyIntensityTable(table);
  QApplication::restoreOverrideCursor();
  // Position 250 shows as 2.5 and 100 as 1, matching the text set at construction.
  m_value->setText(QString::number(position / 100.0));
  if (m_view) m_view->update();
  if (m_redraw) m_redraw();
}

}  // namespace kp
