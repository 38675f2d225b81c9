#include "measure/tools/draw_property.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "measure/model/draw_obj.h"
#include "measure/render/draw_painter.h"

namespace kp {

namespace {

QString PatternName(int style) {
  static const char* const names[] = {"Solid",       "Dash",      "Dot",        "Dash Dot",      "Dash Dot Dot",
                                      "Dash Dot x3", "Long Dash", "Sparse Dot", "Long Dash Dot", "Long Dash Dot Dot"};
  return QString::fromLatin1(style >= 0 && style < 10 ? names[style] : "");
}

QString ArrowName(int style) {
  static const char* const names[] = {"No Arrow",      "Arrow",         "Open Arrow",
                                      "Stealth Arrow", "Diamond Arrow", "Oval Arrow"};
  return QString::fromLatin1(names[style]);
}

// A button that shows and chooses a colour.
class ColourButton : public QPushButton {
 public:
  ColourButton(const QString& text, COLORREF colour, QWidget* parent) : QPushButton(text, parent), m_colour(colour) {
    Show();
    connect(this, &QPushButton::clicked, this, [this] {
      const QColor chosen = QColorDialog::getColor(ColorFromRef(m_colour), this);
      if (chosen.isValid()) {
        m_colour = RefFromColor(chosen);
        Show();
      }
    });
  }
  COLORREF Colour() const { return m_colour; }

 private:
  void Show() {
    const QColor c = ColorFromRef(m_colour);
    setStyleSheet(QStringLiteral("background-color: %1; color: %2")
                      .arg(c.name(), c.lightness() < 128 ? QStringLiteral("white") : QStringLiteral("black")));
  }
  COLORREF m_colour;
};

}  // namespace

std::vector<std::string> TextPageLines(const QString& text) {
  QString joined = text;
  joined.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QStringList parts = joined.split(QLatin1Char('\n'));
  // A final line end opens no line of its own.
  if (!parts.isEmpty() && parts.back().isEmpty() && parts.size() > 1) parts.removeLast();
  if (parts.size() == 1 && parts[0].isEmpty()) return {};
  std::vector<std::string> lines;
  for (const QString& part : parts) {
    if (lines.size() == static_cast<size_t>(CDrawText::kMaxLines)) break;
    lines.push_back(part.isEmpty() || part.size() > 510 ? std::string(" ") : part.toStdString());
  }
  return lines;
}

bool EditObjectProperties(QWidget* parent, CDrawObj& obj) {
  auto* text = dynamic_cast<CDrawText*>(&obj);
  auto* rect = dynamic_cast<CDrawRect*>(&obj);
  const bool isArrow = rect && !text && rect->m_shape == kShapeArrow;
  const bool isLine = rect && !text && (rect->m_shape == kShapeLine || rect->m_shape == kShapeArrow);
  const bool plainPen = rect && !text && (rect->m_shape == kShapeRoundRect || rect->m_shape == kShapeEllipse);
  const bool tag = IsTagType(obj.m_type);

  QDialog sheet(parent);
  sheet.setWindowTitle(tag ? QString::fromLatin1(TagPlaceholder(obj.m_type)) : QStringLiteral("Properties"));
  sheet.setObjectName(QStringLiteral("DrawProperty"));
  auto* tabs = new QTabWidget(&sheet);

  // Text page.
  QPlainTextEdit* edit = nullptr;
  QComboBox *border = nullptr, *align = nullptr;
  DrawFont font = text ? text->m_font : DrawFont{};
  COLORREF textColour = text ? text->m_textColor : 0;
  if (text) {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    edit = new QPlainTextEdit(page);
    edit->setObjectName(QStringLiteral("Text"));
    QStringList lines;
    for (const std::string& l : text->Lines()) lines << QString::fromStdString(l);
    edit->setPlainText(lines.join(QLatin1Char('\n')));
    edit->setEnabled(!tag);
    border = new QComboBox(page);
    border->setObjectName(QStringLiteral("Border"));
    border->addItems({QStringLiteral("Rectangle"), QStringLiteral("Round Rectangle"), QStringLiteral("Ellipse"),
                      QStringLiteral("None")});
    border->setCurrentIndex(std::clamp(text->m_shape, 0, 3));
    align = new QComboBox(page);
    align->setObjectName(QStringLiteral("Alignment"));
    align->addItems({QStringLiteral("Center"), QStringLiteral("Left"), QStringLiteral("Right")});
    align->setCurrentIndex(std::clamp(text->m_alignment, 0, 2));
    auto* fontButton = new QPushButton(QStringLiteral("Font"), page);
    QObject::connect(fontButton, &QPushButton::clicked, &sheet, [&] {
      bool ok = false;
      const QFont chosen = QFontDialog::getFont(&ok, FontFromDraw(font), &sheet);
      if (!ok) return;
      font.SetFaceName(chosen.family().toStdString());
      // Stored as ten times the logical height at 96 pixels per inch.
      font.height = -std::max(
          1, chosen.pixelSize() > 0 ? chosen.pixelSize() * 720 / 96 : static_cast<int>(chosen.pointSizeF() * 10));
      font.weight = chosen.bold() ? 700 : 400;
      font.italic = chosen.italic();
      font.underline = chosen.underline();
      font.strike_out = chosen.strikeOut();
    });
    auto* colour = new ColourButton(QStringLiteral("Text Colour"), textColour, page);
    form->addRow(edit);
    form->addRow(QStringLiteral("Border"), border);
    form->addRow(QStringLiteral("Alignment"), align);
    form->addRow(fontButton, colour);
    QObject::connect(&sheet, &QDialog::accepted, &sheet, [&, colour] { textColour = colour->Colour(); });
    tabs->addTab(page, QStringLiteral("Text"));
  }

  // Graphics page.
  auto* page = new QWidget;
  auto* form = new QFormLayout(page);
  auto* transparent = new QCheckBox(QStringLiteral("Transparent"), page);
  transparent->setChecked(!obj.m_fill);
  transparent->setEnabled(!isLine || isArrow);
  auto* size = new QSpinBox(page);
  size->setObjectName(QStringLiteral("Size"));
  size->setRange(0, 100);
  size->setValue(obj.m_penWidthX);
  auto* round = new QCheckBox(QStringLiteral("Round Pen"), page);
  round->setChecked(obj.m_roundPen);
  auto* style = new QComboBox(page);
  style->setObjectName(QStringLiteral("LineStyle"));
  for (int i = 0; i < 10; ++i) style->addItem(PatternName(i));
  style->setCurrentIndex(std::clamp(obj.m_lineStyle, 0, 9));
  style->setEnabled(!plainPen);
  auto* lineColour = new ColourButton(QStringLiteral("Line"), obj.m_penColor, page);
  auto* fillColour = new ColourButton(QStringLiteral("Fill"), obj.m_brushColor, page);
  fillColour->setEnabled(transparent->isEnabled());
  form->addRow(transparent, round);
  form->addRow(QStringLiteral("Size"), size);
  form->addRow(QStringLiteral("Line style"), style);
  form->addRow(lineColour, fillColour);
  QComboBox *headStyle = nullptr, *tailStyle = nullptr;
  QSpinBox *headSize = nullptr, *tailSize = nullptr;
  if (isArrow) {
    auto combo = [page](int value) {
      auto* c = new QComboBox(page);
      for (int i = 0; i < 6; ++i) c->addItem(ArrowName(i));
      c->setCurrentIndex(std::clamp(value, 0, 5));
      return c;
    };
    auto spin = [page](int value) {
      auto* s = new QSpinBox(page);
      s->setRange(1, 100);
      s->setValue(std::clamp(value, 1, 100));
      return s;
    };
    headStyle = combo(rect->m_headStyle);
    tailStyle = combo(rect->m_tailStyle);
    headSize = spin(rect->m_headWidth);
    tailSize = spin(rect->m_tailWidth);
    form->addRow(QStringLiteral("Head"), headStyle);
    form->addRow(QStringLiteral("Head size"), headSize);
    form->addRow(QStringLiteral("Trailer"), tailStyle);
    form->addRow(QStringLiteral("Trailer size"), tailSize);
  }
  tabs->addTab(page, QStringLiteral("Graphics"));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &sheet);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &sheet, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
  auto* layout = new QVBoxLayout(&sheet);
  layout->addWidget(tabs);
  layout->addWidget(buttons);
  if (sheet.exec() != QDialog::Accepted) return false;

  obj.m_fill = transparent->isChecked() ? 0 : 1;
  obj.m_penWidthX = obj.m_penWidthY = size->value();
  obj.m_roundPen = round->isChecked() ? 1 : 0;
  obj.m_lineStyle = style->currentIndex();
  obj.m_penColor = lineColour->Colour();
  obj.m_brushColor = fillColour->Colour();
  if (isArrow) {
    rect->m_headStyle = headStyle->currentIndex();
    rect->m_tailStyle = tailStyle->currentIndex();
    rect->m_headWidth = headSize->value();
    rect->m_tailWidth = tailSize->value();
  }
  if (text) {
    if (!tag) {
      text->ClearLines();
      for (const std::string& l : TextPageLines(edit->toPlainText())) text->AddLine(l);
    }
    text->m_shape = border->currentIndex();
    text->m_alignment = align->currentIndex();
    text->m_font = font;
    text->m_textColor = textColour;
    text->ClampRoundness();
  }
  // The next object of the same kind looks the same.
  int entry = kStyleGraphics;
  if (text)
    entry = tag ? kStyleTag : obj.m_type == kDrawMicrometer ? kStyleMicrometer : obj.m_key ? kStyleMeasure : kStyleText;
  if (obj.m_type == kDrawOverlay) entry = kStyleTag;
  obj.StoreStyle(entry);
  return true;
}

}  // namespace kp
