#pragma once
// Drop-down pickers: a button that shows a value and, when clicked, opens a
// popup of choices under itself. Three kinds share one button and one popup
// base: the colour picker (40 named colours, an optional default row on top
// and an optional custom row that opens the colour dialog), the arrow-end
// picker (six end styles, head or tail kind) and the line-style picker (nine
// dash styles). Colour cells of a grid open the same colour popup (below).
//
// Protocol, the same for all three. The button reports to its owner through
// Notify(message, value, control id), value being the colour (0x00BBGGRR or
// kClrDefault) or the style number:
//   changed  the popup's value under the pointer or keys moved
//   dropped  the popup opened (value: the picker's value)
//   closed   the popup went away, always before accepted or cancelled
//   accepted the value was chosen (the picker now holds it)
//   cancelled the choice was abandoned (the picker keeps its old value)
// The message numbers per kind are in PickerMessages below.
//
// Popup: the pointer hovers and selects an item (each selection sends
// changed); a button release inside the popup accepts, outside cancels;
// Enter and Space accept, Escape cancels, the arrow keys move as the Move
// functions below say. A popup that would pass the screen's bottom opens
// above its picker. The popup deletes itself once it has reported.
//
// GUI thread only.
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace kp {

using PickerValue = std::uint32_t;
inline constexpr PickerValue kClrDefault = 0xFF000000;  // "no colour"

// Between a COLORREF (0x00BBGGRR) and a QColor.
QColor FromColorRef(PickerValue colour);
PickerValue ToColorRef(const QColor& colour);

struct PickerMessages {
  int changed, dropped, closed, accepted, cancelled;
};
inline constexpr PickerMessages kColourMessages{2025, 2026, 2027, 2028, 2029};
inline constexpr PickerMessages kArrowMessages{2035, 2036, 2037, 2038, 2039};
inline constexpr PickerMessages kLineMessages{2040, 2041, 2042, 2043, 2044};

// ---- Pure parts (the popups use them; tests check them) ----

struct PaletteColour {
  PickerValue colour;  // 0x00BBGGRR
  const char* name;    // the cell's tooltip, never translated
};
// The 40 colours, 8 per row.
const std::array<PaletteColour, 40>& ColourPalette();

// Colour popup items: 0..39 the cells, kDefaultRow, kCustomRow, kNoItem.
inline constexpr int kNoItem = -1;
inline constexpr int kCustomRow = -2;
inline constexpr int kDefaultRow = -3;
enum class PopupKey { kLeft, kUp, kRight, kDown };

// The item marked when the colour popup opens.
int ColourInitialItem(PickerValue colour, PickerValue defaultColour, bool hasDefault, bool hasCustom);
// The colour popup's item after a key.
int ColourMove(int item, PopupKey key, bool hasDefault, bool hasCustom);
// The arrow popup's item (6 items in 3 columns; kNoItem for none).
int ArrowMove(int item, PopupKey key);
// The line popup's row (9 rows; kNoItem for none); Left and Right do nothing.
int LineMove(int row, PopupKey key);

// Where a popup of `size` opens below a picker whose screen rectangle is
// `picker`, kept on `screen`: shifted left or right into it, and above the
// picker when it would pass the bottom.
QPoint PlacePopup(const QRect& picker, const QSize& size, const QRect& screen);

// The nine arrow-end pictures, 22 x 18, transparent around the drawing: a
// plain end, filled arrow, open arrow, stealth, filled diamond, filled
// circle, open triangle, open diamond, open circle. Head pictures point
// right, tail pictures left.
QPixmap ArrowPicture(int index, bool head);
// A 3-pixel black line of `style` across `rect`'s vertical centre, its
// pattern made with round ends at width w.
void PaintLineStyle(class QPainter& painter, const QRect& rect, int style, int w);

// ---- The popup base ----

class CPickerPopup : public QWidget {
 public:
  // owner receives Report(message, value); id is passed back as the
  // popup's id.
  using Report = std::function<void(int message, PickerValue value)>;
  CPickerPopup(const PickerMessages& messages, PickerValue initial, Report report);
  ~CPickerPopup() override;

  int Hovered() const { return m_hovered; }
  int Chosen() const { return m_chosen; }
  PickerValue Current() const { return m_current; }
  // Opens below `picker` (screen coordinates), kept on its screen. When a
  // mouse button is down at that moment (the popup opened on a press), its
  // release is not taken as a choice.
  void OpenAt(const QRect& picker);
  // Opens with its top-left corner at `point` (screen coordinates), kept on
  // its screen; above the point when it would pass the bottom.
  void OpenAtPoint(const QPoint& point) { OpenAt(QRect(point, QSize(1, 0))); }
  // Moves to item and selects it (redraw, current value, changed).
  void SelectItem(int item);
  void Accept();
  void Cancel();

 protected:
  // The items of the kind.
  virtual int ItemAt(const QPoint& p) const = 0;
  virtual QRect ItemRect(int item) const = 0;
  virtual void PaintItem(QPainter& painter, int item, const QRect& rect) = 0;
  virtual QList<int> Items() const = 0;
  virtual int Move(int item, PopupKey key) const = 0;
  // The value of an item; false for one without a value of its own.
  virtual bool ValueOf(int item, PickerValue& value) const = 0;
  // Before reporting an accept: the colour popup's custom row asks the
  // colour dialog here; false turns the accept into a cancel.
  virtual bool ConfirmAccept() { return true; }
  // The highlighted or sunken cell frame shared by the kinds.
  void PaintCellFrame(QPainter& painter, int item, const QRect& rect) const;
  void SetChosen(int item) { m_chosen = item; }
  void SetCurrent(PickerValue value) { m_current = value; }
  // The tooltip of an item; empty for none.
  virtual QString ToolTipOf(int item) const;

  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool event(QEvent* e) override;

  int m_margin;
  PickerValue m_initial;

 private:
  void Finish(bool accept);
  PickerMessages m_messages;
  Report m_report;
  PickerValue m_current;
  int m_hovered = kNoItem;
  int m_chosen = kNoItem;
  bool m_finished = false;
  bool m_openingRelease = false;
};

class CColourPopupWnd : public CPickerPopup {
 public:
  CColourPopupWnd(PickerValue colour, PickerValue defaultColour, const QString& defaultText,
                  const QString& customText, Report report);
  QRect DefaultRowRect() const { return m_defaultRect; }
  QRect CustomRowRect() const { return m_customRect; }
  // Replaces the colour dialog (tests): returns true with a colour, false when cancelled.
  static std::function<bool(PickerValue initial, PickerValue& chosen)>& ColourDialog();

 protected:
  int ItemAt(const QPoint& p) const override;
  QRect ItemRect(int item) const override;
  void PaintItem(QPainter& painter, int item, const QRect& rect) override;
  QList<int> Items() const override;
  int Move(int item, PopupKey key) const override;
  bool ValueOf(int item, PickerValue& value) const override;
  bool ConfirmAccept() override;
  QString ToolTipOf(int item) const override;

 private:
  PickerValue m_default;
  QString m_defaultText, m_customText;
  QRect m_defaultRect, m_customRect;
  int m_box;
  int m_top;  // the palette's top edge
};

class CArrowWnd : public CPickerPopup {
 public:
  CArrowWnd(int style, bool head, Report report);
  static constexpr int kCell = 30;

 protected:
  int ItemAt(const QPoint& p) const override;
  QRect ItemRect(int item) const override;
  void PaintItem(QPainter& painter, int item, const QRect& rect) override;
  QList<int> Items() const override;
  int Move(int item, PopupKey key) const override { return ArrowMove(item, key); }
  bool ValueOf(int item, PickerValue& value) const override;
  QString ToolTipOf(int item) const override;

 private:
  bool m_head;
};

class CLineWnd : public CPickerPopup {
 public:
  CLineWnd(int style, Report report);
  static constexpr int kRowWidth = 85, kRowHeight = 20, kRows = 9;

 protected:
  int ItemAt(const QPoint& p) const override;
  QRect ItemRect(int item) const override;
  void PaintItem(QPainter& painter, int item, const QRect& rect) override;
  QList<int> Items() const override;
  int Move(int item, PopupKey key) const override { return LineMove(item, key); }
  bool ValueOf(int item, PickerValue& value) const override;
  QString ToolTipOf(int item) const override;
};

// ---- The picker button base ----

class CPickerButton : public QPushButton {
 public:
  using Notify = std::function<void(int message, PickerValue value, int controlId)>;
  CPickerButton(const PickerMessages& messages, QWidget* parent);

  void SetNotify(Notify notify) { m_notify = std::move(notify); }
  void SetControlId(int id) { m_controlId = id; }
  int ControlId() const { return m_controlId; }
  bool IsDroppedDown() const { return m_droppedDown; }
  void SetTrackSelection(bool on) { m_track = on; }
  // The open popup, or null.
  CPickerPopup* Popup() const { return m_popup; }
  QSize sizeHint() const override;
  QRect ArrowRect() const;

 protected:
  virtual PickerValue Value() const = 0;
  virtual void SetValue(PickerValue value) = 0;
  virtual CPickerPopup* MakePopup(CPickerPopup::Report report) = 0;
  // The face inside the sunken edge, less the arrow box.
  virtual void PaintFace(QPainter& painter, const QRect& face) = 0;
  void paintEvent(QPaintEvent*) override;

 private:
  void DropDown();
  void FromPopup(int message, PickerValue value);
  PickerMessages m_messages;
  Notify m_notify;
  int m_controlId = 0;
  bool m_droppedDown = false;
  bool m_track = false;
  CPickerPopup* m_popup = nullptr;
};

class CColourPicker : public CPickerButton {
 public:
  explicit CColourPicker(QWidget* parent = nullptr);
  // mode 1: the value is the text colour; 2 (default): the background colour.
  void SetMode(int mode) { m_mode = mode; }
  PickerValue Colour() const { return Value(); }
  void SetColour(PickerValue colour) { SetValue(colour); }
  void SetDefaultColour(PickerValue colour) { m_default = colour; }
  // A null or empty text hides its row.
  void SetDefaultText(const QString& text) { m_defaultText = text; }
  void SetCustomText(const QString& text) { m_customText = text; }

 protected:
  PickerValue Value() const override { return m_mode == 1 ? m_text : m_background; }
  void SetValue(PickerValue value) override;
  CPickerPopup* MakePopup(CPickerPopup::Report report) override;
  void PaintFace(QPainter& painter, const QRect& face) override;

 private:
  int m_mode = 2;
  PickerValue m_background = kClrDefault, m_text = kClrDefault;
  PickerValue m_default = 0xFFFFFF;
  QString m_defaultText = QStringLiteral("Automatic"), m_customText = QStringLiteral("More Colors...");
};

class CArrowPicker : public CPickerButton {
 public:
  // head: the picker of the (left, top) end, pictures pointing right.
  explicit CArrowPicker(bool head, QWidget* parent = nullptr);
  int Style() const { return static_cast<int>(m_style); }
  void SetStyle(int style) { SetValue(static_cast<PickerValue>(style)); }
  bool IsHead() const { return m_head; }

 protected:
  PickerValue Value() const override { return m_style; }
  void SetValue(PickerValue value) override;
  CPickerPopup* MakePopup(CPickerPopup::Report report) override;
  void PaintFace(QPainter& painter, const QRect& face) override;

 private:
  bool m_head;
  PickerValue m_style = 0;
};

class CLinePicker : public CPickerButton {
 public:
  explicit CLinePicker(QWidget* parent = nullptr);
  int Style() const { return static_cast<int>(m_style); }
  void SetStyle(int style) { SetValue(static_cast<PickerValue>(style)); }

 protected:
  PickerValue Value() const override { return m_style; }
  void SetValue(PickerValue value) override;
  CPickerPopup* MakePopup(CPickerPopup::Report report) override;
  void PaintFace(QPainter& painter, const QRect& face) override;

 private:
  PickerValue m_style = 0;
};

// ---- Colour cells of a grid ----
// A cell's colour is its background (Qt::BackgroundRole); a cell without one
// is drawn as a plain cell (and a colour cell without one opens nothing).

// A colour swatch: the cell filled with its background colour.
class CGridCellStaticColor : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A colour the user picks: the background colour with a drop-down arrow at
// the right edge. Starting to edit it (the view's edit triggers) opens the
// colour popup at the cell's top-left corner with the cell's colour, the
// default row standing for the background of column `defaultColumn` of the
// same row (black when that cell has none). When the popup closes, the
// accepted colour, or the starting one on cancel, becomes the cell's
// background, then Notify gets 2028 or 2029 with the colour and the row.
class CGridCellColor : public QStyledItemDelegate {
 public:
  using Notify = std::function<void(int message, PickerValue colour, int row)>;
  CGridCellColor(int defaultColumn, const QString& defaultText, const QString& customText, QObject* parent = nullptr);
  void SetNotify(Notify notify) { m_notify = std::move(notify); }
  // The open popup, or null.
  CColourPopupWnd* Popup() const { return m_popup.data(); }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // Opens the popup instead of an editor widget: returns null.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  int m_defaultColumn;
  QString m_defaultText, m_customText;
  Notify m_notify;
  mutable QPointer<CColourPopupWnd> m_popup;
};

// Tooltips of the arrow and line popups.
const char* ArrowStyleName(int style);
const char* LineStyleName(int style);

}  // namespace kp
