/*
 * Builds drop-down value pickers in which a button creates a popup and learns everything from it
 * through one callback carrying a message number and a value. The popup base owns the selection,
 * the input handling and the single final report, while its subclasses supply layout, values and
 * painting for numbered items. Movement, placement and drawing sit in free functions that depend
 * on their arguments rather than on popup state. A final report passes through the button, which
 * drops its popup pointer, stores the value and then notifies the owner. The grid delegate opens
 * the same colour popup without a button and writes the result to the model.
 */
#include "workspace/controls/pickers.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QColorDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QToolTip>
#include <qdrawutil.h>

#include <algorithm>

#include "measure/model/draw_obj.h"

namespace kp {

namespace {

constexpr int kEdge = 2;  // the system's edge width
// The layout takes kColours / kColumns as the row count, here 5, so the number of colours has to
// stay a multiple of the columns and equal to the size of the palette array.
constexpr int kColours = 40, kColumns = 8;

// Red sits in the low byte: Brown, Rgb(165, 42, 0), becomes 0x00002AA5.
constexpr PickerValue Rgb(int r, int g, int b) { return PickerValue(r) | (PickerValue(g) << 8) | (PickerValue(b) << 16); }

}  // namespace

// The top byte is ignored, so kClrDefault (0xFF000000) would come out as plain black. Code that
// must tell "no colour" from black has to compare the value before converting it.
QColor FromColorRef(PickerValue c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
// Alpha is dropped, and the top byte of the result stays zero, so no real colour can collide with
// kClrDefault.
PickerValue ToColorRef(const QColor& c) {
  return PickerValue(c.red()) | (PickerValue(c.green()) << 8) | (PickerValue(c.blue()) << 16);
}

const std::array<PaletteColour, 40>& ColourPalette() {
  // A colour's position is its item number: it fixes the cell's row and column, its tooltip and
  // the way the keys move. Reordering entries therefore moves cells on screen but leaves stored
  // values alone, since those are colours and not indices.
  static const std::array<PaletteColour, 40> palette = {{
      {Rgb(0, 0, 0), "Black"},
      {Rgb(165, 42, 0), "Brown"},
      {Rgb(0, 64, 64), "Dark Olive Green"},
      {Rgb(0, 85, 0), "Dark Green"},
      {Rgb(0, 0, 94), "Dark Teal"},
      {Rgb(0, 0, 139), "Dark blue"},
      {Rgb(75, 0, 130), "Indigo"},
      {Rgb(40, 40, 40), "Dark grey"},
      {Rgb(139, 0, 0), "Dark red"},
      {Rgb(255, 104, 32), "Orange"},
      {Rgb(139, 139, 0), "Dark yellow"},
      {Rgb(0, 147, 0), "Green"},
      {Rgb(56, 142, 142), "Teal"},
      {Rgb(0, 0, 255), "Blue"},
      {Rgb(123, 123, 192), "Blue-grey"},
      {Rgb(102, 102, 102), "Grey - 40"},
      {Rgb(255, 0, 0), "Red"},
      {Rgb(255, 173, 91), "Light orange"},
      {Rgb(50, 205, 50), "Lime"},
      {Rgb(60, 179, 113), "Sea green"},
      {Rgb(127, 255, 212), "Aqua"},
      {Rgb(125, 158, 192), "Light blue"},
      {Rgb(128, 0, 128), "Violet"},
      {Rgb(127, 127, 127), "Grey - 50"},
      {Rgb(255, 192, 203), "Pink"},
      {Rgb(255, 215, 0), "Gold"},
      {Rgb(255, 255, 0), "Yellow"},
      {Rgb(0, 255, 0), "Bright green"},
      {Rgb(64, 224, 208), "Turquoise"},
      {Rgb(192, 255, 255), "Skyblue"},
      {Rgb(72, 0, 72), "Plum"},
      {Rgb(192, 192, 192), "Light grey"},
      {Rgb(255, 228, 225), "Rose"},
      {Rgb(210, 180, 140), "Tan"},
      {Rgb(255, 255, 224), "Light yellow"},
      {Rgb(152, 251, 152), "Pale green "},
      {Rgb(175, 238, 238), "Pale turquoise"},
      {Rgb(104, 131, 139), "Pale blue"},
      {Rgb(230, 230, 250), "Lavender"},
      {Rgb(255, 255, 255), "White"},
  }};
  return palette;
}

const char* ArrowStyleName(int style) {
  static const char* const names[] = {"No Arrow",      "Arrow",         "Open Arrow",
                                      "Stealth Arrow", "Diamond Arrow", "Oval Arrow"};
  // Out-of-range numbers, kNoItem among them, give an empty string, which the popup's tooltip code
  // takes as "hide the tooltip".
  return style >= 0 && style < 6 ? names[style] : "";
}

const char* LineStyleName(int style) {
  static const char* const names[] = {"Solid Line",          "Dash Line",       "Dot Line",
                                      "Dash Dot Line",       "Dash Dot Dot Line", "Dash Dot Dot Dot Line",
                                      "Round Dot Line",      "Round Dash Dot Line", "Round Dash Dot Dot Line"};
  return style >= 0 && style < 9 ? names[style] : "";
}

// The default row is tested before the palette, so a colour found in both marks the row: with a
// white default and the row shown, white gives kDefaultRow and not cell 39. A colour that matches
// neither, kClrDefault included, falls to the custom row when there is one.
int ColourInitialItem(PickerValue colour, PickerValue defaultColour, bool hasDefault, bool hasCustom) {
  if (hasDefault && colour == defaultColour) return kDefaultRow;
  for (int i = 0; i < kColours; ++i)
    if (ColourPalette()[i].colour == colour) return i;
  return hasCustom ? kCustomRow : kNoItem;
}

// The items form a ring: default row, cells 0 to 39, custom row, and back to the default row. An
// absent row is skipped, and with neither row the palette wraps onto itself.
int ColourMove(int item, PopupKey key, bool hasDefault, bool hasCustom) {
  const int last = kColours - 1;
  // Where moving off the palette's start or end leads.
  const int beforeFirst = hasDefault ? kDefaultRow : hasCustom ? kCustomRow : last;
  const int afterLast = hasCustom ? kCustomRow : hasDefault ? kDefaultRow : 0;
  if (item == kNoItem) {
    // With nothing selected, Left and Up act as if the first cell were selected and so step off
    // the palette's start, while Right and Down go where leaving its end leads.
    if (key == PopupKey::kLeft || key == PopupKey::kUp) item = 0;
    else return afterLast;
  }
  if (item == kDefaultRow) {
    if (key == PopupKey::kLeft || key == PopupKey::kUp) return hasCustom ? kCustomRow : last;
    return 0;
  }
  if (item == kCustomRow) {
    if (key == PopupKey::kLeft || key == PopupKey::kUp) return last;
    return hasDefault ? kDefaultRow : 0;
  }
  switch (key) {
    case PopupKey::kLeft:
      return item == 0 ? beforeFirst : item - 1;
    case PopupKey::kUp:
      // Up from anywhere in the top row leaves the palette: 3 goes to beforeFirst, 11 goes to 3.
      return item < kColumns ? beforeFirst : item - kColumns;
    case PopupKey::kRight:
      return item == last ? afterLast : item + 1;
    case PopupKey::kDown:
      // Down leaves the palette only from the bottom row: 31 + 8 = 39 is still a cell, 32 + 8 = 40
      // is past the last one.
      return item + kColumns > last ? afterLast : item + kColumns;
  }
  return item;
}

// Moves wrap within the 3 by 2 grid, but not by column: Up from the top row always lands on 5 and
// Down from the bottom row on 0, so 1 goes Up to 5 and 4 goes Down to 0.
int ArrowMove(int item, PopupKey key) {
  constexpr int count = 6, columns = 3;
  // With no valid item each key has its own entry point, and the switch returns for all four keys,
  // so the arithmetic below sees only 0 to 5.
  if (item < 0 || item >= count) {
    switch (key) {
      case PopupKey::kLeft:
      case PopupKey::kUp:
        return count - 1;
      case PopupKey::kRight:
        return 0;
      case PopupKey::kDown:
        return 2;
    }
  }
  switch (key) {
    case PopupKey::kLeft:
      return item == 0 ? count - 1 : item - 1;
    case PopupKey::kUp:
      return item < columns ? count - 1 : item - columns;
    case PopupKey::kRight:
      return item == count - 1 ? 0 : item + 1;
    case PopupKey::kDown:
      return item + columns < count ? item + columns : 0;
  }
  return item;
}

// An out-of-range row counts as none: Up then enters at the last row and Down at the first, the
// same places where wrapping leads. Left and Right hand the row back unchanged, even when it is
// none.
int LineMove(int row, PopupKey key) {
  constexpr int rows = CLineWnd::kRows;
  const bool none = row < 0 || row >= rows;
  if (key == PopupKey::kUp) return none || row == 0 ? rows - 1 : row - 1;
  if (key == PopupKey::kDown) return none || row == rows - 1 ? 0 : row + 1;
  return row;
}

// QRect's right() and bottom() are the last pixels inside, hence the + 1 wherever an edge is
// meant.
QPoint PlacePopup(const QRect& picker, const QSize& size, const QRect& screen) {
  int x = picker.left(), y = picker.bottom() + 1;
  if (x + size.width() > screen.right() + 1) x = screen.right() + 1 - size.width();
  // Tested after the right edge so that a popup wider than the screen keeps its left side visible.
  if (x < screen.left()) x = screen.left();
  // Subtracting both heights puts the popup's last row just above the picker. For a picker at y
  // 900, 20 high, on a screen 1000 high, a popup of 150 starts at 920, would end at 1070, and so
  // moves to 750 and covers 750 to 899.
  if (y + size.height() > screen.bottom() + 1) y -= size.height() + picker.height();
  return {x, y};
}

QPixmap ArrowPicture(int index, bool head) {
  QPixmap pm(22, 18);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing, true);
  // The painter applies the scale to a point first and the shift second, so x becomes 22 - x and
  // the tip moves from 20 to 2. In the opposite order the drawing would land left of the pixmap.
  if (!head) {
    // Tail pictures are the head pictures mirrored: they point left.
    p.translate(22, 0);
    p.scale(-1, 1);
  }
  QPen pen(Qt::black, 1.5);
  p.setPen(pen);
  const QPointF tip(20, 9);
  auto poly = [&](std::initializer_list<QPointF> pts, bool filled) {
    p.setBrush(filled ? QBrush(Qt::black) : QBrush(Qt::NoBrush));
    p.drawPolygon(QPolygonF(QList<QPointF>(pts)));
  };
  // Where the shaft stops. Closed shapes pull it back to their rear edge, otherwise the line would
  // show through the outlined variants 6 to 8; the plain end and the open arrow let it run to the
  // tip.
  double shaftEnd = 20;
  switch (index) {
    case 1:
    case 6:
      poly({tip, {12, 4}, {12, 14}}, index == 1);
      shaftEnd = 12;
      break;
    case 2:
      p.drawPolyline(QPolygonF({{13, 3.5}, tip, {13, 14.5}}));
      break;
    case 3:
      poly({tip, {10, 3}, {14, 9}, {10, 15}}, true);
      shaftEnd = 14;
      break;
    case 4:
    case 7:
      poly({tip, {16, 5}, {12, 9}, {16, 13}}, index == 4);
      shaftEnd = 12;
      break;
    case 5:
    case 8:
      p.setBrush(index == 5 ? QBrush(Qt::black) : QBrush(Qt::NoBrush));
      // Centre 16 with radius 4 puts the circle's left edge at 12, where the shaft ends, and its
      // right edge at the common tip, 20.
      p.drawEllipse(QPointF(16, 9), 4, 4);
      shaftEnd = 12;
      break;
    default:
      break;
  }
  p.drawLine(QPointF(1, 9), QPointF(shaftEnd, 9));
  return pm;
}

void PaintLineStyle(QPainter& p, const QRect& rect, int style, int w) {
  // Other style numbers draw nothing, which leaves the caller's background showing.
  if (style < 0 || style > 10) return;
  // Flat caps keep each dash at its given length; square or round caps would lengthen it and eat
  // into the gaps.
  QPen pen(Qt::black, 3, Qt::SolidLine, Qt::FlatCap);
  const std::vector<int> runs = MakeDashPattern(true, w, style);
  if (!runs.empty()) {
    // Qt measures dashes in pen widths; the runs are pixels.
    QList<qreal> pattern;
    // Divided by the pen width of 3, so a run of 6 pixels becomes 2.0. A run below one pixel is
    // raised to one, so that it does not vanish.
    for (int r : runs) pattern << std::max(r, 1) / 3.0;
    pen.setDashPattern(pattern);
  }
  // Saved and restored so that the dashed pen does not leak into what the caller draws next with
  // the same painter.
  p.save();
  p.setPen(pen);
  const int y = rect.center().y();
  p.drawLine(rect.left(), y, rect.right(), y);
  p.restore();
}

// ---- CPickerPopup ----

CPickerPopup::CPickerPopup(const PickerMessages& messages, PickerValue initial, Report report)
    : QWidget(nullptr, Qt::Popup),
      m_margin(kEdge),
      m_initial(initial),
      m_messages(messages),
      m_report(std::move(report)),
      m_current(initial) {
  // Nobody deletes a popup explicitly: closing it is what frees it, so holders of a pointer must
  // let go of it when the final report arrives.
  setAttribute(Qt::WA_DeleteOnClose);
  // Without tracking, move events come only while a button is held, and plain hovering would
  // select nothing.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
}

CPickerPopup::~CPickerPopup() = default;

// Relies on the size already set by the subclass constructor, because placement is worked out
// before the popup is shown.
void CPickerPopup::OpenAt(const QRect& picker) {
  QScreen* screen = QGuiApplication::screenAt(picker.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  // With no screen at all, a large square stands in, so that placement still has bounds to work
  // with.
  const QRect area = screen ? screen->geometry() : QRect(0, 0, 1 << 15, 1 << 15);
  move(PlacePopup(picker, size(), area));
  // Read before show(), while the button state still belongs to the action that opened the popup.
  m_openingRelease = QGuiApplication::mouseButtons() != Qt::NoButton;
  show();
  setFocus();
}

// Sends the changed message on each call, even for the same item; mouse moves filter out repeats
// before calling, the arrow keys do not.
void CPickerPopup::SelectItem(int item) {
  const int old = m_hovered;
  m_hovered = item;
  // The frame depends on m_hovered, so both the item left and the item entered need repainting.
  if (old != kNoItem) update(ItemRect(old));
  update(ItemRect(item));
  PickerValue v = 0;
  const bool own = ValueOf(item, v);
  if (own) m_current = v;
  // An item without its own value, such as the custom row, reports the starting value, while
  // m_current keeps the last one selected.
  if (m_report) m_report(m_messages.changed, own ? m_current : m_initial);
}

void CPickerPopup::Accept() { Finish(true); }
void CPickerPopup::Cancel() { Finish(false); }

// The single way out for accept and cancel. An accept with nothing selected still counts and
// reports the starting value, since m_current begins there.
void CPickerPopup::Finish(bool accept) {
  if (m_finished) return;
  // Set before anything else because close() below runs closeEvent, and a colour dialog may
  // process events in between; with the flag unset either could send a second, cancelled report.
  m_finished = true;
  if (accept && !ConfirmAccept()) accept = false;
  if (!accept) m_current = m_initial;
  Report report = m_report;
  close();
  // Sent after close(), so the popup is already off the screen when the owner reacts, for instance
  // by opening another window.
  if (report) report(accept ? m_messages.accepted : m_messages.cancelled, m_current);
}

void CPickerPopup::PaintCellFrame(QPainter& p, int item, const QRect& r) const {
  const QPalette& pal = palette();
  // Hover wins over chosen: the item under the pointer is drawn raised on the button colour even
  // when it is the chosen one, which otherwise shows sunken on the highlight colour.
  const bool hovered = item == m_hovered, chosen = item == m_chosen;
  p.fillRect(r, chosen && !hovered ? pal.color(QPalette::Highlight) : pal.color(QPalette::Button));
  if (hovered) qDrawShadePanel(&p, r, pal, false, 1);
  else if (chosen) qDrawShadePanel(&p, r, pal, true, 1);
}

void CPickerPopup::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Button));
  for (int item : Items()) PaintItem(p, item, ItemRect(item));
  // Drawn last so that no item paints over the popup's border.
  qDrawShadePanel(&p, rect(), palette(), false, 1);
}

void CPickerPopup::mouseMoveEvent(QMouseEvent* e) {
  const int item = ItemAt(e->position().toPoint());
  // Moving onto a margin or gap keeps the last item selected, so a release there accepts that
  // item.
  if (item != kNoItem && item != m_hovered) SelectItem(item);
}

void CPickerPopup::mouseReleaseEvent(QMouseEvent* e) {
  if (m_openingRelease) {
    // The end of the click that opened the popup.
    m_openingRelease = false;
    return;
  }
  // The release position only decides between accept and cancel; the value comes from the item
  // selected earlier.
  if (rect().contains(e->position().toPoint()))
    Accept();
  else
    Cancel();
}

// Movement starts from the hovered item, not the chosen one, so the first arrow key after opening,
// before any hover, takes the "no item" branch of the move functions.
void CPickerPopup::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Left:
      SelectItem(Move(m_hovered, PopupKey::kLeft));
      break;
    case Qt::Key_Up:
      SelectItem(Move(m_hovered, PopupKey::kUp));
      break;
    case Qt::Key_Right:
      SelectItem(Move(m_hovered, PopupKey::kRight));
      break;
    case Qt::Key_Down:
      SelectItem(Move(m_hovered, PopupKey::kDown));
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      Accept();
      break;
    case Qt::Key_Escape:
      Cancel();
      break;
    default:
      QWidget::keyPressEvent(e);
      break;
  }
}

void CPickerPopup::closeEvent(QCloseEvent* e) {
  // Closed from outside (a click elsewhere, the application deactivated): a cancel.
  if (!m_finished) {
    m_finished = true;
    m_current = m_initial;
    if (m_report) m_report(m_messages.cancelled, m_current);
  }
  QWidget::closeEvent(e);
}

bool CPickerPopup::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    const int item = ItemAt(help->pos());
    const QString tip = ToolTipOf(item);
    // The item's rectangle is passed along so that Qt hides the tip once the pointer leaves that
    // item.
    if (!tip.isEmpty()) QToolTip::showText(help->globalPos(), tip, this, ItemRect(item));
    else QToolTip::hideText();
    return true;
  }
  return QWidget::event(e);
}

// ---- CColourPopupWnd ----

std::function<bool(PickerValue, PickerValue&)>& CColourPopupWnd::ColourDialog() {
  // Returned by reference, so an assignment replaces the dialog for every colour popup in the
  // process. A replacement must leave a colour in `chosen` whenever it returns true.
  static std::function<bool(PickerValue, PickerValue&)> dialog = [](PickerValue initial, PickerValue& chosen) {
    // Kept above every window, as the popup it comes from.
    QColorDialog dlg(FromColorRef(initial == kClrDefault ? 0 : initial));
    dlg.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (dlg.exec() != QDialog::Accepted) return false;
    chosen = ToColorRef(dlg.selectedColor());
    return true;
  };
  return dialog;
}

CColourPopupWnd::CColourPopupWnd(PickerValue colour, PickerValue defaultColour, const QString& defaultText,
                                 const QString& customText, Report report)
    : CPickerPopup(kColourMessages, colour, std::move(report)),
      m_default(defaultColour),
      m_defaultText(defaultText),
      m_customText(customText) {
  // Lays the popup out from top to bottom. With a font 15 pixels high and both rows present, the
  // default row starts at 2 and is 25 high, the palette starts at 31 and takes 90, the custom row
  // starts at 125, and the popup ends up 152 high.
  m_box = std::max(18, 2 * kEdge + 7);
  int width = kColumns * m_box + 2 * m_margin;
  const QFontMetrics fm(font());
  if (!m_defaultText.isEmpty() || !m_customText.isEmpty()) {
    const int text = std::max(fm.horizontalAdvance(m_defaultText), fm.horizontalAdvance(m_customText));
    // A long text widens the popup and both rows, but the cells keep their size and stay at the
    // left.
    width = std::max(width, text + 2 * m_margin);
  }
  const int rowHeight = fm.height() + 4 * m_margin + 2;
  int y = m_margin;
  // A row without text keeps a null rectangle, which contains no point, so hit testing needs no
  // separate check for hidden rows.
  if (!m_defaultText.isEmpty()) {
    m_defaultRect = QRect(m_margin, y, width - 2 * m_margin, rowHeight);
    y += rowHeight + 2 * m_margin;
  }
  m_top = y;
  y += (kColours / kColumns) * m_box;
  if (!m_customText.isEmpty()) {
    y += 2 * m_margin;
    m_customRect = QRect(m_margin, y, width - 2 * m_margin, rowHeight);
    y += rowHeight;
  }
  resize(width, y + m_margin);
  SetChosen(ColourInitialItem(colour, defaultColour, !m_defaultText.isEmpty(), !m_customText.isEmpty()));
}

// Must list the same rows that ColourMove is told about, or the keys could select an item that is
// never painted.
QList<int> CColourPopupWnd::Items() const {
  QList<int> items;
  if (!m_defaultText.isEmpty()) items << kDefaultRow;
  for (int i = 0; i < kColours; ++i) items << i;
  if (!m_customText.isEmpty()) items << kCustomRow;
  return items;
}

QRect CColourPopupWnd::ItemRect(int item) const {
  if (item == kDefaultRow) return m_defaultRect;
  if (item == kCustomRow) return m_customRect;
  if (item < 0 || item >= kColours) return {};
  return QRect(m_margin + (item % kColumns) * m_box, m_top + (item / kColumns) * m_box, m_box, m_box);
}

int CColourPopupWnd::ItemAt(const QPoint& p) const {
  if (m_customRect.contains(p)) return kCustomRow;
  if (m_defaultRect.contains(p)) return kDefaultRow;
  const int x = p.x() - m_margin, y = p.y() - m_top;
  // Checked before dividing, because integer division rounds toward zero: -1 / 18 is 0 and would
  // turn the margin into the first column.
  if (x < 0 || y < 0) return kNoItem;
  const int column = x / m_box, row = y / m_box;
  // Rejects the space to the right of the cells in a widened popup, and the gap below the fifth
  // row.
  if (column >= kColumns || row >= kColours / kColumns) return kNoItem;
  return row * kColumns + column;
}

QString CPickerPopup::ToolTipOf(int) const { return {}; }

QString CColourPopupWnd::ToolTipOf(int item) const {
  return item >= 0 && item < kColours ? QString::fromLatin1(ColourPalette()[item].name) : QString();
}

// The custom row returns false: its colour is unknown until the dialog has run in ConfirmAccept().
bool CColourPopupWnd::ValueOf(int item, PickerValue& value) const {
  if (item == kDefaultRow) {
    value = m_default;
    return true;
  }
  if (item >= 0 && item < kColours) {
    value = ColourPalette()[item].colour;
    return true;
  }
  return false;
}

int CColourPopupWnd::Move(int item, PopupKey key) const {
  return ColourMove(item, key, !m_defaultText.isEmpty(), !m_customText.isEmpty());
}

bool CColourPopupWnd::ConfirmAccept() {
  if (Hovered() != kCustomRow) return true;
  // The popup steps aside while the colour dialog is open.
  hide();
  PickerValue chosen = Current();
  // The dialog starts from the colour the popup opened with, not from the last cell hovered. A
  // rejected dialog, or an empty function, turns the accept into a cancel.
  if (!ColourDialog() || !ColourDialog()(m_initial, chosen)) return false;
  SetCurrent(chosen);
  return true;
}

void CColourPopupWnd::PaintItem(QPainter& p, int item, const QRect& r) {
  const QPalette& pal = palette();
  if (item == kDefaultRow || item == kCustomRow) {
    p.fillRect(r, pal.color(QPalette::Button));
    if (item == kCustomRow) {
      // The dark line and the light one under it form an engraved separator in the gap above the
      // row, outside the item's own rectangle.
      const int y = r.top() - m_margin;
      p.setPen(pal.color(QPalette::Shadow));
      p.drawLine(r.left() + 2 * m_margin, y, r.right() - 2 * m_margin, y);
      p.setPen(pal.color(QPalette::Light));
      p.drawLine(r.left() + 2 * m_margin, y + 1, r.right() - 2 * m_margin, y + 1);
    }
    if (item == Chosen() && item != Hovered()) p.fillRect(r.adjusted(1, 1, -1, -1), pal.color(QPalette::Midlight));
    if (item == Hovered()) qDrawShadePanel(&p, r, pal, false, 1);
    p.setPen(pal.color(QPalette::Dark));
    p.setBrush(Qt::NoBrush);
    // drawRect with a thin pen reaches one pixel past the rectangle on the right and bottom, hence
    // the extra - 1 there.
    p.drawRect(r.adjusted(2 * m_margin, 2 * m_margin, -2 * m_margin - 1, -2 * m_margin - 1));
    p.setPen(pal.color(QPalette::ButtonText));
    p.drawText(r, Qt::AlignCenter, item == kDefaultRow ? m_defaultText : m_customText);
    return;
  }
  PaintCellFrame(p, item, r);
  // Three pixels on each side leave a 12 pixel swatch in an 18 pixel cell, so the frame stays
  // visible around it.
  const QRect swatch = r.adjusted(m_margin + 1, m_margin + 1, -m_margin - 1, -m_margin - 1);
  p.fillRect(swatch, FromColorRef(ColourPalette()[item].colour));
  p.setPen(pal.color(QPalette::Dark));
  p.setBrush(Qt::NoBrush);
  p.drawRect(swatch.adjusted(0, 0, -1, -1));
}

// ---- CArrowWnd ----

CArrowWnd::CArrowWnd(int style, bool head, Report report)
    : CPickerPopup(kArrowMessages, static_cast<PickerValue>(style), std::move(report)), m_head(head) {
  m_margin = 3 * kEdge;
  resize(3 * kCell + 2 * m_margin, 2 * kCell + 2 * m_margin);
  // Styles 6 to 8 can be drawn on the button but are not offered here, so they open the popup with
  // nothing marked.
  SetChosen(style >= 0 && style <= 5 ? style : kNoItem);
}

QList<int> CArrowWnd::Items() const { return {0, 1, 2, 3, 4, 5}; }

QRect CArrowWnd::ItemRect(int item) const {
  if (item < 0 || item > 5) return {};
  return QRect(m_margin + kCell * (item % 3), m_margin + kCell * (item / 3), kCell, kCell);
}

int CArrowWnd::ItemAt(const QPoint& p) const {
  const int x = p.x() - m_margin, y = p.y() - m_margin;
  if (x < 0 || y < 0 || x >= 3 * kCell || y >= 2 * kCell) return kNoItem;
  // The inverse of ItemRect(): the point (45, 40) is (39, 34) inside the margin, which is row 1,
  // column 1, item 4.
  return (y / kCell) * 3 + x / kCell;
}

bool CArrowWnd::ValueOf(int item, PickerValue& value) const {
  if (item < 0 || item > 5) return false;
  value = static_cast<PickerValue>(item);
  return true;
}

QString CArrowWnd::ToolTipOf(int item) const { return QString::fromLatin1(ArrowStyleName(item)); }

void CArrowWnd::PaintItem(QPainter& p, int item, const QRect& r) {
  PaintCellFrame(p, item, r);
  // The 22 by 18 picture sits 4 pixels in from the top left of the 30 pixel cell, clear of the
  // frame.
  p.drawPixmap(r.topLeft() + QPoint(4, 4), ArrowPicture(item, m_head));
}

// ---- CLineWnd ----

CLineWnd::CLineWnd(int style, Report report)
    : CPickerPopup(kLineMessages, static_cast<PickerValue>(style), std::move(report)) {
  m_margin = 3 * kEdge;
  // Comes to 97 by 192 pixels: nine rows of 20 and a margin of 6 all round.
  resize(2 * m_margin + kRowWidth, kRows * kRowHeight + 2 * m_margin);
  SetChosen(style >= 0 && style < kRows ? style : kNoItem);
}

QList<int> CLineWnd::Items() const {
  QList<int> items;
  for (int i = 0; i < kRows; ++i) items << i;
  return items;
}

QRect CLineWnd::ItemRect(int item) const {
  if (item < 0 || item >= kRows) return {};
  return QRect(m_margin, m_margin + kRowHeight * item, kRowWidth, kRowHeight);
}

int CLineWnd::ItemAt(const QPoint& p) const {
  // Only the height decides: a pointer beside a row still picks it.
  const int y = p.y() - m_margin;
  if (y < 0 || y >= kRows * kRowHeight) return kNoItem;
  return y / kRowHeight;
}

bool CLineWnd::ValueOf(int item, PickerValue& value) const {
  if (item < 0 || item >= kRows) return false;
  value = static_cast<PickerValue>(item);
  return true;
}

QString CLineWnd::ToolTipOf(int item) const { return QString::fromLatin1(LineStyleName(item)); }

void CLineWnd::PaintItem(QPainter& p, int item, const QRect& r) {
  PaintCellFrame(p, item, r);
  PaintLineStyle(p, r.adjusted(4, 4, -4, -4), item, 3);
}

// ---- CPickerButton ----

CPickerButton::CPickerButton(const PickerMessages& messages, QWidget* parent)
    : QPushButton(parent), m_messages(messages) {
  // clicked comes after the mouse button is released, so a popup opened this way normally has no
  // opening release to swallow.
  connect(this, &QPushButton::clicked, this, [this] { DropDown(); });
}

QSize CPickerButton::sizeHint() const {
  const int thumb = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  // The arrow box is as wide as a scroll bar in the current style, but at least 10 pixels.
  // ArrowRect() repeats this calculation, and the two have to agree or the hinted height will not
  // fit the box.
  const int d = std::max(5 * kEdge, thumb);
  return {std::max(QPushButton::sizeHint().width(), 2 * (kEdge + d)), d + 2 * kEdge};
}

QRect CPickerButton::ArrowRect() const {
  const int thumb = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  const int d = std::max(5 * kEdge, thumb);
  // Built from two inclusive corners: with a width of 100 and d of 16, it spans x 82 to 97,
  // leaving the 2 pixel edge free.
  return QRect(QPoint(width() - d - kEdge, kEdge), QPoint(width() - kEdge - 1, height() - kEdge - 1));
}

void CPickerButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  const QRect arrow = ArrowRect();
  QRect face = rect().adjusted(kEdge, kEdge, -kEdge, -kEdge);
  face.setRight(arrow.left() - 1);
  PaintFace(p, face);
  QStyleOption option;
  option.initFrom(this);
  option.rect = arrow;
  // isDown() is already false once the click is over, so m_droppedDown keeps the arrow pressed for
  // as long as the popup is open.
  const bool pushed = isDown() || m_droppedDown;
  p.fillRect(arrow, pal.color(QPalette::Button));
  qDrawShadePanel(&p, arrow, pal, pushed, 1);
  option.state = isEnabled() ? (option.state | QStyle::State_Enabled) : (option.state & ~QStyle::State_Enabled);
  if (pushed) option.rect.translate(1, 1);
  style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &p, this);
  qDrawShadePanel(&p, rect(), pal, true, kEdge);
}

// Ignores clicks while a popup is open. The popup takes its starting value from the picker at this
// moment, and that is the value a cancel brings back.
void CPickerButton::DropDown() {
  if (m_popup) return;
  m_droppedDown = true;
  update();
  m_popup = MakePopup([this](int message, PickerValue value) { FromPopup(message, value); });
  m_popup->OpenAt(QRect(mapToGlobal(QPoint(0, 0)), size()));
  if (m_notify) m_notify(m_messages.dropped, Value(), m_controlId);
}

void CPickerButton::FromPopup(int message, PickerValue value) {
  if (message == m_messages.changed) {
    // With tracking on, the picker follows the pointer. A later cancel undoes this, because the
    // final report then carries the starting value.
    if (m_track) SetValue(value);
    if (m_notify) m_notify(message, value, m_controlId);
    return;
  }
  // State is cleared before the owner is told, so a handler already sees the picker closed and
  // holding its final value, and may open it again.
  m_droppedDown = false;
  m_popup = nullptr;
  SetValue(value);
  if (m_notify) {
    m_notify(m_messages.closed, value, m_controlId);
    m_notify(message, value, m_controlId);
  }
}

// ---- CColourPicker ----

CColourPicker::CColourPicker(QWidget* parent) : CPickerButton(kColourMessages, parent) {}

// The mode is read on each call, so changing it while the popup is open sends the result to the
// other colour.
void CColourPicker::SetValue(PickerValue value) {
  (m_mode == 1 ? m_text : m_background) = value;
  update();
}

CPickerPopup* CColourPicker::MakePopup(CPickerPopup::Report report) {
  return new CColourPopupWnd(Value(), m_default, m_defaultText, m_customText, std::move(report));
}

void CColourPicker::PaintFace(QPainter& p, const QRect& face) {
  const QPalette& pal = palette();
  // A disabled picker hides its background colour as well as greying its text; the stored value is
  // unaffected.
  const bool plain = !isEnabled() || m_background == kClrDefault;
  p.fillRect(face, plain ? pal.color(QPalette::Button) : FromColorRef(m_background));
  if (!text().isEmpty()) {
    if (isEnabled()) {
      p.setPen(m_text == kClrDefault ? QColor(Qt::black) : FromColorRef(m_text));
      p.drawText(face, Qt::AlignCenter | Qt::TextSingleLine, text());
    } else {
      p.setPen(pal.color(QPalette::Light));
      // The light copy one pixel down and right must come first, so that the dark text covers it
      // and the result looks engraved.
      p.drawText(face.translated(1, 1), Qt::AlignCenter | Qt::TextSingleLine, text());
      p.setPen(pal.color(QPalette::Dark));
      p.drawText(face, Qt::AlignCenter | Qt::TextSingleLine, text());
    }
  }
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = face.adjusted(1, 1, -1, -1);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
  }
}

// ---- CArrowPicker ----

CArrowPicker::CArrowPicker(bool head, QWidget* parent) : CPickerButton(kArrowMessages, parent), m_head(head) {}

void CArrowPicker::SetValue(PickerValue value) {
  m_style = value;
  update();
}

CPickerPopup* CArrowPicker::MakePopup(CPickerPopup::Report report) {
  return new CArrowWnd(Style(), m_head, std::move(report));
}

void CArrowPicker::PaintFace(QPainter& p, const QRect& face) {
  p.fillRect(face, palette().color(QPalette::Button));
  const QRect inset = face.adjusted(15, 0, -15, 0);
  // m_style is unsigned, so a negative style set by the caller is a huge number here and leaves
  // the face blank.
  if (m_style <= 8) p.drawPixmap(inset.topLeft(), ArrowPicture(Style(), m_head));
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = face.adjusted(1, 1, -1, -1);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
  }
}

// ---- CLinePicker ----

CLinePicker::CLinePicker(QWidget* parent) : CPickerButton(kLineMessages, parent) {}

void CLinePicker::SetValue(PickerValue value) {
  m_style = value;
  update();
}

CPickerPopup* CLinePicker::MakePopup(CPickerPopup::Report report) { return new CLineWnd(Style(), std::move(report)); }

void CLinePicker::PaintFace(QPainter& p, const QRect& face) {
  p.fillRect(face, palette().color(QPalette::Button));
  // Asks for a pattern at width 4, where the popup rows use 3, so the dashes on the button need
  // not match the popup's exactly.
  PaintLineStyle(p, face.adjusted(2, 0, -2, 0), Style(), 4);
}

// ---- Colour cells of a grid ----

namespace {

// Leaves `colour` untouched when it returns false, so a caller can set a fallback beforehand and
// ignore the result.
bool CellColour(const QModelIndex& index, QColor& colour) {
  const QVariant v = index.data(Qt::BackgroundRole);
  if (!v.isValid()) return false;
  const QBrush brush = v.value<QBrush>();
  if (brush.style() == Qt::NoBrush) return false;
  colour = brush.color();
  return true;
}

}  // namespace

void CGridCellStaticColor::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QColor colour;
  if (!CellColour(index, colour)) {
    QStyledItemDelegate::paint(p, option, index);
    return;
  }
  // The fill replaces the normal drawing, so a coloured cell shows neither its text nor a
  // selection highlight.
  p->fillRect(option.rect, colour);
}

CGridCellColor::CGridCellColor(int defaultColumn, const QString& defaultText, const QString& customText,
                               QObject* parent)
    : QStyledItemDelegate(parent), m_defaultColumn(defaultColumn), m_defaultText(defaultText), m_customText(customText) {}

void CGridCellColor::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QColor colour;
  if (!CellColour(index, colour)) {
    QStyledItemDelegate::paint(p, option, index);
    return;
  }
  p->fillRect(option.rect, colour);
  const QWidget* view = option.widget;
  QStyle* style = view ? view->style() : QApplication::style();
  const int d = style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
  // The arrow only where the cell has room for it.
  if (option.rect.width() <= d || option.rect.height() <= d) return;
  QStyleOption arrow;
  arrow.initFrom(view);
  // Flush with the cell's right edge and centred vertically: in a cell 24 high with d of 16, the
  // box starts 4 pixels down.
  arrow.rect = QRect(option.rect.right() + 1 - d, option.rect.top() + (option.rect.height() - d) / 2, d, d);
  p->fillRect(arrow.rect, arrow.palette.color(QPalette::Button));
  qDrawShadePanel(p, arrow.rect, arrow.palette, false, 1);
  style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, p, view);
}

QWidget* CGridCellColor::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
  QColor colour;
  // One popup at a time for the whole delegate, not for each cell. The QPointer becomes null by
  // itself when the popup is deleted, so nothing has to reset it.
  if (m_popup || !CellColour(index, colour)) return nullptr;
  QColor fallback(Qt::black);
  // The result is ignored on purpose: if the sibling has no colour, or the column does not exist,
  // the fallback stays black.
  CellColour(index.siblingAtColumn(m_defaultColumn), fallback);
  // The popup outlives this call, and rows may be inserted, moved or removed meanwhile. A
  // persistent index follows its cell or becomes invalid, and the guarded pointer does the same
  // for the delegate.
  const QPersistentModelIndex cell(index);
  const QPointer<const CGridCellColor> self(this);
  auto* popup = new CColourPopupWnd(
      ToColorRef(colour), ToColorRef(fallback), m_defaultText, m_customText,
      [self, cell](int message, PickerValue value) {
        // Hovering leaves the cell alone: only the final report reaches the model. A cancel writes
        // the starting colour back too, so the model sees a setData call in both cases.
        if (message != kColourMessages.accepted && message != kColourMessages.cancelled) return;
        if (!self || !cell.isValid()) return;
        // The model tells its views, and the owner of the cell, of the colour.
        const_cast<QAbstractItemModel*>(cell.model())->setData(cell, QBrush(FromColorRef(value)), Qt::BackgroundRole);
        // Runs after the model holds the colour, and passes the row the cell has now, which may
        // differ from the row where editing began.
        if (self->m_notify) self->m_notify(message, value, cell.row());
      });
  m_popup = popup;
  popup->OpenAtPoint(parent->mapToGlobal(option.rect.topLeft()));
  // A null editor tells the view there is nothing to place or commit; the popup's callback does
  // the writing instead.
  return nullptr;
}

}  // namespace kp
