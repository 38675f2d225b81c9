/*
 * Lets the user build an RGB picture by choosing a source or a constant for each colour channel
 * and then bending the tones. Edits change m_preview->composed in place; Refresh then derives the
 * display picture and the histogram from it and tells the owner through m_changed. The curve is
 * kept twice: as two points in curve pixels, which CCurveArea draws and drags, and as m_curve in
 * fractions, which is applied, saved and loaded. The two are brought together when a drag ends, on
 * reset and on load.
 */
#include "image/dialogs/dlg_combine.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "pellcam/histogram.h"

namespace kp {

namespace {

// Side in pixels of the curve area, so curve points run from 0 to 127; the histogram must have the
// same number of bins to be drawn.
constexpr int kSide = 128;
constexpr int kMinGap = 16;

// With autoDefault left on, Return in the constant's edit field would press one of the dialog's
// buttons.
QPushButton* Button(QWidget* parent, const char* text, int id) {
  auto* b = new QPushButton(QString::fromLatin1(text), parent);
  kp::ui::SetControlId(b, id);
  b->setAutoDefault(false);
  return b;
}

QRadioButton* Radio(QWidget* parent, const char* text, int id) {
  auto* r = new QRadioButton(QString::fromLatin1(text), parent);
  kp::ui::SetControlId(r, id);
  return r;
}

}  // namespace

CDlgCombine::CDlgCombine(CCombinePreview* preview, CFieldList* fields, std::function<void()> changed, QWidget* parent)
    : CDialog(kResourceId, parent),
      m_preview(preview),
      m_fields(fields),
      m_changed(std::move(changed)),
      m_histogram(std::make_unique<pellcam::CHistogram>(2)) {
  setWindowTitle(QStringLiteral("Color Composition"));
  // Yields an empty path when the user cancels. Saving as curve gives curve.CCL, while curve.ccl
  // is kept as it is.
  m_askPath = [this](bool save) {
    const QString filter = QStringLiteral("Lookup Table (*.CCL)");
    QString path = save ? QFileDialog::getSaveFileName(this, QString(), QString(), filter)
                        : QFileDialog::getOpenFileName(this, QString(), QString(), filter);
    if (save && !path.isEmpty() && !path.endsWith(QStringLiteral(".CCL"), Qt::CaseInsensitive)) path += ".CCL";
    return path;
  };

  m_source = new QComboBox(this);
  kp::ui::SetControlId(m_source, kSource);
  m_slider = new QSlider(Qt::Horizontal, this);
  kp::ui::SetControlId(m_slider, kSlider);
  m_slider->setRange(0, 255);
  m_slider->setSingleStep(1);
  m_slider->setPageStep(8);
  m_constant = new QLineEdit(QStringLiteral("0"), this);
  kp::ui::SetControlId(m_constant, kConstant);
  m_constant->setValidator(new QIntValidator(0, 255, m_constant));
  m_constant->setMaximumWidth(48);

  auto* channelBox = new QGroupBox(this);
  auto* channelLayout = new QHBoxLayout(channelBox);
  m_channels = new QButtonGroup(this);
  const char* channelNames[] = {"Red", "Green", "Blue"};
  for (int c = 0; c < 3; ++c) {
    QRadioButton* r = Radio(channelBox, channelNames[c], kRed + c);
    m_channels->addButton(r, c);
    channelLayout->addWidget(r);
  }
  m_channels->button(0)->setChecked(true);
  auto* modeBox = new QGroupBox(this);
  auto* modeLayout = new QVBoxLayout(modeBox);
  m_modes = new QButtonGroup(this);
  const char* modeNames[] = {"Composite", "Channel Monochrome", "Channel Color"};
  for (int m = 0; m < 3; ++m) {
    QRadioButton* r = Radio(modeBox, modeNames[m], kComposite + m);
    m_modes->addButton(r, m);
    modeLayout->addWidget(r);
  }
  m_modes->button(0)->setChecked(true);

  m_area = new CCurveArea(*this);
  kp::ui::SetControlId(m_area, kCurveArea);

  auto* reload = Button(this, "Re-load from Field Group", kReload);
  auto* setConstant = Button(this, "Set as Constant", kSetConstant);
  auto* log = Button(this, "Log", kLog);
  auto* exp = Button(this, "Exp", kExp);
  auto* span = Button(this, "Span", kSpan);
  auto* invert = Button(this, "Invert", kInvert);
  auto* resetLut = Button(this, "Reset LUT", kResetLut);
  auto* applyLut = Button(this, "Apply LUT", kApplyLut);
  auto* saveLut = Button(this, "Save LUT", kSaveLut);
  auto* loadLut = Button(this, "Load LUT", kLoadLut);
  auto* ok = Button(this, "OK", 1);
  auto* cancel = Button(this, "Cancel", 2);

  auto* grid = new QGridLayout(this);
  grid->addWidget(channelBox, 0, 0, 1, 3);
  grid->addWidget(m_source, 1, 0, 1, 2);
  grid->addWidget(reload, 1, 2);
  grid->addWidget(m_slider, 2, 0);
  grid->addWidget(m_constant, 2, 1);
  grid->addWidget(setConstant, 2, 2);
  auto* tones = new QHBoxLayout;
  for (QPushButton* b : {log, exp, span, invert}) tones->addWidget(b);
  grid->addLayout(tones, 3, 0, 1, 3);
  grid->addWidget(m_area, 4, 0, 4, 2);
  grid->addWidget(resetLut, 4, 2);
  grid->addWidget(applyLut, 5, 2);
  grid->addWidget(saveLut, 6, 2);
  grid->addWidget(loadLut, 7, 2);
  grid->addWidget(modeBox, 8, 0, 1, 2);
  auto* buttons = new QVBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  grid->addLayout(buttons, 8, 2);

  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(reload, &QPushButton::clicked, this, [this] { Reload(); });
  connect(setConstant, &QPushButton::clicked, this, [this] { SetAsConstant(); });
  connect(log, &QPushButton::clicked, this, [this] { ApplyLog(); });
  connect(exp, &QPushButton::clicked, this, [this] { ApplyExp(); });
  connect(span, &QPushButton::clicked, this, [this] { ApplySpan(); });
  connect(invert, &QPushButton::clicked, this, [this] { ApplyInvert(); });
  connect(resetLut, &QPushButton::clicked, this, [this] { ResetCurve(); });
  connect(applyLut, &QPushButton::clicked, this, [this] { ApplyCurve(); });
  connect(saveLut, &QPushButton::clicked, this, [this] {
    const QString path = m_askPath(true);
    if (!path.isEmpty()) SaveCurve(path);
  });
  connect(loadLut, &QPushButton::clicked, this, [this] {
    const QString path = m_askPath(false);
    if (!path.isEmpty()) LoadCurve(path);
  });
  // setText does not emit textEdited, so the two handlers cannot call each other in a loop. The
  // comparison spares text that already has this value, such as 007 for 7.
  connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
    if (m_constant->text().toInt() != v) m_constant->setText(QString::number(v));
  });
  // Without the blocker, a value changed by the clamp would be written back over the text being
  // typed. Text that is no number counts as 0.
  connect(m_constant, &QLineEdit::textEdited, this, [this](const QString& t) {
    const QSignalBlocker block(m_slider);
    m_slider->setValue(std::clamp(t.toInt(), 0, 255));
  });
  // idClicked comes from user clicks and not from setChecked, so SelectChannel and SetDisplayMode
  // may check buttons without being entered again.
  connect(m_channels, &QButtonGroup::idClicked, this, [this](int c) { SelectChannel(c); });
  connect(m_modes, &QButtonGroup::idClicked, this, [this](int m) { SetDisplayMode(m); });

  // With nothing to work on, every widget but Cancel is disabled and the source list stays empty.
  if (!m_preview || !m_fields) {
    for (QWidget* w : findChildren<QWidget*>()) {
      if (w != cancel) w->setEnabled(false);
    }
    return;
  }
  // The first name has no source behind it, so list entry i stands for m_sources[i - 1]. Both
  // lists must grow together.
  m_names << QStringLiteral("<None>");
  const CFieldGroup& store = m_fields->Store();
  static const char* const kPlaneNames[] = {"Red", "Green", "Blue"};
  for (int n = 0; n < store.GetCount(); ++n) {
    int w = 0, h = 0, c = 0;
    // Fields of another size are left out, but labels keep the position in the group. With a grey
    // first field, a second of another size and a colour third, index 1 is Field 1 and 2 to 4 are
    // the planes of Field 3.
    if (!store.GetFieldSize(n, w, h, c) || w != m_preview->width || h != m_preview->height) continue;
    if (c == 1) {
      m_names << QStringLiteral("Field %1").arg(n + 1);
      m_sources.push_back({n, 0});
    } else {
      for (int k = 0; k < 3; ++k) {
        m_names << QStringLiteral("Field %1 - %2").arg(n + 1).arg(QString::fromLatin1(kPlaneNames[k]));
        m_sources.push_back({n, k});
      }
    }
  }
  m_source->addItems(m_names);
  m_source->setCurrentIndex(0);
  // activated reports user choices only, so setCurrentIndex elsewhere does not refill the channel.
  connect(m_source, &QComboBox::activated, this, [this](int index) { ChooseSource(index); });
  Refresh();
}

CDlgCombine::~CDlgCombine() = default;

QStringList CDlgCombine::SourceNames() const { return m_names; }

// Refills the current channel from the source, which discards tone changes made to it before.
// Index 0 uses the channel's stored constant; index may equal the size of m_sources because the
// list has one entry more.
void CDlgCombine::ChooseSource(int index) {
  if (!m_preview || !m_fields || index < 0 || index > static_cast<int>(m_sources.size())) return;
  if (index > 0) {
    const Source& s = m_sources[static_cast<std::size_t>(index - 1)];
    m_fields->SelectItem(s.field);
    FillChannel(m_preview->composed, m_channel, m_fields->Store().GetPlane(s.field, s.plane), 0);
  } else {
    const int value = m_channelConstant[static_cast<std::size_t>(m_channel)];
    FillChannel(m_preview->composed, m_channel, nullptr, static_cast<std::uint8_t>(value));
    m_constant->setText(QString::number(value));
    m_slider->setValue(value);
  }
  m_channelSource[static_cast<std::size_t>(m_channel)] = index;
  if (m_source->currentIndex() != index) m_source->setCurrentIndex(index);
  Refresh();
}

void CDlgCombine::Reload() { ChooseSource(m_channelSource[static_cast<std::size_t>(m_channel)]); }

void CDlgCombine::SelectChannel(int channel) {
  m_channel = std::clamp(channel, 0, 2);
  if (m_channels->checkedId() != m_channel) m_channels->button(m_channel)->setChecked(true);
  ShowChannel();
  Refresh();
}

// Brings the controls in line with the channel's remembered source or constant; composed is not
// touched, so tone changes survive a channel switch.
void CDlgCombine::ShowChannel() {
  const int source = m_channelSource[static_cast<std::size_t>(m_channel)];
  m_source->setCurrentIndex(source);
  if (source == 0) {
    const int value = m_channelConstant[static_cast<std::size_t>(m_channel)];
    m_constant->setText(QString::number(value));
    m_slider->setValue(value);
  } else if (m_fields) {
    m_fields->SelectItem(m_sources[static_cast<std::size_t>(source - 1)].field);
  }
}

void CDlgCombine::SetDisplayMode(int mode) {
  m_mode = std::clamp(mode, 0, 2);
  if (m_modes->checkedId() != m_mode) m_modes->button(m_mode)->setChecked(true);
  Refresh();
}

// Sets the two controls only; the channel changes when SetAsConstant reads the text back.
void CDlgCombine::SetConstant(int value) {
  m_constant->setText(QString::number(std::clamp(value, 0, 255)));
  m_slider->setValue(std::clamp(value, 0, 255));
}

void CDlgCombine::SetAsConstant() {
  if (!m_preview) return;
  const int value = std::clamp(m_constant->text().toInt(), 0, 255);
  FillChannel(m_preview->composed, m_channel, nullptr, static_cast<std::uint8_t>(value));
  m_channelConstant[static_cast<std::size_t>(m_channel)] = value;
  // Source 0 goes with the stored constant, so a later Reload fills in this value rather than the
  // old field.
  m_channelSource[static_cast<std::size_t>(m_channel)] = 0;
  m_source->setCurrentIndex(0);
  Refresh();
}

void CDlgCombine::ApplyLog() {
  if (!m_preview) return;
  // Works on the already changed values, so pressing Log twice applies the table twice; the same
  // holds for Exp and Apply LUT.
  ApplyToChannel(m_preview->composed, m_channel, LogTable());
  Refresh();
}

void CDlgCombine::ApplyExp() {
  if (!m_preview) return;
  ApplyToChannel(m_preview->composed, m_channel, ExpTable());
  Refresh();
}

void CDlgCombine::ApplySpan() {
  if (!m_preview) return;
  SpanChannel(m_preview->composed, m_channel);
  Refresh();
}

void CDlgCombine::ApplyInvert() {
  if (!m_preview) return;
  InvertChannel(m_preview->composed, m_channel);
  Refresh();
}

// Resets the curve, not the pixels, so a repaint of the area is enough; tones already applied stay
// until Reload.
void CDlgCombine::ResetCurve() {
  m_p1 = {0, 0};
  m_p2 = {kSide - 1, kSide - 1};
  m_curve = ToneCurve{};
  m_area->update();
}

void CDlgCombine::ApplyCurve() {
  if (!m_preview) return;
  ApplyToChannel(m_preview->composed, m_channel, CurveTable(m_curve));
  Refresh();
}

bool CDlgCombine::SaveCurve(const QString& path) { return WriteCurveFile(path.toStdString(), m_curve); }

void CDlgCombine::LoadCurve(const QString& path) {
  ReadCurveFile(path.toStdString(), m_curve);  // the diagonal when unusable
  // Fractions are cut to whole pixels: 0.5 * 127 = 63.5 gives 63. m_curve keeps the exact 0.5
  // until a drag ends.
  m_p1 = {static_cast<int>(m_curve.x1 * 127), static_cast<int>(m_curve.y1 * 127)};
  m_p2 = {static_cast<int>(m_curve.x2 * 127), static_cast<int>(m_curve.y2 * 127)};
  Refresh();
}

void CDlgCombine::CurveFromPoints() {
  m_curve = {m_p1.x() / 127.0f, m_p1.y() / 127.0f, m_p2.x() / 127.0f, m_p2.y() / 127.0f};
}

// which is a bit mask: 1 moves the first point, 2 the second, 3 both. A step in x that would leave
// the area or break the gap is refused whole, while y is clamped. With the points at x 40 and 60,
// a step of 4 moves the first to 44, and 5 leaves it at 40.
void CDlgCombine::DragTo(int which, QPoint delta) {
  // delta: x to the right, y upwards, in curve pixels.
  if (which & 1) {
    const int x = m_p1.x() + delta.x();
    if (x >= 0 && x <= m_p2.x() - kMinGap) m_p1.setX(x);
    m_p1.setY(std::clamp(m_p1.y() + delta.y(), 0, kSide - 1));
  }
  if (which & 2) {
    const int x = m_p2.x() + delta.x();
    if (x < kSide && x >= m_p1.x() + kMinGap) m_p2.setX(x);
    m_p2.setY(std::clamp(m_p2.y() + delta.y(), 0, kSide - 1));
  }
  m_area->update();
}

// Run this after each change of composed, mode or channel. m_changed comes last, when display and
// histogram are up to date.
void CDlgCombine::Refresh() {
  if (!m_preview) return;
  RenderComposition(m_preview->composed, m_mode, m_channel, m_preview->display);
  // The histogram object reads a device-independent bitmap whose rows are
  // padded to 4 bytes: give it exactly that, not the unpadded pixels.
  const int w = m_preview->width, h = m_preview->height;
  // Rounds up to the next multiple of 4: 5 pixels are 15 bytes and get a row of 16.
  const int stride = (w * 3 + 3) / 4 * 4;
  std::vector<std::uint8_t> padded(static_cast<std::size_t>(stride) * h);
  for (int r = 0; r < h; ++r) {
    std::memcpy(&padded[static_cast<std::size_t>(r) * stride],
                &m_preview->composed[static_cast<std::size_t>(r) * w * 3], static_cast<std::size_t>(w) * 3);
  }
  pellcam::BITMAPINFOHEADER header;
  header.biWidth = w;
  // A negative height marks the rows as running from the top down.
  header.biHeight = -h;
  // Composite mode asks for selector 3; otherwise red, green and blue become 2, 1 and 0, the
  // blue-first order of bitmap bytes.
  const int selector = m_mode == 0 ? 3 : 2 - m_channel;
  m_histogram->Generate(&header, padded.data(), selector);
  m_area->update();
  if (m_changed) m_changed();
}

// ---- the curve area ----

CCurveArea::CCurveArea(CDlgCombine& dialog) : QWidget(&dialog), m_dialog(dialog) {
  // The extra 8 pixels leave 4 on each side, room for half a handle when a point sits on the edge.
  setMinimumSize(kSide + 8, kSide + 8);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QPoint CCurveArea::Origin() const { return {(width() - kSide) / 2, (height() - kSide) / 2}; }

void CCurveArea::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPoint o = Origin();
  p.fillRect(QRect(o, QSize(kSide, kSide)), Qt::black);
  {
    pellcam::CHistogram& h = *m_dialog.m_histogram;
    // Held while the picture is drawn, since bars points into h.image rather than copying it.
    std::lock_guard<std::mutex> lock(h.lock);
    if (h.type != 0 && h.bins == kSide && h.image.size() >= static_cast<std::size_t>(kSide * kSide * 3)) {
      const QImage bars(h.image.data(), kSide, kSide, kSide * 3, QImage::Format_BGR888);
      p.drawImage(QRect(o, QSize(kSide, kSide)), bars.mirrored(false, true));  // rows bottom first
    }
  }
  // Curve y grows upwards and widget y downwards: y 0 maps to the bottom row, o.y() + 127.
  auto at = [o](QPoint q) { return QPoint(o.x() + q.x(), o.y() + kSide - 1 - q.y()); };
  // Exclusive or keeps the lines visible on both black and white: 0 becomes 182 and 255 becomes
  // 73.
  p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  p.setPen(QPen(QColor(182, 182, 182), 2));
  const QPoint points[] = {at({0, 0}), at(m_dialog.m_p1), at(m_dialog.m_p2), at({kSide - 1, kSide - 1})};
  p.drawPolyline(points, 4);
  p.setPen(QPen(QColor(182, 182, 182), 1, Qt::DotLine));
  for (QPoint q : {m_dialog.m_p1, m_dialog.m_p2}) p.drawRect(QRect(at(q) - QPoint(4, 4), QSize(8, 8)));
}

void CCurveArea::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  m_last = event->position().toPoint();
  const int x = m_last.x() - Origin().x();
  // Left of the first point drags that one, right of the second the other, between them both: with
  // points at x 40 and 90, x 30 gives 1, 100 gives 2 and 60 gives 3.
  m_drag = x < m_dialog.m_p1.x() ? 1 : (x > m_dialog.m_p2.x() ? 2 : 3);
}

void CCurveArea::mouseMoveEvent(QMouseEvent* event) {
  if (!m_drag || !(event->buttons() & Qt::LeftButton)) return;
  const QPoint now = event->position().toPoint();
  const QPoint delta(now.x() - m_last.x(), m_last.y() - now.y());
  m_last = now;
  m_dialog.DragTo(m_drag, delta);
}

void CCurveArea::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_drag) return;
  m_drag = 0;
  // m_curve follows only now; during the drag just the points change, so Apply LUT uses the points
  // as released.
  m_dialog.CurveFromPoints();
}

}  // namespace kp
