/*
 * Implements four small dialogs that adjust the colour of the picture. Manual gains,
 * contrast/brightness/gamma and hue/saturation work alike: a slider move goes to the dialog's
 * model, and the label is then updated if the model accepts it; Reset and Initialize change the
 * model first and then copy its state back to the controls. The white-balance target has no model:
 * its three edit fields hold the working colour, and the settings are written only on OK. Controls
 * are found by id, so the id arrays must keep the order of the model's rows.
 */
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

// The buffer holds 31 characters and a terminator, and snprintf cuts off anything longer. The
// format must take exactly one double.
QString Format(const char* format, double v) {
  char text[32];
  std::snprintf(text, sizeof text, format, v);
  return QString::fromLatin1(text);
}

// Adds one row of label, slider and value text, and returns the slider for the caller to connect.
// The range is set before that connection exists, so a value moved by setRange, such as 0 to 1 for
// a range of 1 to 100, does not reach the dialog's handler.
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

// Close accepts the dialog and has nothing to apply, since slider moves have already gone to the
// model. The dialog is the context of the connections, so the callbacks, which hold its pointer,
// are dropped with it.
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
    // Without the blocker setValue would emit valueChanged, and OnSlider would send the position
    // just read from the model back into it as if the user had moved the slider.
    const QSignalBlocker block(s);
    s->setValue(position);
  }
}

void SetText(QWidget* w, const QString& text) {
  if (auto* l = qobject_cast<QLabel*>(w)) l->setText(text);
}

}  // namespace

// ---- manual gains ----

namespace {
// Index i means the same colour in both arrays, in the names and swatches of the constructor, and
// in the model's rows.
constexpr int kGainSliders[3] = {CGain::IDC_RED, CGain::IDC_GREEN, CGain::IDC_BLUE};
constexpr int kGainTexts[3] = {CGain::IDC_RED_TEXT, CGain::IDC_GREEN_TEXT, CGain::IDC_BLUE_TEXT};
}  // namespace

CGain::CGain(QWidget* parent)
    : kp::ui::CDialog(kIdd, parent),
      m_model(CurrentSettings(), [this](const std::string& text) { MessageBox(this, QString::fromStdString(text)); }) {
  setWindowTitle(QStringLiteral("WB Manual Gain Adjustment"));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  const QString names[3] = {QStringLiteral("Red"), QStringLiteral("Green"), QStringLiteral("Blue")};
  const QColor colours[3] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
  for (int i = 0; i < 3; ++i) {
    QSlider* slider =
        AddSliderRow(this, grid, i, names[i], kGainSliders[i], kGainTexts[i], 0, 400, QStringLiteral("1.00"));
    auto* square = new QFrame(this);
    square->setFixedSize(14, 14);
    square->setStyleSheet(QStringLiteral("background:%1").arg(colours[i].name()));
    grid->addWidget(square, i, 3);
    // The id is copied into the lambda, as the loop variable is gone when the slider moves.
    connect(slider, &QSlider::valueChanged, this, [this, id = kGainSliders[i]](int p) { OnSlider(id, p); });
    const ToneRow& r = m_model.Row(i);
    slider->setEnabled(r.enabled);
    GetDlgItem(kGainTexts[i])->setEnabled(r.enabled);
    // Show reads the row's value through a pointer, so it may be called only for usable rows.
    // Enabled is a separate flag that only greys the controls.
    if (r.usable) Show(i);
  }
  layout->addLayout(grid);
  AddButtons(
      this, layout, IDC_RESET, IDC_INITIALIZE, [this] { OnReset(); }, [this] { OnInitialize(); });
}

// Copies row i from the model to the slider and the label; the row must be usable.
void CGain::Show(int i) {
  SetSlider(GetDlgItem(kGainSliders[i]), m_model.Position(i));
  SetText(GetDlgItem(kGainTexts[i]), Format("%.2f", *m_model.Row(i).value));
}

// Finds the row by slider id and hands the position to the model. If Move returns false the label
// keeps its text. The label shows the model's value, not the position, since the two are on
// different scales.
void CGain::OnSlider(int id, int position) {
  for (int i = 0; i < 3; ++i)
    if (kGainSliders[i] == id && m_model.Move(i, position))
      SetText(GetDlgItem(kGainTexts[i]), Format("%.2f", *m_model.Row(i).value));
}

void CGain::OnReset() {
  m_model.Reset();
  // The model resets as a whole, so every usable row is shown again, not just one.
  for (int i = 0; i < 3; ++i)
    if (m_model.Row(i).usable) Show(i);
}

void CGain::OnInitialize() {
  m_model.Initialize();
  for (int i = 0; i < 3; ++i)
    if (m_model.Row(i).usable) Show(i);
}

// ---- white-balance target ----

namespace {
// The clickable colour field. It does no colour work itself but passes mouse positions to the
// owner's Pick, which looks them up in an image of the same size.
class Palette : public QLabel {
 public:
  Palette(CWBTarget* owner) : QLabel(owner), m_owner(owner) {
    setPixmap(QPixmap::fromImage(CWBTarget::Palette()));
    // Must match the size of the image, so that a position in the widget is also a pixel position
    // in the image.
    setFixedSize(201, 75);
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    m_owner->Pick(e->position().toPoint().x(), e->position().toPoint().y());
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    // A drag keeps sending moves after the pointer leaves the widget, so positions can be negative
    // or too large here; Pick drops those.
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
      // Saturation falls from 0.35 in row 0 through 0.175 in row 37 to 0, pure white, in row 74.
      // Dividing by 201 and not 200 keeps the last hue just below 1.0, so the right edge does not
      // repeat the red of the left edge.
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
  // The qualified name is needed because plain Palette means the static member function inside
  // this class.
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
  // Walks the captions in step with rows, so both lists must keep the order red, green, blue.
  int k = 0;
  for (const auto& [id, value] : rows) {
    edits->addWidget(new QLabel(QString::fromLatin1(labels[k++]), this));
    auto* e = new QLineEdit(QString::number(value), this);
    e->setAlignment(Qt::AlignCenter);
    e->setFixedWidth(44);
    kp::ui::SetControlId(e, id);
    // The copy id = id is needed because a structured binding cannot be captured by its plain name
    // before C++20.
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
  // Has to come last, as it reads the colour back from the three edit fields.
  DrawSample();
}

// Gives null for an id that is not an edit field. Value and the setters use the result unchecked,
// so pass only IDC_R, IDC_G or IDC_B.
QLineEdit* CWBTarget::Edit(int id) const { return qobject_cast<QLineEdit*>(GetDlgItem(id)); }

// atoi reads the leading number and gives 0 for empty or non-numeric text: "12x" is 12 and "x" is
// 0.
int CWBTarget::Value(int id) const { return std::atoi(Edit(id)->text().toLatin1().constData()); }

// The mask keeps each part within the 0 to 255 that QColor takes, even for a field not yet
// clamped: 300 becomes 44.
QColor CWBTarget::Sample() const { return QColor(Value(IDC_R) & 255, Value(IDC_G) & 255, Value(IDC_B) & 255); }

void CWBTarget::DrawSample() { m_sample->setStyleSheet(QStringLiteral("background:%1").arg(Sample().name())); }

void CWBTarget::Pick(int x, int y) {
  // Accepts x from 0 to 200 and y from 0 to 74, the pixels of the palette image; anything outside
  // leaves the colour as it is.
  if (x < 0 || x > 200 || y < 0 || y > 74) return;
  // Built on the first pick and then reused, so a drag does not compute the image again for each
  // move.
  static const QImage palette = Palette();
  const QColor c = palette.pixelColor(x, y);
  Edit(IDC_R)->setText(QString::number(c.red()));
  Edit(IDC_G)->setText(QString::number(c.green()));
  Edit(IDC_B)->setText(QString::number(c.blue()));
  // Setting text from code does not emit editingFinished, so the sample has to be redrawn here.
  DrawSample();
}

// Clamps one field when editing ends: 300 becomes 255, -5 becomes 0, and empty text, which reads
// as 0, is replaced by "0".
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
  // OK can arrive with a field not yet clamped, so all three are clamped again before their values
  // are stored. Cancel goes to reject and leaves the settings untouched.
  for (int id : {IDC_R, IDC_G, IDC_B}) OnEditLeft(id);
  CurrentSettingsRecord& s = CurrentSettings();
  s.wbTargetRed = Value(IDC_R);
  s.wbTargetGreen = Value(IDC_G);
  s.wbTargetBlue = Value(IDC_B);
  kp::ui::CDialog::accept();
}

// ---- contrast, brightness, gamma ----

namespace {
// The index is also the model's row number, so the gamma entry must sit at CToneCurve::kGamma.
constexpr int kToneSliders[3] = {CContrast::IDC_CONTRAST, CContrast::IDC_BRIGHTNESS, CContrast::IDC_GAMMA};
constexpr int kToneTexts[3] = {CContrast::IDC_CONTRAST_TEXT, CContrast::IDC_BRIGHTNESS_TEXT, CContrast::IDC_GAMMA_TEXT};
constexpr int kHueSliders[2] = {CHueSat::IDC_HUE, CHueSat::IDC_SATURATION};
constexpr int kHueTexts[2] = {CHueSat::IDC_HUE_TEXT, CHueSat::IDC_SATURATION_TEXT};
}  // namespace

CContrast::CContrast(QWidget* parent)
    : kp::ui::CDialog(kIdd, parent),
      m_model(CurrentSettings(), [this](const std::string& text) { MessageBox(this, QString::fromStdString(text)); }) {
  setWindowTitle(QStringLiteral("Contrast / Brightness / Gamma"));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  const struct {
    const char* label;
    int lo, hi;
  } rows[] = {{"Contrast", -100, 100}, {"Brightness", -100, 100}, {"Gamma", 1, 100}};
  for (int i = 0; i < 3; ++i) {
    QSlider* sl = AddSliderRow(this, grid, i, QString::fromLatin1(rows[i].label), kToneSliders[i], kToneTexts[i],
                               rows[i].lo, rows[i].hi, QString());
    connect(sl, &QSlider::valueChanged, this, [this, id = kToneSliders[i]](int p) { OnSlider(id, p); });
  }
  layout->addLayout(grid);
  AddButtons(
      this, layout, IDC_RESET, IDC_INITIALIZE, [this] { OnReset(); }, [this] { OnInitialize(); });
  // The value labels were created empty; this fills them and places the sliders once all rows
  // exist.
  ShowAll();
}

void CContrast::ShowAll() {
  for (int i = 0; i < 3; ++i) SetSlider(GetDlgItem(kToneSliders[i]), m_model.Position(i));
  // Contrast and brightness show the slider position itself, while gamma shows the model's value
  // with two decimals, because its position from 1 to 100 is not the gamma.
  SetText(GetDlgItem(IDC_CONTRAST_TEXT), QString::number(m_model.Position(CToneCurve::kContrast)));
  SetText(GetDlgItem(IDC_BRIGHTNESS_TEXT), QString::number(m_model.Position(CToneCurve::kBrightness)));
  SetText(GetDlgItem(IDC_GAMMA_TEXT), Format("%.2f", m_model.Value(CToneCurve::kGamma)));
}

// Follows the same rule as ShowAll for what each label shows, and changes the label only if the
// model accepts the move.
void CContrast::OnSlider(int id, int p) {
  for (int i = 0; i < 3; ++i)
    if (kToneSliders[i] == id && m_model.Move(i, p))
      SetText(GetDlgItem(kToneTexts[i]),
              i == CToneCurve::kGamma ? Format("%.2f", m_model.Value(i)) : QString::number(p));
}

void CContrast::OnReset() {
  m_model.Reset();
  ShowAll();
}

void CContrast::OnInitialize() {
  m_model.Initialize();
  ShowAll();
}

// ---- hue, saturation ----

CHueSat::CHueSat(QWidget* parent)
    : kp::ui::CDialog(kIdd, parent),
      m_model(CurrentSettings(), [this](const std::string& text) { MessageBox(this, QString::fromStdString(text)); }) {
  setWindowTitle(QStringLiteral("Hue / Saturation"));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  const char* labels[2] = {"Hue", "Saturation"};
  for (int i = 0; i < 2; ++i) {
    const ToneRow& r = m_model.Row(i);
    // The upper end of the range comes from the model's row, so the positions the slider can send
    // match the steps the model works with.
    QSlider* sl = AddSliderRow(this, grid, i, QString::fromLatin1(labels[i]), kHueSliders[i], kHueTexts[i], 0, r.steps,
                               QStringLiteral("0"));
    connect(sl, &QSlider::valueChanged, this, [this, id = kHueSliders[i]](int p) { OnSlider(id, p); });
    sl->setEnabled(r.enabled);
    GetDlgItem(kHueTexts[i])->setEnabled(r.enabled);
    // A row that is not usable has no value to read and keeps the initial "0".
    if (r.usable) Show(i);
  }
  layout->addLayout(grid);
  AddButtons(
      this, layout, IDC_RESET, IDC_INITIALIZE, [this] { OnReset(); }, [this] { OnInitialize(); });
}

namespace {
// Hue is shown as it is. Saturation is a factor shown as a change in percent: 1.0 gives 0.1 and
// prints "0", 1.5 gives 50.1 and prints "50", and 0.0 gives -99.9 and prints "-100".
QString HueSatText(int i, float value) {
  return i == CHueSaturation::kHue ? Format("%.0f", value) : Format("%.0f", value * 100.0 - 99.9);
}
}  // namespace

// Needs a usable row, since the value is read through the row's pointer.
void CHueSat::Show(int i) {
  SetSlider(GetDlgItem(kHueSliders[i]), m_model.Position(i));
  SetText(GetDlgItem(kHueTexts[i]), HueSatText(i, *m_model.Row(i).value));
}

// The text is made from the value after the move, so the label shows what the model stored.
void CHueSat::OnSlider(int id, int p) {
  for (int i = 0; i < 2; ++i)
    if (kHueSliders[i] == id && m_model.Move(i, p))
      SetText(GetDlgItem(kHueTexts[i]), HueSatText(i, *m_model.Row(i).value));
}

void CHueSat::OnReset() {
  m_model.Reset();
  for (int i = 0; i < 2; ++i)
    if (m_model.Row(i).usable) Show(i);
}

void CHueSat::OnInitialize() {
  m_model.Initialize();
  // Rows that are not usable are left out, because Show would read a value they do not have.
  for (int i = 0; i < 2; ++i)
    if (m_model.Row(i).usable) Show(i);
}

}  // namespace kp::capture
