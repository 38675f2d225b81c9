#pragma once
// Annotation property sheets: the graphics page (line colour, style and
// size, round pen, fill colour and transparency, the two arrow ends) and the
// text page (text, border, alignment, font and text colour), put together in
// a tabbed sheet for one object or, nine pages at once, for the five
// default styles.
//
// The pages hold values; the owner fills them before the sheet opens and
// reads them after OK. Cancel leaves the object or the styles as they were,
// the font and text colour the text page's Font button changed included.
#include <QDialog>
#include <QString>

#include <string>
#include <vector>

#include "measure/model/draw_obj.h"

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QSpinBox;
class QTabWidget;

namespace kp {

class CArrowPicker;
class CColourPicker;
class CLinePicker;

// The lines of the text page's box: split at line ends; an empty line or one
// longer than 510 characters becomes a single space; at most 32 lines.
std::vector<std::string> TextPageLines(const QString& text);

// The graphics page (dialog 199, caption "Graphics").
class CLineProperty : public QWidget {
 public:
  explicit CLineProperty(QWidget* parent = nullptr);
  // Values -> controls, and the enable flags; call after filling the values.
  void Load();
  // Controls -> values.
  void Save();

  int transparent = 0;
  int line_width = 1;
  int tail_size = 1, head_size = 1;
  int round_pen = 0;
  int tail_style = 0, head_style = 0, line_style = 0;
  COLORREF line_colour = 0, fill_colour = 0;
  bool arrows_enabled = false, fill_enabled = true, line_style_enabled = false;

  CLinePicker* m_style;
  CArrowPicker *m_head, *m_tail;
  CColourPicker *m_fill, *m_line;
  QSpinBox *m_size, *m_tailSize, *m_headSize;
  QCheckBox *m_round, *m_transparent;
};

// The text page (dialog 200, caption "Text"). The font and text colour are
// edited in place through the two pointers (either may be null: no Font button).
class CTextProperty : public QWidget {
 public:
  explicit CTextProperty(QWidget* parent = nullptr);
  void Load();
  // Takes the text box's lines (by TextPageLines), the border and alignment.
  void Save();
  // The Font button: the font dialog on the referenced font (its height read
  // as tenths: divided by 10, multiplied again afterwards, so it always ends
  // on a multiple of 10).
  void ChooseFont();

  int frame = 0, alignment = 0, text_editable = 1;
  DrawFont* font = nullptr;
  COLORREF* text_colour = nullptr;
  std::vector<std::string> lines;

  QPlainTextEdit* m_text;
  QComboBox *m_border, *m_alignment;
  CColourPicker* m_colour;
};

// The tabbed sheet: no Apply button; tab labels by the number of pages.
class CDrawProperty : public QDialog {
 public:
  CDrawProperty(const QString& title, QWidget* parent);
  void AddPage(QWidget* page);
  // Labels and icons of the tabs (1, 2 or 9 pages), first page active.
  void LabelTabs();
  QTabWidget* Tabs() const { return m_tabs; }

 private:
  QTabWidget* m_tabs;
};

// The graphics page <-> an object's look (the arrow ends for rectangles).
void GetLineProperties(const CDrawObj& obj, CLineProperty& page);
void SetLineProperties(CDrawObj& obj, const CLineProperty& page);

// The style entry an object's sheet stores its look into.
int SheetStyleEntry(const CDrawObj& obj);

// Runs the sheet of one object modally; true on OK (the object and its style
// entry then hold the pages' values).
bool EditObjectProperties(QWidget* parent, CDrawObj& obj);

// The nine-page sheet of the five default styles; true on OK.
bool EditDefaultDrawProperties(QWidget* parent);

}  // namespace kp
