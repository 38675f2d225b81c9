/*
 * Builds the measuring dialogs and moves data between their controls and a plain values member. In
 * each one the constructor makes the controls, OnInitDialog() copies values into them, and
 * accept() copies them back before the base class closes the dialog. The caller therefore fills
 * values after construction and before the dialog opens, and reads them after it closes. The
 * calibration and grid dialogs also change values while open: they take the typed texts first,
 * alter the values, then show everything again.
 */
#include "measure/tools/measure_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <tuple>

#include "image/render.h"
#include "measure/render/draw_painter.h"
#include "platform/ui/message_box.h"
#include "workspace/controls/pickers.h"

namespace kp {

namespace {

using kp::ui::SetControlId;

// Makes a field without a parent. It gets one, and with it an owner, when its layout belongs to a
// widget, so each result has to go into a layout. A field that is not editable still shows text
// set by code.
QLineEdit* Edit(int id, bool editable = true) {
  auto* e = new QLineEdit;
  SetControlId(e, id);
  e->setReadOnly(!editable);
  return e;
}

// As the framework's exchange of a double shows it: 15 significant digits, no trailing zeros.
QString Number(double v) { return QString::number(v, 'g', 15); }

// A typed number, with the point or the user's own decimal separator.
double ReadNumber(const QLineEdit* e) {
  // The point is tried first, so "1.5" reads as 1.5 even for a user whose locale groups thousands
  // with points. "1,5" fails there and reads as 1.5 in a locale with a decimal comma. Text that
  // neither reading accepts, an empty field included, gives 0 without a message.
  bool ok = false;
  double v = QLocale::c().toDouble(e->text().trimmed(), &ok);
  if (!ok) v = QLocale().toDouble(e->text().trimmed(), &ok);
  return ok ? v : 0.0;
}

// The connections name QDialog's slots, but accept() is virtual, so OK runs the override of the
// dialog passed in and its values are taken. The box is returned so that a dialog can add a button
// of its own, as CDlgGrid does.
QDialogButtonBox* OkCancel(QDialog* d, QLayout* into) {
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  SetControlId(box->button(QDialogButtonBox::Ok), 1);
  SetControlId(box->button(QDialogButtonBox::Cancel), 2);
  QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
  into->addWidget(box);
  return box;
}

// fromStdString() reads UTF-8 and toStdString() writes it, so non-ASCII characters in a unit name
// survive the trip through a field.
QString Text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// ---- Micrometer Calibration ----

CDlgScalerTest::CDlgScalerTest(QWidget* parent) : CDialog(143, parent) {
  setWindowTitle(QStringLiteral("Micrometer Calibration"));
  auto* v = new QVBoxLayout(this);
  auto* g = new QGridLayout;
  m_length = Edit(1057);
  m_magnification = Edit(1058);
  m_linear = Edit(1342);
  m_square = Edit(1343);
  m_microns = Edit(1345);
  m_units = new QComboBox;
  SetControlId(m_units, 1389);
  // Items are added in the order of UnitChoices(), so a combo box index is directly the index
  // ChooseUnit() expects.
  for (const UnitChoice& u : UnitChoices()) m_units->addItem(QString::fromLatin1(u.name));
  int row = 0;
  // Adds one grid line of label, control and optional trailing text. The row counter is captured
  // by reference and advances with each call, so the order of the calls is the order on screen.
  auto add = [&](const char* label, QWidget* w, const char* after = nullptr) {
    g->addWidget(new QLabel(QString::fromLatin1(label)), row, 0);
    g->addWidget(w, row, 1);
    if (after) g->addWidget(new QLabel(QString::fromLatin1(after)), row, 2);
    ++row;
  };
  add("Length", m_length);
  add("Magnification", m_magnification, "X");
  add("Unit", m_units);
  add("Linear Unit", m_linear);
  add("Square Unit", m_square);
  add("=", m_microns, "um");
  v->addLayout(g);
  OkCancel(this, v);
  // activated is sent for a choice by the user and not for setCurrentIndex(), so clearing the
  // choice in OnInitDialog() cannot overwrite the caller's values.
  connect(m_units, &QComboBox::activated, this, [this](int index) { ChooseUnit(index); });
}

void CDlgScalerTest::OnInitDialog() {
  // The values hold unit names and a factor but no index, so the list opens with nothing chosen
  // and the fields show what the caller supplied.
  m_units->setCurrentIndex(-1);
  Show();
}

void CDlgScalerTest::Show() {
  m_length->setText(Number(values.length));
  m_magnification->setText(Number(values.magnification));
  m_linear->setText(Text(values.linear_unit));
  m_square->setText(Text(values.square_unit));
  m_microns->setText(Number(values.microns_per_unit));
}

// Counterpart of Show(). Numbers go through ReadNumber(), so an unreadable one is stored as 0, and
// no range is checked here.
void CDlgScalerTest::Take() {
  values.length = ReadNumber(m_length);
  values.magnification = ReadNumber(m_magnification);
  values.linear_unit = m_linear->text().toStdString();
  values.square_unit = m_square->text().toStdString();
  values.microns_per_unit = ReadNumber(m_microns);
}

// Puts the three unit values of a choice into the fields. An index outside the list, such as -1
// for no choice, changes nothing.
void CDlgScalerTest::ChooseUnit(int index) {
  if (index < 0 || index >= static_cast<int>(UnitChoices().size())) return;
  // Without this, Show() below would put the old length and magnification back over what the user
  // has typed but not yet confirmed.
  Take();
  const UnitChoice& u = UnitChoices()[static_cast<size_t>(index)];
  values.linear_unit = u.linear_unit;
  values.square_unit = u.square_unit;
  values.microns_per_unit = u.microns_per_unit;
  Show();
}

// Units edited by hand after a choice from the list win, because the fields are read last and the
// list itself is not read at all.
void CDlgScalerTest::accept() {
  Take();
  CDialog::accept();
}

// ---- System Micrometer ----

CDlgScaler::CDlgScaler(QWidget* parent) : CDialog(139, parent) {
  setWindowTitle(QStringLiteral("System Micrometer"));
  auto* v = new QVBoxLayout(this);
  auto* g = new QGridLayout;
  // These four fields only display the calibration block; the magnification below is the one text
  // that accept() reads back.
  m_interval = Edit(1040, false);
  m_linear = Edit(1384, false);
  m_microns = Edit(1385, false);
  m_square = Edit(1386, false);
  m_magnification = Edit(1044);
  int row = 0;
  auto add = [&](const char* label, QWidget* w, const char* after) {
    g->addWidget(new QLabel(QString::fromLatin1(label)), row, 0);
    g->addWidget(w, row, 1);
    if (after) g->addWidget(new QLabel(QString::fromLatin1(after)), row, 2);
    ++row;
  };
  add("Sampling Interval", m_interval, "um");
  add("Linear Unit", m_linear, nullptr);
  add("=", m_microns, "um");
  add("Square Unit", m_square, nullptr);
  add("Magnification", m_magnification, "X");
  v->addLayout(g);
  auto* apply = new QGroupBox(QStringLiteral("Apply to:"));
  auto* a = new QVBoxLayout(apply);
  m_openImages = new QCheckBox(QStringLiteral("All open images"));
  SetControlId(m_openImages, 1608);
  m_fieldGroup = new QCheckBox(QStringLiteral("All images in Field Group"));
  SetControlId(m_fieldGroup, 1609);
  a->addWidget(m_openImages);
  a->addWidget(m_fieldGroup);
  v->addWidget(apply);
  OkCancel(this, v);
}

void CDlgScaler::OnInitDialog() {
  m_interval->setText(Number(values.sampling_interval));
  m_linear->setText(Text(values.linear_unit));
  m_microns->setText(Number(values.microns_per_unit));
  m_square->setText(Text(values.square_unit));
  m_magnification->setText(Number(values.magnification));
  m_openImages->setChecked(values.apply_to_open_images);
  m_fieldGroup->setChecked(values.apply_to_field_group);
}

// Reads back only what can be edited. The other members keep their full precision instead of being
// replaced by the 15 digits shown in their fields.
void CDlgScaler::accept() {
  values.magnification = ReadNumber(m_magnification);
  values.apply_to_open_images = m_openImages->isChecked();
  values.apply_to_field_group = m_fieldGroup->isChecked();
  CDialog::accept();
}

// ---- Grid Options ----

CDlgGrid::CDlgGrid(QWidget* parent) : CDialog(224, parent) {
  setWindowTitle(QStringLiteral("Grid Options"));
  auto* v = new QVBoxLayout(this);
  auto radio = [](const char* text, int id) {
    auto* r = new QRadioButton(QString::fromLatin1(text));
    SetControlId(r, id);
    return r;
  };
  // Radio buttons exclude each other within one parent. A group box for each pair keeps the grid
  // type and the unit independent; in a single box, choosing Metric would clear Rectangular.
  auto* types = new QGroupBox;
  auto* tl = new QHBoxLayout(types);
  tl->addWidget(m_rect = radio("Rectangular", 1456));
  tl->addWidget(m_circle = radio("Circular", 1457));
  auto* units = new QGroupBox;
  auto* ul = new QHBoxLayout(units);
  ul->addWidget(m_pixel = radio("Pixel", 1458));
  ul->addWidget(m_metric = radio("Metric", 1459));
  v->addWidget(types);
  v->addWidget(units);
  auto* g = new QGridLayout;
  g->addWidget(new QLabel(QStringLiteral("x")), 0, 0);
  g->addWidget(m_x = Edit(1052), 0, 1);
  g->addWidget(new QLabel(QStringLiteral("y")), 1, 0);
  g->addWidget(m_y = Edit(1053), 1, 1);
  g->addWidget(new QLabel(QStringLiteral("Spacing")), 2, 0);
  g->addWidget(m_spacing = Edit(1462), 2, 1);
  v->addLayout(g);
  auto* corners = new QGridLayout;
  // The corner column is the number passed to SetOrigin(): 0 and 1 for the top left and right, 2
  // and 3 for the bottom left and right, 4 for the centre. It follows neither the order of the
  // entries nor that of the ids, so keep each line together when moving one.
  const struct {
    const char* text;
    int id, corner, row, column;
  } buttons[] = {{"Top Left", 1463, 0, 0, 0},
                 {"Top Right", 1464, 1, 0, 2},
                 {"Center", 1467, 4, 1, 1},
                 {"Bottom Left", 1465, 2, 2, 0},
                 {"Bottom Right", 1466, 3, 2, 2}};
  for (const auto& b : buttons) {
    auto* button = new QPushButton(QString::fromLatin1(b.text));
    SetControlId(button, b.id);
    // The corner is captured by value because b ends with the loop, long before a click. Taking
    // the texts first keeps typed entries, and Show() then displays what SetOrigin() made of them.
    connect(button, &QPushButton::clicked, this, [this, corner = b.corner] {
      Take();
      values.SetOrigin(corner);
      Show();
    });
    corners->addWidget(button, b.row, b.column);
  }
  v->addLayout(corners);
  QDialogButtonBox* box = OkCancel(this, v);
  // A button with the action role triggers neither accepted nor rejected of the box, so it needs
  // the handler below to close the dialog.
  QPushButton* mouse = box->addButton(QStringLiteral("Use Mouse"), QDialogButtonBox::ActionRole);
  SetControlId(mouse, 1497);
  // Closes with the same result as Cancel and does not call values.Accept(). What ChooseMouse()
  // leaves in values is therefore the caller's only way to tell the two apart.
  connect(mouse, &QPushButton::clicked, this, [this] {
    Take();
    values.ChooseMouse();
    reject();
  });
  // clicked comes from the user and not from setChecked(), so Show() can set the radio buttons
  // without starting these four handlers again. Each handler takes the typed texts before the
  // switch, so that the options change from what is on screen.
  connect(m_pixel, &QRadioButton::clicked, this, [this] {
    Take();
    values.ChooseUnit(GridOptions::kPixel);
    Show();
  });
  connect(m_metric, &QRadioButton::clicked, this, [this] {
    Take();
    values.ChooseUnit(GridOptions::kMetric);
    Show();
  });
  connect(m_rect, &QRadioButton::clicked, this, [this] {
    Take();
    values.ChooseType(GridOptions::kRectangular);
    Show();
  });
  connect(m_circle, &QRadioButton::clicked, this, [this] {
    Take();
    values.ChooseType(GridOptions::kCircular);
    Show();
  });
}

// Open() runs first because the Metric caption and the fields are filled from the values it has
// worked on.
void CDlgGrid::OnInitDialog() {
  values.Open();
  m_metric->setText(Text(values.unit_text));
  Show();
}

// The controls' data into the values (texts and choices), without reading the texts.
void CDlgGrid::Take() {
  // Only the three texts are copied, still as strings. Type and unit need no reading, since the
  // radio handlers have already passed each click to values.
  values.x_text = m_x->text().toStdString();
  values.y_text = m_y->text().toStdString();
  values.spacing_text = m_spacing->text().toStdString();
}

// Checking one button of a pair clears the other. A type other than circular shows as Rectangular,
// and a unit other than metric shows as Pixel.
void CDlgGrid::Show() {
  m_x->setText(Text(values.x_text));
  m_y->setText(Text(values.y_text));
  m_spacing->setText(Text(values.spacing_text));
  (values.type == GridOptions::kCircular ? m_circle : m_rect)->setChecked(true);
  (values.unit == GridOptions::kMetric ? m_metric : m_pixel)->setChecked(true);
}

// The texts are taken before values.Accept(), so that it works on the final entries and not on
// those of the last button click.
void CDlgGrid::accept() {
  Take();
  values.Accept();
  CDialog::accept();
}

// ---- Measure Options ----

CDlgMeasureOptions::CDlgMeasureOptions(QWidget* parent) : CDialog(210, parent) {
  setWindowTitle(QStringLiteral("Measure Options"));
  auto* v = new QVBoxLayout(this);
  m_annotation = new QCheckBox(QStringLiteral("Generate Annotation"));
  SetControlId(m_annotation, 1346);
  v->addWidget(m_annotation);
  auto* top = new QGridLayout;
  top->addWidget(new QLabel(QStringLiteral("Number of Decimal Places")), 0, 0);
  top->addWidget(m_decimals = Edit(1348), 0, 1);
  m_notation = new QComboBox;
  SetControlId(m_notation, 1598);
  // The order matters: index 0 is the point and index 1 the comma, which is how decimal_notation
  // is shown and stored below.
  m_notation->addItems({QStringLiteral("."), QStringLiteral(",")});
  top->addWidget(m_notation, 0, 2);
  v->addLayout(top);
  auto* prefixes = new QGroupBox(QStringLiteral("Prefix"));
  auto* g = new QGridLayout(prefixes);
  int row = 0;
  // Adds one prefix line and records it in m_rows, which lets OnInitDialog() and accept() handle
  // the lines in a loop. A null report means the line has no switch, and then no check box is
  // made. The created widgets are returned for a caller that needs to change them.
  auto add = [&](const char* label, std::string* prefix, int editId, int* report, const char* reportText, int boxId) {
    QLineEdit* e = Edit(editId);
    QCheckBox* box = nullptr;
    if (report) {
      box = new QCheckBox(QString::fromLatin1(reportText));
      SetControlId(box, boxId);
    }
    m_rows.push_back({prefix, report, e, box});
    auto* caption = new QLabel(QString::fromLatin1(label));
    g->addWidget(caption, row, 0);
    g->addWidget(e, row, 1);
    if (box) g->addWidget(box, row, 2);
    ++row;
    return std::make_tuple(caption, e, box);
  };
  // The rows keep pointers to members of the dialog's own values. The caller may still assign a
  // whole MeasureOptions to values before opening, because the addresses stay the same and the
  // rows see the new contents.
  MeasureOptions& o = values;
  add("Angle", &o.angle, 1351, nullptr, nullptr, 0);
  add("Polyline", &o.length_total, 1353, &o.generate_length_total, "Total Length", 1368);
  // An empty label marks a further result of the measurement named on the line above.
  add("", &o.length_average, 1354, &o.generate_length_average, "Length Average", 1369);
  add("Circle from 3 Points", &o.radius, 1054, &o.generate_radius, "Radius", 1454);
  add("", &o.diameter, 1453, &o.generate_diameter, "Diameter", 1455);
  add("Area Perimeter (Polygon)", &o.area, 1360, &o.generate_area, "Area", 1371);
  add("", &o.perimeter, 1362, &o.generate_perimeter, "Perimeter", 1372);
  add("Point to Point", &o.caliper, 1364, nullptr, nullptr, 0);
  // Two-point circles come only from document files: their row is hidden.
  auto [circleCaption, circleEdit, circleBox] =
      add("Circle from 2 Lines", &o.circle_area, 1584, &o.generate_circle_area, "Area", 1585);
  // Hidden widgets stay in m_rows, so this prefix and switch are loaded and stored like the others
  // and keep the caller's settings.
  circleCaption->hide();
  circleEdit->hide();
  circleBox->hide();
  v->addWidget(prefixes);
  m_segments = new QCheckBox(QStringLiteral("Report segment lengths"));
  SetControlId(m_segments, 1754);
  v->addWidget(m_segments);
  OkCancel(this, v);
}

void CDlgMeasureOptions::OnInitDialog() {
  m_annotation->setChecked(values.generate_annotation != 0);
  m_decimals->setText(QString::number(values.number_of_decimal_places));
  m_notation->setCurrentIndex(values.decimal_notation != 0 ? 1 : 0);
  m_segments->setChecked(values.generate_segment != 0);
  for (const Row& r : m_rows) {
    r.edit->setText(Text(*r.prefix));
    if (r.box) r.box->setChecked(*r.report != 0);
  }
}

// The number is checked before the first write to values. With "16", "2.5" or an empty field the
// user gets the warning, the dialog stays open and values is untouched.
void CDlgMeasureOptions::accept() {
  bool ok = false;
  const int decimals = m_decimals->text().trimmed().toInt(&ok);
  if (!ok || decimals < 0 || decimals > 15) {
    kp::ui::MessageBox(this, QStringLiteral("Please enter an integer between 0 and 15."), QString(),
                       kp::ui::MB_OK | kp::ui::MB_ICONWARNING);
    m_decimals->setFocus();
    return;
  }
  values.number_of_decimal_places = decimals;
  values.generate_annotation = m_annotation->isChecked() ? 1 : 0;
  values.decimal_notation = m_notation->currentIndex() == 1 ? 1 : 0;
  values.generate_segment = m_segments->isChecked() ? 1 : 0;
  for (const Row& r : m_rows) {
    *r.prefix = r.edit->text().toStdString();
    // box and report are null together, so testing the box also protects the report pointer.
    if (r.box) *r.report = r.box->isChecked() ? 1 : 0;
  }
  CDialog::accept();
}

// ---- Cell Count Options ----

CDlgEnterCellCount::CDlgEnterCellCount(QWidget* parent) : CDialog(243, parent) {
  setWindowTitle(QStringLiteral("Cell Count Options"));
  auto* v = new QVBoxLayout(this);
  auto* colours = new QGroupBox(QStringLiteral("Colors"));
  auto* cl = new QGridLayout(colours);
  const char* names[3] = {"Nucleus", "Boundary", "Index"};
  const int ids[3] = {1539, 1540, 1541};
  for (int i = 0; i < 3; ++i) {
    cl->addWidget(new QLabel(QString::fromLatin1(names[i])), i, 0);
    // The application's drop-down colour picker, with "Other Color" for the full chooser.
    m_buttons[i] = new CColourPicker;
    m_buttons[i]->SetDefaultText(QString());
    m_buttons[i]->SetCustomText(QStringLiteral("Other Color"));
    SetControlId(m_buttons[i], ids[i]);
    m_buttons[i]->SetControlId(ids[i]);
    cl->addWidget(m_buttons[i], i, 1);
  }
  v->addWidget(colours);
  // The id selects the range: 0 to 31 for closing, 5 to 95 for the font size, 0 to 100 for the
  // three tolerances. QSpinBox limits what setValue() gets, so a stored font size of 120 would
  // show as 95.
  auto spin = [](int id) {
    auto* s = new QSpinBox;
    if (id == 1548) {
      s->setRange(0, 31);
    } else if (id == 1563) {
      s->setRange(5, 95);
    } else {
      s->setRange(0, 100);
    }
    SetControlId(s, id);
    return s;
  };
  auto* tolerance = new QGroupBox(QStringLiteral("Tolerance"));
  auto* tl = new QGridLayout(tolerance);
  tl->addWidget(new QLabel(QStringLiteral("Red")), 0, 0);
  tl->addWidget(m_red = spin(1551), 0, 1);
  tl->addWidget(new QLabel(QStringLiteral("Green")), 1, 0);
  tl->addWidget(m_green = spin(1552), 1, 1);
  tl->addWidget(new QLabel(QStringLiteral("Blue")), 2, 0);
  tl->addWidget(m_blue = spin(1553), 2, 1);
  v->addWidget(tolerance);
  auto* closing = new QGroupBox(QStringLiteral("Closing"));
  (new QHBoxLayout(closing))->addWidget(m_closing = spin(1548));
  auto* font = new QGroupBox(QStringLiteral("Font Size"));
  (new QHBoxLayout(font))->addWidget(m_font = spin(1563));
  v->addWidget(closing);
  v->addWidget(font);
  OkCancel(this, v);
  const int entries[3] = {1, 3, 4};
  for (int i = 0; i < 3; ++i) {
    // The colours are read at construction and not in OnInitDialog(), so a caller may replace them
    // before the dialog opens. The this-> is needed because the local group box is also called
    // colours.
    const std::uint32_t ref = GetCountColorRef(entries[i]);
    this->colours[i] = ColorFromRef(static_cast<COLORREF>(ref));
  }
}

void CDlgEnterCellCount::OnInitDialog() {
  m_red->setValue(values.tolerance_red);
  m_green->setValue(values.tolerance_green);
  m_blue->setValue(values.tolerance_blue);
  m_closing->setValue(values.closing);
  m_font->setValue(values.font_size);
  for (int i = 0; i < 3; ++i) m_buttons[i]->SetColour(RefFromColor(colours[i]));
}

// Clamped() runs on the complete set after all five numbers are in. The picked colours are
// converted back to QColor and end in colours, beside values, for the caller to read.
void CDlgEnterCellCount::accept() {
  values.tolerance_red = m_red->value();
  values.tolerance_green = m_green->value();
  values.tolerance_blue = m_blue->value();
  values.closing = m_closing->value();
  values.font_size = m_font->value();
  values = values.Clamped();
  for (int i = 0; i < 3; ++i) colours[i] = ColorFromRef(static_cast<COLORREF>(m_buttons[i]->Colour()));
  CDialog::accept();
}

}  // namespace kp
