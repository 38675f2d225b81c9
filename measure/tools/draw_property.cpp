/*
 * Builds the property sheet for drawing objects and runs it either on one object or on the shared
 * default styles. Two page widgets hold plain fields beside their controls: the owner fills the
 * fields, calls Load(), runs the sheet, then calls Save() and copies the fields back. Font and
 * text colour take another way: the text page writes them through pointers into the owner's data
 * while the sheet is open. Both entry functions therefore keep a copy from before and put it back
 * on Cancel. Tab labels are picked by the number of pages, so the order of the AddPage() calls
 * matters.
 */
#include "measure/tools/draw_property.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "measure/render/draw_painter.h"
#include "platform/ui/dialog.h"
#include "workspace/controls/localisation.h"
#include "workspace/controls/pickers.h"

namespace kp {

namespace {

// The tab icons: 0 graphics, 1 text.
QIcon TabIcon(int image) {
  QPixmap pm(16, 16);
  // A new pixmap has undefined contents, so it is cleared before anything is drawn.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  if (image == 0) {
    p.setPen(QPen(QColor(0, 0, 160), 2));
    p.drawLine(2, 13, 13, 2);
    p.setBrush(QColor(255, 200, 0));
    p.drawRect(6, 8, 7, 5);
  } else {
    QFont f;
    f.setPixelSize(14);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(160, 0, 0));
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("A"));
  }
  return QIcon(pm);
}

// Labels carry control ids of their own, so that a language file names them too.
QLabel* Label(const char* text, int id, QWidget* parent) { return ui::MakeControl<QLabel>(parent, text, id); }

// Tab labels and list items, from the string table.
constexpr unsigned kStrLeft = 62025, kStrCenter = 62026, kStrRight = 62027, kStrRectangle = 62028;
constexpr unsigned kStrGraphics = 62070, kStrText = 62071, kStrMicrometer = 62072, kStrMeasurement = 62073,
                   kStrTag = 62074, kStrProperties = 61127;

}  // namespace

// Turns the edit's text into the lines an object stores. "a\r\n\r\nb\n" splits into "a", "", "b",
// "" and comes back as "a", " ", "b": the last empty part is dropped and the inner one becomes a
// space. Empty text, or a single line end, gives no lines at all.
std::vector<std::string> TextPageLines(const QString& text) {
  QString joined = text;
  joined.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QStringList parts = joined.split(QLatin1Char('\n'));
  // A final line end opens no line of its own.
  if (!parts.isEmpty() && parts.back().isEmpty() && parts.size() > 1) parts.removeLast();
  if (parts.size() == 1 && parts[0].isEmpty()) return {};
  std::vector<std::string> lines;
  for (const QString& part : parts) {
    // Lines beyond the object's limit are dropped without notice.
    if (lines.size() == static_cast<size_t>(CDrawText::kMaxLines)) break;
    // A line is stored as a single space when it is empty or longer than 510 UTF-16 units; the
    // length is measured before the conversion to UTF-8.
    lines.push_back(part.isEmpty() || part.size() > 510 ? std::string(" ") : part.toStdString());
  }
  return lines;
}

// ---- CLineProperty ----

namespace {
// Ids of the pages' labels and groups (the pages' own controls are 1175 to 1191).
constexpr int kLineGroup = 1901, kLineColourLabel = 1902, kStyleLabel = 1903, kSizeLabel = 1904, kFillGroup = 1905,
              kFillColourLabel = 1906, kArrowGroup = 1907, kTailLabel = 1908, kTailSizeLabel = 1909,
              kHeadLabel = 1910, kHeadSizeLabel = 1911, kBorderLabel = 1912, kAlignmentLabel = 1913;
}  // namespace

// Only builds the controls. The values stay unset until the owner has filled the fields and called
// Load().
CLineProperty::CLineProperty(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Graphics"));
  setWindowTitle(QStringLiteral("Graphics"));
  ui::SetResourceId(this, 199);
  auto* layout = new QVBoxLayout(this);

  auto* line = ui::MakeControl<QGroupBox>(this, "Line", kLineGroup);
  auto* lg = new QGridLayout(line);
  m_line = new CColourPicker(line);
  m_line->setObjectName(QStringLiteral("LineColour"));
  m_style = new CLinePicker(line);
  m_style->setObjectName(QStringLiteral("LineStyle"));
  m_size = new QSpinBox(line);
  m_size->setObjectName(QStringLiteral("Size"));
  // A spin box pulls a value into its range, so a stored width of 150 loads as 100 and is saved as
  // 100.
  m_size->setRange(0, 100);
  m_round = new QCheckBox(QStringLiteral("Round Pen"), line);
  m_round->setObjectName(QStringLiteral("RoundPen"));
  lg->addWidget(Label("Color", kLineColourLabel, line), 0, 0);
  lg->addWidget(m_line, 0, 1);
  lg->addWidget(Label("Style", kStyleLabel, line), 1, 0);
  lg->addWidget(m_style, 1, 1);
  lg->addWidget(Label("Size", kSizeLabel, line), 2, 0);
  lg->addWidget(m_size, 2, 1);
  lg->addWidget(m_round, 3, 1);
  layout->addWidget(line);

  auto* fill = ui::MakeControl<QGroupBox>(this, "Fill", kFillGroup);
  auto* fg = new QGridLayout(fill);
  m_fill = new CColourPicker(fill);
  m_fill->setObjectName(QStringLiteral("FillColour"));
  m_transparent = new QCheckBox(QStringLiteral("Transparent"), fill);
  m_transparent->setObjectName(QStringLiteral("Transparent"));
  fg->addWidget(Label("Color", kFillColourLabel, fill), 0, 0);
  fg->addWidget(m_fill, 0, 1);
  fg->addWidget(m_transparent, 1, 1);
  layout->addWidget(fill);

  auto* arrow = ui::MakeControl<QGroupBox>(this, "Arrow", kArrowGroup);
  auto* ag = new QGridLayout(arrow);
  m_tail = new CArrowPicker(false, arrow);
  m_tail->setObjectName(QStringLiteral("TailStyle"));
  m_head = new CArrowPicker(true, arrow);
  m_head->setObjectName(QStringLiteral("HeadStyle"));
  m_tailSize = new QSpinBox(arrow);
  m_tailSize->setObjectName(QStringLiteral("TailSize"));
  // Arrow sizes start at 1, unlike the line size: a stored 0 loads as 1, and Save() then returns
  // 1.
  m_tailSize->setRange(1, 100);
  m_headSize = new QSpinBox(arrow);
  m_headSize->setObjectName(QStringLiteral("HeadSize"));
  m_headSize->setRange(1, 100);
  ag->addWidget(Label("Trailer Style", kTailLabel, arrow), 0, 0);
  ag->addWidget(m_tail, 0, 1);
  ag->addWidget(Label("Size", kTailSizeLabel, arrow), 0, 2);
  ag->addWidget(m_tailSize, 0, 3);
  ag->addWidget(Label("Head  Style", kHeadLabel, arrow), 1, 0);
  ag->addWidget(m_head, 1, 1);
  ag->addWidget(Label("Size", kHeadSizeLabel, arrow), 1, 2);
  ag->addWidget(m_headSize, 1, 3);
  layout->addWidget(arrow);
  layout->addStretch(1);

  const std::pair<QWidget*, int> ids[] = {{m_line, 1175},     {m_style, 1176},    {m_size, 1177},
                                          {m_round, 1179},    {m_fill, 1180},     {m_transparent, 1181},
                                          {m_tail, 1182},     {m_tailSize, 1183}, {m_head, 1185},
                                          {m_headSize, 1186}};
  // Must run before the next loop, which reads the colour pickers' ids back from the widgets.
  for (auto [w, id] : ids) ui::SetControlId(w, id);
  // The pickers also take the id through a method of their own, besides the one set on the widget.
  for (CColourPicker* c : {m_line, m_fill}) c->SetControlId(ui::ControlId(c));
  m_style->SetControlId(1176);
  m_tail->SetControlId(1182);
  m_head->SetControlId(1185);
  // Localised when made, before the owner's values reach the controls.
  ui::RunDialogOpenHook(this);
}

// Copies the fields into the controls, so the owner has to set them first, the three *_enabled
// switches included. Changing a field afterwards has no effect on the screen until Load() runs
// again.
void CLineProperty::Load() {
  m_line->SetColour(line_colour);
  m_fill->SetColour(fill_colour);
  m_style->SetStyle(line_style);
  m_size->setValue(line_width);
  m_round->setChecked(round_pen != 0);
  m_transparent->setChecked(transparent != 0);
  m_tail->SetStyle(tail_style);
  m_head->SetStyle(head_style);
  m_tailSize->setValue(tail_size);
  m_headSize->setValue(head_size);
  // The element type is spelled out because pickers and spin boxes are different classes and the
  // list type could not be deduced.
  for (QWidget* w : std::initializer_list<QWidget*>{m_tail, m_head, m_tailSize, m_headSize}) w->setEnabled(arrows_enabled);
  m_fill->setEnabled(fill_enabled);
  m_transparent->setEnabled(fill_enabled);
  m_style->setEnabled(line_style_enabled);
}

// Reads disabled controls as well. They still hold what Load() put there, so a setting the user
// could not reach goes back as it was shown.
void CLineProperty::Save() {
  line_colour = m_line->Colour();
  fill_colour = m_fill->Colour();
  line_style = m_style->Style();
  line_width = m_size->value();
  round_pen = m_round->isChecked() ? 1 : 0;
  transparent = m_transparent->isChecked() ? 1 : 0;
  tail_style = m_tail->Style();
  head_style = m_head->Style();
  tail_size = m_tailSize->value();
  head_size = m_headSize->value();
}

// ---- CTextProperty ----

CTextProperty::CTextProperty(QWidget* parent) : QWidget(parent) {
  // The page starts without font and colour targets in use: the owner sets the `font` and
  // `text_colour` pointers later, and the handlers below test them when they run.
  setObjectName(QStringLiteral("TextPage"));
  setWindowTitle(QStringLiteral("Text"));
  ui::SetResourceId(this, 200);
  auto* grid = new QGridLayout(this);
  m_text = new QPlainTextEdit(this);
  m_text->setObjectName(QStringLiteral("Text"));
  m_border = new QComboBox(this);
  m_border->setObjectName(QStringLiteral("Border"));
  // The index in this list is the stored frame value, and the string ids count up from
  // kStrRectangle in the same order. Moving an entry would change the meaning of saved objects.
  const char* const borders[] = {"Rectangle", "Round Rectangle", "Ellipse", "None"};
  for (unsigned i = 0; i < 4; ++i) m_border->addItem(LangText(kStrRectangle + i, borders[i]));
  m_alignment = new QComboBox(this);
  m_alignment->setObjectName(QStringLiteral("Alignment"));
  // Here too the index is the stored value: 0 centre, 1 left, 2 right. The string ids run left,
  // centre, right, so they cannot be counted up as for the borders.
  m_alignment->addItems(
      {LangText(kStrCenter, "Center"), LangText(kStrLeft, "Left"), LangText(kStrRight, "Right")});
  auto* fontButton = new QPushButton(QStringLiteral("Font"), this);
  fontButton->setObjectName(QStringLiteral("Font"));
  // The font dialog here has no colour of its own: the colour sits beside it.
  m_colour = new CColourPicker(this);
  m_colour->setObjectName(QStringLiteral("TextColour"));
  m_colour->SetDefaultText(QString());
  grid->addWidget(m_text, 0, 0, 1, 4);
  grid->addWidget(Label("Border", kBorderLabel, this), 1, 0);
  grid->addWidget(m_border, 1, 1);
  grid->addWidget(Label("Alignment", kAlignmentLabel, this), 1, 2);
  grid->addWidget(m_alignment, 1, 3);
  grid->addWidget(fontButton, 2, 0);
  grid->addWidget(m_colour, 2, 1);
  ui::SetControlId(m_text, 1189);
  ui::SetControlId(m_border, 1190);
  ui::SetControlId(m_alignment, 1191);
  ui::SetControlId(fontButton, 1188);
  ui::RunDialogOpenHook(this);
  connect(fontButton, &QPushButton::clicked, this, [this] { ChooseFont(); });
  // An accepted colour goes straight to the owner's data, not through Save(). Undoing it on Cancel
  // is the owner's task.
  m_colour->SetNotify([this](int message, PickerValue value, int) {
    if (message == kColourMessages.accepted && text_colour) *text_colour = value;
  });
}

// Joins the lines with plain line feeds, the form that TextPageLines() takes apart again in
// Save().
void CTextProperty::Load() {
  QStringList joined;
  for (const std::string& l : lines) joined << QString::fromStdString(l);
  m_text->setPlainText(joined.join(QLatin1Char('\n')));
  m_text->setEnabled(text_editable != 0);
  // Values outside the list are pulled in: a frame of 7 selects entry 3, "None", and Save() then
  // stores 3. Without this a combo box would have no selection and report -1.
  m_border->setCurrentIndex(std::clamp(frame, 0, 3));
  m_alignment->setCurrentIndex(std::clamp(alignment, 0, 2));
  m_colour->setEnabled(text_colour != nullptr);
  if (text_colour) m_colour->SetColour(*text_colour);
}

// Rebuilds `lines` even when the text was not editable, so the owner decides whether to use them.
// Font and colour are missing here because they have already been written.
void CTextProperty::Save() {
  lines = TextPageLines(m_text->toPlainText());
  frame = m_border->currentIndex();
  alignment = m_alignment->currentIndex();
}

// Works directly on the owner's font. Its height is scaled down by ten on entry and up again in
// the last line, which runs whether or not a font was chosen; a return in between would leave the
// height ten times too small.
void CTextProperty::ChooseFont() {
  if (!font || !text_colour) return;
  font->height /= 10;
  // The font dialog gets a copy at full scale, while the original stays scaled down until the end.
  DrawFont shown = *font;
  shown.height *= 10;
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, FontFromDraw(shown), this);
  if (ok) {
    font->SetFaceName(chosen.family().toStdString());
    // Back to the logical height at 96 pixels per inch (the stored unit is a tenth of it).
    const int px = chosen.pixelSize() > 0 ? chosen.pixelSize() : static_cast<int>(chosen.pointSizeF() * 96 / 72);
    // 16 pixels give 16 * 72 / 96 = 12, stored as -12 and scaled to -120 below. A font chosen in
    // points takes the detour through pixels: 12 points make 16. The lower bound of 1 matters for
    // tiny fonts, as 1 * 72 / 96 is 0 in whole numbers.
    font->height = -std::max(1, px * 72 / 96);
    // Only two weights are kept: whatever Qt calls bold becomes 700, the rest 400.
    font->weight = chosen.bold() ? 700 : 400;
    font->italic = chosen.italic();
    font->underline = chosen.underline();
    font->strike_out = chosen.strikeOut();
  }
  font->height *= 10;
}

// ---- CDrawProperty ----

CDrawProperty::CDrawProperty(const QString& title, QWidget* parent) : QDialog(parent) {
  setWindowTitle(title);
  setObjectName(QStringLiteral("DrawProperty"));
  m_tabs = new QTabWidget(this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_tabs);
  layout->addWidget(buttons);
}

// The tab widget becomes the page's parent, which is why pages are created without one and never
// deleted by hand. The window title serves as the label until LabelTabs() replaces it.
void CDrawProperty::AddPage(QWidget* page) { m_tabs->addTab(page, page->windowTitle()); }

// Call after the last AddPage(), since the number of tabs selects the labels: one page for a
// shape, two for an object with text, nine for the default styles.
void CDrawProperty::LabelTabs() {
  struct Tab {
    QString label;
    int image;
  };
  const QString graphics = LangText(kStrGraphics, "Graphics"), text = LangText(kStrText, "Text"),
                micrometer = LangText(kStrMicrometer, "Micrometer"),
                measurement = LangText(kStrMeasurement, "Measurement"), tag = LangText(kStrTag, "Tag");
  std::vector<Tab> tabs;
  switch (m_tabs->count()) {
    case 1:
      tabs = {{graphics, 0}};
      break;
    case 2:
      tabs = {{text, 0}, {graphics, 1}};
      break;
    case 9:
      // One graphics page, then a graphics and text pair for each of four kinds, in the order
      // EditDefaultDrawProperties() adds them. A further kind would make eleven tabs, match no
      // case and keep the plain window titles.
      tabs = {{graphics, 0},    {text, 0},        {text, 1}, {micrometer, 0}, {micrometer, 1},
              {measurement, 0}, {measurement, 1}, {tag, 0},  {tag, 1}};
      break;
    default:
      break;
  }
  for (size_t i = 0; i < tabs.size(); ++i) {
    m_tabs->setTabText(static_cast<int>(i), tabs[i].label);
    m_tabs->setTabIcon(static_cast<int>(i), TabIcon(tabs[i].image));
  }
  m_tabs->setCurrentIndex(0);
}

// ---- Objects ----

void GetLineProperties(const CDrawObj& obj, CLineProperty& page) {
  // The page asks for "transparent" where the object stores "filled", so the flag is inverted here
  // and again in SetLineProperties().
  page.transparent = obj.m_fill ? 0 : 1;
  page.line_width = obj.m_penWidthX;
  page.round_pen = obj.m_roundPen;
  page.line_style = obj.m_lineStyle;
  page.line_colour = obj.m_penColor;
  page.fill_colour = obj.m_brushColor;
  // Arrow ends exist only on CDrawRect and classes derived from it; for other objects the page
  // keeps the values it had.
  if (const auto* rect = dynamic_cast<const CDrawRect*>(&obj)) {
    page.tail_size = rect->m_tailWidth;
    page.head_size = rect->m_headWidth;
    page.tail_style = rect->m_tailStyle;
    page.head_style = rect->m_headStyle;
  }
}

void SetLineProperties(CDrawObj& obj, const CLineProperty& page) {
  obj.m_fill = page.transparent ? 0 : 1;
  // The page has one width for both pen directions. Reading takes the X value, so an object with
  // different widths gets equal ones once the sheet is accepted.
  obj.m_penWidthX = obj.m_penWidthY = page.line_width;
  obj.m_roundPen = page.round_pen;
  obj.m_lineStyle = page.line_style;
  obj.m_penColor = page.line_colour;
  obj.m_brushColor = page.fill_colour;
  if (auto* rect = dynamic_cast<CDrawRect*>(&obj)) {
    rect->m_tailWidth = page.tail_size;
    rect->m_headWidth = page.head_size;
    rect->m_tailStyle = page.tail_style;
    rect->m_headStyle = page.head_style;
  }
}

// Chooses which default style an object belongs to. A text object with a nonzero m_key counts as a
// measurement and one with key 0 as plain text; shapes without a case of their own fall under
// graphics.
int SheetStyleEntry(const CDrawObj& obj) {
  if (obj.m_type == kDrawMicrometer) return kStyleMicrometer;
  if (IsTagType(obj.m_type)) return kStyleTag;
  if (obj.m_type == kDrawText) return obj.m_key != 0 ? kStyleMeasure : kStyleText;
  return kStyleGraphics;
}

// Returns true only when the sheet was accepted and the object updated. Overlays are refused
// before any window opens.
bool EditObjectProperties(QWidget* parent, CDrawObj& obj) {
  if (obj.m_type == kDrawOverlay) return false;  // the logo has no sheet
  auto* text = dynamic_cast<CDrawText*>(&obj);
  auto* rect = dynamic_cast<CDrawRect*>(&obj);
  const int entry = SheetStyleEntry(obj);
  const bool tag = IsTagType(obj.m_type);

  CDrawProperty sheet(tag ? QString::fromLatin1(TagPlaceholder(obj.m_type)) : LangText(kStrProperties, "Properties"),
                      parent);
  auto* graphics = new CLineProperty;
  GetLineProperties(obj, *graphics);
  CTextProperty* textPage = nullptr;
  // Taken before the text page gets its pointers, because from then on the Font button and the
  // colour picker change the object itself.
  const DrawFont startFont = text ? text->m_font : DrawFont{};
  const COLORREF startColour = text ? text->m_textColor : 0;
  if (text) {
    text->EnsureMinSize(16, 16);
    textPage = new CTextProperty;
    textPage->lines = text->Lines();
    textPage->frame = text->m_shape;
    textPage->alignment = text->m_alignment;
    textPage->font = &text->m_font;
    textPage->text_colour = &text->m_textColor;
    // Tags and micrometers show their text without letting the user edit it. For a micrometer,
    // CDlgMicrometer::accept() composes the line from length and unit.
    textPage->text_editable = (tag || obj.m_type == kDrawMicrometer) ? 0 : 1;
    textPage->Load();
    graphics->arrows_enabled = false;
    graphics->fill_enabled = true;
    graphics->line_style_enabled = true;
    sheet.AddPage(textPage);
  } else {
    const int shape = rect ? rect->m_shape : -1;  // -1: polygon
    // Only an arrow has ends to style, a line has nothing to fill, and round rectangles and
    // ellipses take no line style. A polygon, with shape -1, gets fill and line style but no
    // arrows.
    graphics->arrows_enabled = shape == kShapeArrow;
    graphics->fill_enabled = shape != kShapeLine;
    graphics->line_style_enabled = shape != kShapeRoundRect && shape != kShapeEllipse;
  }
  graphics->Load();
  sheet.AddPage(graphics);
  sheet.LabelTabs();
  // The sheet lives on the stack and owns the pages, so they can still be read after exec()
  // returns, up to the end of this function.
  if (sheet.exec() != QDialog::Accepted) {
    // The Font button wrote into the object; a cancelled sheet takes it back.
    if (text) {
      text->m_font = startFont;
      text->m_textColor = startColour;
    }
    return false;
  }
  // Save() has to come first: SetLineProperties() reads the page's fields, not its controls.
  graphics->Save();
  SetLineProperties(obj, *graphics);
  if (text) {
    textPage->Save();
    text->ClampRoundness();
    // The page's Save() has refilled `lines` in any case; this test keeps the text of tags and
    // micrometers from being replaced by what the edit showed.
    if (textPage->text_editable) {
      text->ClearLines();
      for (const std::string& l : textPage->lines) text->AddLine(l);
    }
    // The border choice is stored as the object's shape, so the order of the Border list and the
    // shape numbers have to agree.
    text->m_shape = textPage->frame;
    text->m_alignment = textPage->alignment;
    text->ClampRoundness();
  }
  // The next object of the same kind looks the same.
  obj.StoreStyle(entry);
  return true;
}

// Edits the shared style table in place. The reference is the live table and `start` a full copy,
// which Cancel writes back because fonts and colours may have changed while the sheet was open.
bool EditDefaultDrawProperties(QWidget* parent) {
  std::array<DrawStyle, kStyleCount>& styles = DrawStyles();
  const std::array<DrawStyle, kStyleCount> start = styles;
  CDrawProperty sheet(LangText(kStrProperties, "Properties"), parent);
  sheet.setObjectName(QStringLiteral("DefaultDrawProperty"));
  std::array<CLineProperty*, kStyleCount> graphics{};
  // Starts out as null pointers. The graphics entry stays null, and the loop after OK relies on
  // that to skip its text part.
  std::array<CTextProperty*, kStyleCount> texts{};
  for (int i = 0; i < kStyleCount; ++i) {
    DrawStyle& s = styles[i];
    auto* g = new CLineProperty;
    g->round_pen = s.round;
    g->transparent = s.shine;
    g->line_width = s.line_width;
    g->line_style = s.line_style;
    g->line_colour = s.line_color;
    g->fill_colour = s.fill_color;
    g->tail_size = s.tail_width;
    g->tail_style = s.tail_style;
    g->head_size = s.head_width;
    g->head_style = s.head_style;
    // A default style belongs to no particular shape, so fill and line style are open in all
    // entries; arrow ends are offered for graphics alone.
    g->fill_enabled = true;
    g->line_style_enabled = true;
    g->arrows_enabled = i == kStyleGraphics;
    g->Load();
    graphics[i] = g;
    if (i == kStyleGraphics) continue;
    auto* t = new CTextProperty;
    t->font = &s.font;
    t->text_colour = &s.text_color;
    t->frame = s.text_bound;
    t->alignment = s.text_align;
    // A style holds no text, so the edit stays empty and disabled, and the `lines` that Save()
    // produces are not used.
    t->text_editable = 0;
    t->Load();
    texts[i] = t;
  }
  // Relies on kStyleGraphics being entry 0, the one without a text page. With another entry in
  // that place, the loop below would pass a null page to AddPage().
  sheet.AddPage(graphics[0]);
  for (int i = 1; i < kStyleCount; ++i) {
    sheet.AddPage(graphics[i]);
    sheet.AddPage(texts[i]);
  }
  sheet.LabelTabs();
  if (sheet.exec() != QDialog::Accepted) {
    styles = start;
    return false;
  }
  for (int i = 0; i < kStyleCount; ++i) {
    DrawStyle& s = styles[i];
    CLineProperty* g = graphics[i];
    // The page must be saved before its fields are copied, as they still hold the values from
    // before the sheet opened.
    g->Save();
    s.round = g->round_pen;
    s.shine = g->transparent;
    s.line_width = g->line_width;
    s.line_style = g->line_style;
    s.line_color = g->line_colour;
    s.fill_color = g->fill_colour;
    s.tail_width = g->tail_size;
    s.tail_style = g->tail_style;
    s.head_width = g->head_size;
    s.head_style = g->head_style;
    // Only border and alignment are left to copy; font and text colour already sit in the style
    // through the pointers set above.
    if (CTextProperty* t = texts[i]) {
      t->Save();
      s.text_bound = t->frame;
      s.text_align = t->alignment;
    }
  }
  return true;
}

}  // namespace kp
