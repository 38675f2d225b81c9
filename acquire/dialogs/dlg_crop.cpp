/*
 * Edits a crop rectangle as four edges plus width and height, and reports each settled region to
 * the owner through a callback. A finished edit runs in a fixed order: ReadFields takes the texts
 * into the members, the handler recomputes the dependent edges, and ApplyRegion validates, shows
 * the result and calls the callback. The mask and retain options are loaded from the profile in
 * exec and written back only in accept. Cancelling therefore leaves the profile alone, but this
 * class does not take back regions already applied.
 */
#include "acquire/dialogs/dlg_crop.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "pellcam/pellcam.h"
#include "platform/system/profile.h"
#include "platform/ui/dialog.h"
#include "resources/analysis/dialog_buttons.h"
#include "resources/analysis/ids.h"
#include "resources/analysis/toolbars.h"
#include "workspace/controls/localisation.h"

namespace kp {

namespace res = kp::analysis::res;

namespace {

constexpr int kMinSide = 32;

// A colour reference as the profile keeps it: 0x00BBGGRR.
int ColourRef(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }
// Inverse of ColourRef: 33023 (0x0080FF) gives red 255, green 128, blue 0.
QColor FromColourRef(int ref) { return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF); }

}  // namespace

CDlgCrop::CDlgCrop(QRect region, QSize image, std::function<void(const QRect&)> apply,
                   pellcam::CPellixVision* camera, QWidget* parent)
    : QDialog(parent), m_image(image), m_apply(std::move(apply)), m_camera(camera) {
  kp::ui::SetResourceId(this, kIddCrop);
  setWindowTitle(QStringLiteral("Crop"));
  m_left = region.left();
  m_top = region.top();
  // QRect::right() is left + width - 1, so the exclusive edge is computed from the width. A region
  // at 100 that is 50 wide has its right edge at 150, not 149.
  m_right = region.left() + region.width();
  m_bottom = region.top() + region.height();

  auto* grid = new QGridLayout;
  // The order fixes the indices of m_edits: 0 to 3 are the edges, 4 the width, 5 the height. The
  // connections below, ReadFields, ShowFields and OnCentre rely on it.
  const struct {
    int id;
    const char* label;
  } fields[6] = {{kLeft, "Left"}, {kTop, "Top"}, {kRight, "Right"}, {kBottom, "Bottom"}, {kWidth, "Width"},
                 {kHeight, "Height"}};
  for (int i = 0; i < 6; ++i) {
    auto* label = new QLabel(QString::fromLatin1(fields[i].label), this);
    m_edits[i] = new QLineEdit(this);
    // With a validator set, QLineEdit holds back editingFinished until the text is acceptable, so
    // an empty or half-typed field does not start an update by itself.
    m_edits[i]->setValidator(new QIntValidator(0, 1 << 20, m_edits[i]));
    kp::ui::SetControlId(m_edits[i], fields[i].id);
    grid->addWidget(label, i % 4 + (i >= 4 ? 0 : 0), i >= 4 ? 2 : 0);
    grid->addWidget(m_edits[i], i % 4, i >= 4 ? 3 : 1);
  }
  for (int i = 0; i < 4; ++i) connect(m_edits[i], &QLineEdit::editingFinished, this, [this] { OnEdgeEdited(); });
  connect(m_edits[4], &QLineEdit::editingFinished, this, [this] { OnWidthEdited(); });
  connect(m_edits[5], &QLineEdit::editingFinished, this, [this] { OnHeightEdited(); });

  m_centre = new QCheckBox(QStringLiteral("Center ROI in sensor"), this);
  m_mask = new QCheckBox(QStringLiteral("Mask ROI"), this);
  m_colour = new QPushButton(QStringLiteral("Mask Color"), this);
  m_retain = new QCheckBox(QStringLiteral("Retain the current crop region until Reset"), this);
  m_multiTap = new QCheckBox(QStringLiteral("Enable multi-tap mode of camera"), this);
  kp::ui::SetControlId(m_centre, kCentre);
  kp::ui::SetControlId(m_mask, kMask);
  kp::ui::SetControlId(m_colour, kMaskColour);
  kp::ui::SetControlId(m_retain, kRetain);
  kp::ui::SetControlId(m_multiTap, kMultiTap);
  connect(m_centre, &QCheckBox::toggled, this, [this] { OnCentre(); });
  connect(m_multiTap, &QCheckBox::toggled, this, [this](bool on) {
    if (m_camera) m_camera->EnableMultiTap(on ? 1 : 0);
  });
  connect(m_colour, &QPushButton::clicked, this, [this] {
    const QColor chosen = QColorDialog::getColor(m_maskColour, this);
    // Cancelling the colour dialog returns an invalid colour, and the present one stays.
    if (chosen.isValid()) SetMaskColour(chosen);
  });

  QHBoxLayout* buttons = res::MakeOkCancelRow(this, res::EnterKey::kEnterIgnored);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(m_centre);
  auto* mask = new QHBoxLayout;
  mask->addWidget(m_mask);
  mask->addWidget(m_colour);
  layout->addLayout(mask);
  layout->addWidget(m_retain);
  layout->addWidget(m_multiTap);
  layout->addLayout(buttons);
}

void CDlgCrop::SetMaskColour(const QColor& colour) {
  m_maskColour = colour;
  QPixmap swatch(16, 16);
  swatch.fill(colour);
  m_colour->setIcon(QIcon(swatch));
}

// Each axis is checked on its own, and a bad one is widened to the full side while the other is
// kept. In a 1920 x 1080 image, left 100 and right 120 are only 20 apart and become 0 and 1920;
// top and bottom stay as given if they pass.
QRect CDlgCrop::Validate(int left, int top, int right, int bottom, QSize image) {
  if (left < 0 || left >= image.width() || right <= 0 || right > image.width() || right - left < kMinSide) {
    left = 0;
    right = image.width();
  }
  if (top < 0 || top >= image.height() || bottom <= 0 || bottom > image.height() || bottom - top < kMinSide) {
    top = 0;
    bottom = image.height();
  }
  return QRect(left, top, right - left, bottom - top);
}

int CDlgCrop::exec() {
  LangTranslateDialog(this, kIddCrop);
  // The constructor sets only the edges; the size has to be derived before ShowFields puts all six
  // values into the edits.
  m_width = m_right - m_left;
  m_height = m_bottom - m_top;
  kp::sys::Profile& profile = kp::sys::AppProfile();
  m_mask->setChecked(profile.GetProfileInt("MASK", "ROI", 0) != 0);
  SetMaskColour(FromColourRef(profile.GetProfileInt("MASK", "COLOR", 0)));
  m_retain->setChecked(profile.GetProfileInt("ROI", "RETAIN", 0) != 0);
  const bool taps = m_camera && m_camera->tap_switch;
  m_multiTap->setVisible(taps);
  if (taps) {
    // Setting the box to the camera's present state must not fire toggled, which would send
    // EnableMultiTap to the camera merely for opening the dialog.
    const QSignalBlocker quiet(m_multiTap);
    m_multiTap->setChecked(m_camera->multi_tap != 0);
  }
  ShowFields();
  return QDialog::exec();
}

void CDlgCrop::ReadFields() {
  int* values[6] = {&m_left, &m_top, &m_right, &m_bottom, &m_width, &m_height};
  for (int i = 0; i < 6; ++i) {
    bool ok = false;
    const int v = m_edits[i]->text().toInt(&ok);
    // Text that is no number leaves the member at its last value.
    if (ok) *values[i] = v;
  }
}

void CDlgCrop::ShowFields() {
  const int values[6] = {m_left, m_top, m_right, m_bottom, m_width, m_height};
  for (int i = 0; i < 6; ++i) {
    const QSignalBlocker quiet(m_edits[i]);
    m_edits[i]->setText(QString::number(values[i]));
  }
}

void CDlgCrop::ApplyRegion() {
  const QRect r = Validate(m_left, m_top, m_right, m_bottom, m_image);
  // The checked edges replace the typed ones, so the fields, Region() and the callback agree on
  // the same rectangle.
  m_left = r.left();
  m_top = r.top();
  m_right = r.left() + r.width();
  m_bottom = r.top() + r.height();
  m_width = r.width();
  m_height = r.height();
  ShowFields();
  if (m_apply) m_apply(r);
}

void CDlgCrop::OnEdgeEdited() {
  ReadFields();
  ApplyRegion();
}

// The typed width wins over the right edge, which is recomputed from left. With left 1500 and
// width 600 in a 1920 wide image, right becomes 2100, and Validate then resets the axis to 0 and
// 1920.
void CDlgCrop::OnWidthEdited() {
  ReadFields();
  if (m_centre->isChecked()) m_left = (m_image.width() - m_width) / 2;
  m_right = m_left + m_width;
  ApplyRegion();
}

void CDlgCrop::OnHeightEdited() {
  ReadFields();
  if (m_centre->isChecked()) m_top = (m_image.height() - m_height) / 2;
  m_bottom = m_top + m_height;
  ApplyRegion();
}

void CDlgCrop::OnCentre() {
  ReadFields();
  const bool on = m_centre->isChecked();
  // While centring is on the edges follow from the size, so only width and height stay editable.
  for (int i = 0; i < 4; ++i) m_edits[i]->setEnabled(!on);
  if (!on) return;
  // A 640 x 480 region in a 1920 x 1080 image gets left 640 and top 300, hence right 1280 and
  // bottom 780.
  m_left = (m_image.width() - m_width) / 2;
  m_top = (m_image.height() - m_height) / 2;
  m_right = m_left + m_width;
  m_bottom = m_top + m_height;
  ApplyRegion();
}

void CDlgCrop::accept() {
  ReadFields();
  kp::sys::Profile& profile = kp::sys::AppProfile();
  profile.WriteProfileInt("MASK", "ROI", m_mask->isChecked() ? 1 : 0);
  profile.WriteProfileInt("MASK", "COLOR", ColourRef(m_maskColour));
  profile.WriteProfileInt("ROI", "RETAIN", m_retain->isChecked() ? 1 : 0);
  QDialog::accept();
}

}  // namespace kp
