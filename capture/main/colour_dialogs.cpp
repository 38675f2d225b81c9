#include "capture/main/colour_dialogs.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "capture/main/exposure_fields.h"
#include "capture/model/current_settings.h"
#include "capture/model/white_balance.h"
#include "platform/ui/message_box.h"

namespace kp::capture {

using kp::ui::MessageBox;

namespace {

QString Format(const char* format, double v) {
  char text[32];
  std::snprintf(text, sizeof text, format, v);
  return QString::fromLatin1(text);
}

QSlider* AddSliderRow(kp::ui::CDialog* d, QGridLayout* grid, int row, const QString& label, int sliderId, int textId,
                      int lo, int hi, const QString& text) {
  grid->addWidget(new QLabel(label, d), row, 0);
  auto* s = new QSlider(Qt::Horizontal, d);
  kp::ui::SetControlId(s, sliderId);
  s->setRange(lo, hi);
  s->setMinimumWidth(220);
  grid->addWidget(s, row, 1);
  auto* t = new QLabel(text, d);
  kp::ui::SetControlId(t, textId);
  t->setMinimumWidth(40);
  grid->addWidget(t, row, 2);
  return s;
}

void AddButtons(kp::ui::CDialog* d, QVBoxLayout* layout, int resetId, int initId, std::function<void()> reset,
                std::function<void()> init) {
  auto* row = new QHBoxLayout;
  auto* close = new QPushButton(QStringLiteral("&Close"), d);
  auto* r = new QPushButton(QStringLiteral("&Reset"), d);
  auto* i = new QPushButton(QStringLiteral("&Initialize"), d);
  kp::ui::SetControlId(r, resetId);
  kp::ui::SetControlId(i, initId);
  for (QPushButton* b : {close, r, i}) {
    b->setAutoDefault(false);
    row->addWidget(b);
  }
  QObject::connect(close, &QPushButton::clicked, d, &QDialog::accept);
  QObject::connect(r, &QPushButton::clicked, d, std::move(reset));
  QObject::connect(i, &QPushButton::clicked, d, std::move(init));
  layout->addLayout(row);
}

void SetSlider(QWidget* w, int position) {
  if (auto* s = qobject_cast<QSlider*>(w)) {
    const QSignalBlocker block(s);
    s->setValue(position);
  }
}

void SetText(QWidget* w, const QString& text) {
  if (auto* l = qobject_cast<QLabel*>(w)) l->setText(text);
}

}  // namespace

// ---- manual gains ----

CGain::CGain(QWidget* parent) : kp::ui::CDialog(kIdd, parent) {
  setWindowTitle(QStringLiteral("WB Manual Gain Adjustment"));
  CurrentSettingsRecord& s = CurrentSettings();
  m_ch[0] = Channel{IDC_RED, IDC_RED_TEXT, KORCAM_PROP_GAIN_RED, 0, 0, &s.red};
  m_ch[1] = Channel{IDC_GREEN, IDC_GREEN_TEXT, KORCAM_PROP_GAIN_GREEN1, 0, 0, &s.green1};
  m_ch[2] = Channel{IDC_BLUE, IDC_BLUE_TEXT, KORCAM_PROP_GAIN_BLUE, 0, 0, &s.blue};
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  const QString names[3] = {QStringLiteral("Red"), QStringLiteral("Green"), QStringLiteral("Blue")};
  const QColor colours[3] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
  const char* invalid[3] = {"The red gain readings are invalid", "The green gain readings are invalid",
                            "The blue gain readings are invalid"};
  for (int i = 0; i < 3; ++i) {
    QSlider* slider =
        AddSliderRow(this, grid, i, names[i], m_ch[i].slider, m_ch[i].text, 0, 400, QStringLiteral("1.00"));
    auto* square = new QFrame(this);
    square->setFixedSize(14, 14);
    square->setStyleSheet(QStringLiteral("background:%1").arg(colours[i].name()));
    grid->addWidget(square, i, 3);
    connect(slider, &QSlider::valueChanged, this, [this, id = m_ch[i].slider](int p) { OnSlider(id, p); });
  }
  layout->addLayout(grid);
  AddButtons(
      this, layout, IDC_RESET, IDC_INITIALIZE, [this] { OnReset(); }, [this] { OnInitialize(); });
  // Red, blue, then green, as the camera is read.
  for (int i : {0, 2, 1}) {
    Channel& c = m_ch[i];
    float def = 0, v = 0;
    uint32_t flags = 0;
    const bool range = korcam_property_range(s.camera, c.prop, &c.min, &c.max, &def, &flags) != 0;
    const bool value = range && korcam_get_property(s.camera, c.prop, &v, &flags) != 0;
    if (i == 1 && !(range && value)) {
      // No readable green: its row is disabled and the gain taken as 1.0.
      GetDlgItem(c.slider)->setEnabled(false);
      GetDlgItem(c.text)->setEnabled(false);
      s.green1 = 1.0f;
      continue;
    }
    if (value) *c.value = v;
    if (c.min == c.max) {
      MessageBox(this, QString::fromLatin1(invalid[i]));
      continue;
    }
    c.usable = true;
    if (*c.value < c.min || *c.value > c.max) *c.value = c.min;
    Show(c);
  }
  for (Channel& c : m_ch) c.atOpening = *c.value;
}

void CGain::Show(Channel& c) {
  SetSlider(GetDlgItem(c.slider), LinearValueToSliderPos(*c.value, c.min, c.max, kSliderSteps));
  SetText(GetDlgItem(c.text), Format("%.2f", *c.value));
}

bool CGain::Write(Channel& c) {
  CurrentSettingsRecord& s = CurrentSettings();
  if (c.prop == KORCAM_PROP_GAIN_GREEN1) {
    s.green2 = s.green1;
    if (!korcam_set_property(s.camera, KORCAM_PROP_GAIN_GREEN1, s.green1, 0)) {
      MessageBox(this, QStringLiteral("Failed to set the green 1 gain."));
      return false;
    }
    if (!korcam_set_property(s.camera, KORCAM_PROP_GAIN_GREEN2, s.green2, 0)) {
      MessageBox(this, QStringLiteral("Failed to set the green 2 gain."));
      return false;
    }
    return true;
  }
  if (!korcam_set_property(s.camera, c.prop, *c.value, 0)) {
    MessageBox(this, c.prop == KORCAM_PROP_GAIN_RED ? QStringLiteral("Failed to set the red gain.")
                                                    : QStringLiteral("Failed to set the blue gain."));
    return false;
  }
  return true;
}

void CGain::OnSlider(int id, int position) {
  for (Channel& c : m_ch) {
    if (c.slider != id || !c.usable) continue;
    if (position == LinearValueToSliderPos(*c.value, c.min, c.max, kSliderSteps)) return;
    *c.value = LinearSliderPosToValue(position, c.min, c.max, kSliderSteps);
    SetText(GetDlgItem(c.text), Format("%.2f", *c.value));
    Write(c);
  }
}

void CGain::OnReset() {
  for (Channel& c : m_ch) {
    *c.value = c.atOpening;
    if (c.usable) Show(c);
    Write(c);
  }
}

void CGain::OnInitialize() {
  for (Channel& c : m_ch) {
    *c.value = 1.0f;
    if (c.usable) Show(c);
    Write(c);
  }
}

// ---- white-balance target ----

namespace {
class Palette : public QLabel {
 public:
  Palette(CWBTarget* owner) : QLabel(owner), m_owner(owner) {
    setPixmap(QPixmap::fromImage(CWBTarget::Palette()));
    setFixedSize(201, 75);
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    m_owner->Pick(e->position().toPoint().x(), e->position().toPoint().y());
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (e->buttons() & Qt::LeftButton) m_owner->Pick(e->position().toPoint().x(), e->position().toPoint().y());
  }

 private:
  CWBTarget* m_owner;
};
}  // namespace

QImage CWBTarget::Palette() {
  // Pale tints: hue across, from a light tint (top) to white (bottom).
  QImage img(201, 75, QImage::Format_RGB888);
  for (int y = 0; y < 75; ++y)
    for (int x = 0; x < 201; ++x) {
      const QColor c = QColor::fromHsvF(x / 201.0f, 0.35f * (1.0f - y / 74.0f), 1.0f);
      img.setPixelColor(x, y, c);
    }
  return img;
}

CWBTarget::CWBTarget(QWidget* parent) : kp::ui::CDialog(kIdd, parent) {
  setWindowTitle(QStringLiteral("White Balance Target"));
  const CurrentSettingsRecord& s = CurrentSettings();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Available White Balance Target Colors"), this));
  auto* palette = new kp::capture::Palette(this);
  kp::ui::SetControlId(palette, IDC_PALETTE);
  layout->addWidget(palette);
  layout->addWidget(new QLabel(QStringLiteral("Selected Color"), this));
  m_sample = new QFrame(this);
  m_sample->setFrameStyle(QFrame::Box | QFrame::Plain);
  m_sample->setFixedSize(80, 30);
  kp::ui::SetControlId(m_sample, IDC_SAMPLE);
  layout->addWidget(m_sample);
  auto* edits = new QHBoxLayout;
  const std::pair<int, int> rows[] = {{IDC_R, s.wbTargetRed}, {IDC_G, s.wbTargetGreen}, {IDC_B, s.wbTargetBlue}};
  const char* labels[] = {"R:", "G:", "B:"};
  int k = 0;
  for (const auto& [id, value] : rows) {
    edits->addWidget(new QLabel(QString::fromLatin1(labels[k++]), this));
    auto* e = new QLineEdit(QString::number(value), this);
    e->setAlignment(Qt::AlignCenter);
    e->setFixedWidth(44);
    kp::ui::SetControlId(e, id);
    connect(e, &QLineEdit::editingFinished, this, [this, id = id] { OnEditLeft(id); });
    edits->addWidget(e);
  }
  layout->addLayout(edits);
  auto* white = new QPushButton(QStringLiteral("Pure &White"), this);
  kp::ui::SetControlId(white, IDC_PURE_WHITE);
  white->setAutoDefault(false);
  connect(white, &QPushButton::clicked, this, [this] { OnPureWhite(); });
  layout->addWidget(white);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  for (QAbstractButton* b : buttons->buttons())
    if (auto* p = qobject_cast<QPushButton*>(b)) p->setAutoDefault(false);
  connect(buttons, &QDialogButtonBox::accepted, this, &CWBTarget::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  DrawSample();
}

QLineEdit* CWBTarget::Edit(int id) const { return qobject_cast<QLineEdit*>(GetDlgItem(id)); }

int CWBTarget::Value(int id) const { return std::atoi(Edit(id)->text().toLatin1().constData()); }

QColor CWBTarget::Sample() const { return QColor(Value(IDC_R) & 255, Value(IDC_G) & 255, Value(IDC_B) & 255); }

void CWBTarget::DrawSample() { m_sample->setStyleSheet(QStringLiteral("background:%1").arg(Sample().name())); }

void CWBTarget::Pick(int x, int y) {
  if (x < 0 || x > 200 || y < 0 || y > 74) return;
  static const QImage palette = Palette();
  const QColor c = palette.pixelColor(x, y);
  Edit(IDC_R)->setText(QString::number(c.red()));
  Edit(IDC_G)->setText(QString::number(c.green()));
  Edit(IDC_B)->setText(QString::number(c.blue()));
  DrawSample();
}

void CWBTarget::OnEditLeft(int id) {
  const int v = Value(id);
  if (v > 255) Edit(id)->setText(QStringLiteral("255"));
  if (v <= 0) Edit(id)->setText(QStringLiteral("0"));
  DrawSample();
}

void CWBTarget::OnPureWhite() {
  for (int id : {IDC_R, IDC_G, IDC_B}) Edit(id)->setText(QStringLiteral("255"));
  DrawSample();
}

void CWBTarget::accept() {
  for (int id : {IDC_R, IDC_G, IDC_B}) OnEditLeft(id);
  CurrentSettingsRecord& s = CurrentSettings();
  s.wbTargetRed = Value(IDC_R);
  s.wbTargetGreen = Value(IDC_G);
  s.wbTargetBlue = Value(IDC_B);
  kp::ui::CDialog::accept();
}

// ---- contrast, brightness, gamma ----

CContrast::CContrast(QWidget* parent) : kp::ui::CDialog(kIdd, parent) {
  setWindowTitle(QStringLiteral("Contrast / Brightness / Gamma"));
  CurrentSettingsRecord& s = CurrentSettings();
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  const struct {
    const char* label;
    int slider, text, lo, hi;
  } rows[] = {{"Contrast", IDC_CONTRAST, IDC_CONTRAST_TEXT, -100, 100},
              {"Brightness", IDC_BRIGHTNESS, IDC_BRIGHTNESS_TEXT, -100, 100},
              {"Gamma", IDC_GAMMA, IDC_GAMMA_TEXT, 1, 100}};
  int r = 0;
  for (const auto& row : rows) {
    QSlider* sl =
        AddSliderRow(this, grid, r++, QString::fromLatin1(row.label), row.slider, row.text, row.lo, row.hi, QString());
    connect(sl, &QSlider::valueChanged, this, [this, id = row.slider](int p) { OnSlider(id, p); });
  }
  layout->addLayout(grid);
  AddButtons(
      this, layout, IDC_RESET, IDC_INITIALIZE, [this] { OnReset(); }, [this] { OnInitialize(); });
  float mn = 0, mx = 0, def = 0, v = 0;
  uint32_t flags = 0;
  if (korcam_property_range(s.camera, KORCAM_PROP_CONTRAST, &mn, &mx, &def, &flags) &&
      korcam_get_property(s.camera, KORCAM_PROP_CONTRAST, &v, &flags))
    s.contrast = v;
  if (korcam_property_range(s.camera, KORCAM_PROP_BRIGHTNESS, &mn, &mx, &def, &flags) &&
      korcam_get_property(s.camera, KORCAM_PROP_BRIGHTNESS, &v, &flags))
    s.brightness = v;
  korcam_set_property(s.camera, KORCAM_PROP_GAMMA, s.gamma, 0);
  SetSlider(GetDlgItem(IDC_CONTRAST), ContrastToPosition(s.contrast, true));
  SetText(GetDlgItem(IDC_CONTRAST_TEXT), QString::number(ContrastToPosition(s.contrast, true)));
  SetSlider(GetDlgItem(IDC_BRIGHTNESS), static_cast<int>(s.brightness));
  SetText(GetDlgItem(IDC_BRIGHTNESS_TEXT), QString::number(static_cast<int>(s.brightness)));
  SetSlider(GetDlgItem(IDC_GAMMA), GammaToPosition(s.gamma));
  SetText(GetDlgItem(IDC_GAMMA_TEXT), Format("%.2f", s.gamma));
  m_atOpening[0] = s.contrast;
  m_atOpening[1] = s.brightness;
  m_atOpening[2] = s.gamma;
}

void CContrast::OnSlider(int id, int p) {
  CurrentSettingsRecord& s = CurrentSettings();
  float v = 0;
  uint32_t flags = 0;
  if (id == IDC_CONTRAST) {
    s.contrast = ContrastFromPosition(p);
    if (!korcam_set_property(s.camera, KORCAM_PROP_CONTRAST, s.contrast, 0))
      MessageBox(this, QStringLiteral("Failed to set the contrast."));
    if (korcam_get_property(s.camera, KORCAM_PROP_CONTRAST, &v, &flags))
      s.contrast = v;
    else
      MessageBox(this, QStringLiteral("Failed to get the contrast."));
    SetText(GetDlgItem(IDC_CONTRAST_TEXT), QString::number(p));
  } else if (id == IDC_BRIGHTNESS && p != static_cast<int>(s.brightness)) {
    s.brightness = static_cast<float>(p);
    if (!korcam_set_property(s.camera, KORCAM_PROP_BRIGHTNESS, s.brightness, 0))
      MessageBox(this, QStringLiteral("Failed to set the brightness."));
    if (korcam_get_property(s.camera, KORCAM_PROP_BRIGHTNESS, &v, &flags))
      s.brightness = v;
    else
      MessageBox(this, QStringLiteral("Failed to get the brightness."));
    SetText(GetDlgItem(IDC_BRIGHTNESS_TEXT), QString::number(p));
  } else if (id == IDC_GAMMA && p != GammaToPosition(s.gamma)) {
    s.gamma = GammaFromPosition(p);
    if (!korcam_set_property(s.camera, KORCAM_PROP_GAMMA, s.gamma, 0))
      MessageBox(this, QStringLiteral("Failed to set the gamma."));
    if (korcam_get_property(s.camera, KORCAM_PROP_GAMMA, &v, &flags))
      s.gamma = v;
    else
      MessageBox(this, QStringLiteral("Failed to get the gamma."));
    SetText(GetDlgItem(IDC_GAMMA_TEXT), Format("%.2f", s.gamma));
  }
}

void CContrast::SetAll(float contrast, float brightness, float gamma, bool roundContrast) {
  CurrentSettingsRecord& s = CurrentSettings();
  s.contrast = contrast;
  s.brightness = brightness;
  s.gamma = gamma;
  const int cp = ContrastToPosition(contrast, roundContrast);
  SetSlider(GetDlgItem(IDC_CONTRAST), cp);
  SetText(GetDlgItem(IDC_CONTRAST_TEXT), QString::number(cp));
  korcam_set_property(s.camera, KORCAM_PROP_CONTRAST, contrast, 0);
  SetSlider(GetDlgItem(IDC_BRIGHTNESS), static_cast<int>(brightness));
  SetText(GetDlgItem(IDC_BRIGHTNESS_TEXT), QString::number(static_cast<int>(brightness)));
  korcam_set_property(s.camera, KORCAM_PROP_BRIGHTNESS, brightness, 0);
  SetSlider(GetDlgItem(IDC_GAMMA), GammaToPosition(gamma));
  SetText(GetDlgItem(IDC_GAMMA_TEXT), Format("%.2f", gamma));
  korcam_set_property(s.camera, KORCAM_PROP_GAMMA, gamma, 0);
}

void CContrast::OnReset() { SetAll(m_atOpening[0], m_atOpening[1], m_atOpening[2], false); }
void CContrast::OnInitialize() { SetAll(1.0f, 0.0f, 1.5f, true); }

// ---- hue, saturation ----

CHueSat::CHueSat(QWidget* parent) : kp::ui::CDialog(kIdd, parent) {
  setWindowTitle(QStringLiteral("Hue / Saturation"));
  CurrentSettingsRecord& s = CurrentSettings();
  m_rows[0] = Row{IDC_HUE, IDC_HUE_TEXT, KORCAM_PROP_HUE, 360, 0, 0, &s.hue};
  m_rows[1] = Row{IDC_SATURATION, IDC_SATURATION_TEXT, KORCAM_PROP_SATURATION, 200, 0, 0, &s.saturation};
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  const char* labels[2] = {"Hue", "Saturation"};
  const char* invalid[2] = {"The hue readings are invalid", "The saturation readings are invalid"};
  const float fallback[2] = {0.0f, 1.0f};
  for (int i = 0; i < 2; ++i) {
    Row& r = m_rows[i];
    QSlider* sl =
        AddSliderRow(this, grid, i, QString::fromLatin1(labels[i]), r.slider, r.text, 0, r.steps, QStringLiteral("0"));
    connect(sl, &QSlider::valueChanged, this, [this, id = r.slider](int p) { OnSlider(id, p); });
  }
  layout->addLayout(grid);
  AddButtons(
      this, layout, IDC_RESET, IDC_INITIALIZE, [this] { OnReset(); }, [this] { OnInitialize(); });
  for (int i = 0; i < 2; ++i) {
    Row& r = m_rows[i];
    float def = 0, v = 0;
    uint32_t flags = 0;
    if (!korcam_property_range(s.camera, r.prop, &r.min, &r.max, &def, &flags) ||
        !korcam_get_property(s.camera, r.prop, &v, &flags)) {
      GetDlgItem(r.slider)->setEnabled(false);
      GetDlgItem(r.text)->setEnabled(false);
      *r.value = fallback[i];
    } else if (r.min == r.max) {
      *r.value = v;
      MessageBox(this, QString::fromLatin1(invalid[i]));
    } else {
      *r.value = (v < r.min || v > r.max) ? r.min : v;
      r.usable = true;
      Show(r);
    }
    r.atOpening = *r.value;
  }
}

void CHueSat::Show(Row& r) {
  SetSlider(GetDlgItem(r.slider), LinearValueToSliderPos(*r.value, r.min, r.max, static_cast<float>(r.steps)));
  SetText(GetDlgItem(r.text),
          r.prop == KORCAM_PROP_HUE ? Format("%.0f", *r.value) : Format("%.0f", *r.value * 100.0 - 99.9));
}

void CHueSat::OnSlider(int id, int p) {
  CurrentSettingsRecord& s = CurrentSettings();
  for (Row& r : m_rows) {
    if (r.slider != id || !r.usable) continue;
    if (p == LinearValueToSliderPos(*r.value, r.min, r.max, static_cast<float>(r.steps))) return;
    *r.value = LinearSliderPosToValue(p, r.min, r.max, static_cast<float>(r.steps));
    const bool hue = r.prop == KORCAM_PROP_HUE;
    if (!korcam_set_property(s.camera, r.prop, *r.value, 0))
      MessageBox(this,
                 hue ? QStringLiteral("Failed to set the hue.") : QStringLiteral("Failed to set the saturation."));
    float v = 0;
    uint32_t flags = 0;
    if (korcam_get_property(s.camera, r.prop, &v, &flags))
      *r.value = v;
    else
      MessageBox(this,
                 hue ? QStringLiteral("Failed to get the hue.") : QStringLiteral("Failed to get the saturation."));
    SetText(GetDlgItem(r.text), hue ? Format("%.0f", *r.value) : Format("%.0f", *r.value * 100.0 - 99.9));
  }
}

void CHueSat::OnReset() {
  CurrentSettingsRecord& s = CurrentSettings();
  for (Row& r : m_rows) {
    *r.value = r.atOpening;
    if (r.usable) Show(r);
    korcam_set_property(s.camera, r.prop, *r.value, 0);
  }
}

void CHueSat::OnInitialize() {
  CurrentSettingsRecord& s = CurrentSettings();
  const float values[2] = {0.0f, 1.0f};
  for (int i = 0; i < 2; ++i) {
    *m_rows[i].value = values[i];
    if (m_rows[i].usable) Show(m_rows[i]);
    korcam_set_property(s.camera, m_rows[i].prop, values[i], 0);
  }
}

}  // namespace kp::capture
