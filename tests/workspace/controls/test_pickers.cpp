// The colour, arrow and line-style pickers: their popups' items and keys,
// placement on the screen, and the notifications a dialog gets.
#include "workspace/controls/pickers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTableWidget>
#include <QTest>

#include <cstdlib>
#include <vector>

namespace {

using kp::PopupKey;
// Short names keep the key tables below readable. These three stand for positions outside the
// palette cells, which are numbered 0 to 39.
constexpr int D = kp::kDefaultRow, C = kp::kCustomRow, N = kp::kNoItem;

TEST(PickerPalette, FortyNamedColoursInTheirOrder) {
  const auto& p = kp::ColourPalette();
  // A hard stop, because the loop below indexes up to 39 and would read past the end of a shorter
  // palette.
  ASSERT_EQ(p.size(), 40u);
  struct Row {
    int index;
    int r, g, b;
    const char* name;
  };
  // The blank at the end of "Pale green " is part of the expected name, since the comparison is
  // exact.
  const Row rows[] = {{0, 0, 0, 0, "Black"},          {9, 255, 104, 32, "Orange"},
                      {21, 125, 158, 192, "Light blue"}, {35, 152, 251, 152, "Pale green "},
                      {37, 104, 131, 139, "Pale blue"},  {39, 255, 255, 255, "White"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    // Red sits in the lowest byte and blue in the third, so orange (255, 104, 32) becomes
    // 0x2068FF, not 0xFF6820.
    EXPECT_EQ(p[r.index].colour, kp::PickerValue(r.r | r.g << 8 | r.b << 16));
    EXPECT_STREQ(p[r.index].name, r.name);
  }
}

TEST(ColourPopupKeys, MovesAcrossCellsAndRows) {
  struct Case {
    int from;
    PopupKey key;
    bool def, custom;
    int to;
  };
  // The grid has eight columns and five rows, and the moves form a ring: default row, cells 0 to
  // 39, custom row, then the default row again. A row that is switched off is skipped, so Left
  // from 0 gives D, then C, then 39 as the rows disappear. Down from 35 would be 43, past the last
  // cell, so it leaves the grid. With no current item, Left and Up act as if leaving the grid at
  // its top, Right and Down as if leaving it at its bottom.
  const Case cases[] = {
      {5, PopupKey::kLeft, true, true, 4},     {8, PopupKey::kLeft, true, true, 7},   // row start -> last of row above
      {0, PopupKey::kLeft, true, true, D},     {0, PopupKey::kLeft, false, true, C},
      {0, PopupKey::kLeft, false, false, 39},  {3, PopupKey::kUp, true, true, D},
      {3, PopupKey::kUp, false, false, 39},    {11, PopupKey::kUp, true, true, 3},
      {7, PopupKey::kRight, true, true, 8},    {39, PopupKey::kRight, true, true, C},
      {39, PopupKey::kRight, true, false, D},  {39, PopupKey::kRight, false, false, 0},
      {35, PopupKey::kDown, true, true, C},    {30, PopupKey::kDown, true, true, 38},
      {35, PopupKey::kDown, true, false, D},   {D, PopupKey::kLeft, true, true, C},
      {D, PopupKey::kUp, true, false, 39},     {D, PopupKey::kRight, true, true, 0},
      {D, PopupKey::kDown, true, true, 0},     {C, PopupKey::kLeft, true, true, 39},
      {C, PopupKey::kRight, true, true, D},    {C, PopupKey::kDown, false, true, 0},
      {N, PopupKey::kLeft, true, true, D},     {N, PopupKey::kUp, false, false, 39},
      {N, PopupKey::kRight, true, true, C},    {N, PopupKey::kDown, true, false, D},
      {N, PopupKey::kDown, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " key " << int(c.key) << " def " << c.def << " custom " << c.custom);
    EXPECT_EQ(kp::ColourMove(c.from, c.key, c.def, c.custom), c.to);
  }
}

TEST(ArrowAndLinePopupKeys, WrapAtTheEnds) {
  struct Case {
    int from;
    PopupKey key;
    int to;
  };
  // Six cells in rows of three. Left and Right run through 0 to 5 as one ring. Up from the first
  // row goes to cell 5 and Down from the last row to cell 0, whatever the column: 1 goes up to 5,
  // not 4. With no current item, Down gives 2, which is what a start at -1 plus a row of three
  // would give.
  const Case arrow[] = {{5, PopupKey::kRight, 0}, {2, PopupKey::kRight, 3}, {3, PopupKey::kLeft, 2},
                        {0, PopupKey::kLeft, 5},  {1, PopupKey::kUp, 5},    {4, PopupKey::kUp, 1},
                        {1, PopupKey::kDown, 4},  {4, PopupKey::kDown, 0},  {N, PopupKey::kLeft, 5},
                        {N, PopupKey::kUp, 5},    {N, PopupKey::kRight, 0}, {N, PopupKey::kDown, 2}};
  for (const Case& c : arrow) {
    SCOPED_TRACE(testing::Message() << "arrow " << c.from << " key " << int(c.key));
    EXPECT_EQ(kp::ArrowMove(c.from, c.key), c.to);
  }
  // Nine rows in one column, so Up and Down wrap between 0 and 8, while Left and Right leave the
  // item where it is.
  const Case line[] = {{0, PopupKey::kUp, 8},   {N, PopupKey::kUp, 8},   {4, PopupKey::kUp, 3},
                       {8, PopupKey::kDown, 0}, {N, PopupKey::kDown, 0}, {4, PopupKey::kDown, 5},
                       {4, PopupKey::kLeft, 4}, {4, PopupKey::kRight, 4}};
  for (const Case& c : line) {
    SCOPED_TRACE(testing::Message() << "line " << c.from << " key " << int(c.key));
    EXPECT_EQ(kp::LineMove(c.from, c.key), c.to);
  }
}

TEST(ColourPopup, MarksTheDefaultRowThePaletteCellOrTheCustomRow) {
  const kp::PickerValue white = 0xFFFFFF, odd = 0x123456;
  // White is both the default colour and cell 39. The default row wins while it exists; without it
  // the same colour marks the cell.
  EXPECT_EQ(kp::ColourInitialItem(white, white, true, true), D);
  EXPECT_EQ(kp::ColourInitialItem(white, white, false, true), 39);
  EXPECT_EQ(kp::ColourInitialItem(0x0000FF, white, true, true), 16);  // red
  EXPECT_EQ(kp::ColourInitialItem(odd, white, true, true), C);
  // A colour outside the palette needs the custom row to be marked at all. Without that row
  // nothing is marked.
  EXPECT_EQ(kp::ColourInitialItem(odd, white, true, false), N);
}

TEST(PopupPlacement, StaysOnTheScreenAndOpensAboveNearTheBottom) {
  const QRect screen(0, 0, 1000, 800);
  const QSize popup(150, 200);
  // The popup's top meets the picker's bottom: 100 + 22 = 122. In the cases below, the right edge
  // limits x to 1000 - 150 = 850, and a popup at 722 would end at 922, past 800, so it goes to 700
  // - 200 = 500.
  EXPECT_EQ(kp::PlacePopup(QRect(100, 100, 80, 22), popup, screen), QPoint(100, 122));
  // Past the right edge: shifted left.
  EXPECT_EQ(kp::PlacePopup(QRect(900, 100, 80, 22), popup, screen), QPoint(850, 122));
  // Left of the screen: shifted right.
  EXPECT_EQ(kp::PlacePopup(QRect(-20, 100, 80, 22), popup, screen), QPoint(0, 122));
  // Near the bottom: above the picker.
  EXPECT_EQ(kp::PlacePopup(QRect(100, 700, 80, 22), popup, screen), QPoint(100, 500));
}

// Where the dark pixels of a picture lie: mean x.
double InkCentre(const QPixmap& pm) {
  // A fixed format with a plain alpha channel, whatever the pixmap uses itself. Pixels count by
  // their opacity; their colour plays no part.
  const QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
  double sum = 0, n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qAlpha(img.pixel(x, y)) > 128) sum += x, n += 1;
  // An empty picture gives -1, which no pixel column can have, and avoids dividing by zero.
  return n ? sum / n : -1;
}

TEST(ArrowPictures, HeadsPointRightTailsLeft) {
  for (int i : {1, 3, 4, 5}) {
    SCOPED_TRACE(i);
    // The same style is drawn for both ends and compared with the middle of columns 0 to 21, which
    // is 10.5. Half a pixel of margin on each side keeps a symmetric picture from passing.
    const QPixmap head = kp::ArrowPicture(i, true), tail = kp::ArrowPicture(i, false);
    EXPECT_EQ(head.size(), QSize(22, 18));
    // The filled end shape pulls the ink towards its own side.
    EXPECT_GT(InkCentre(head), 11.0);  // a plain line end would centre at 10.5
    EXPECT_LT(InkCentre(tail), 10.0);
  }
}

// A picker on a window, its notifications recorded.
class PickerTest : public ::testing::Test {
 protected:
  // The field order matters, because the tests build notes as {message, value, id}. The defaulted
  // comparison checks all three at once.
  struct Note {
    int message;
    kp::PickerValue value;
    int id;
    bool operator==(const Note&) const = default;
  };
  // The callback writes into this fixture, so the button must not outlive it. Tests set the
  // starting value first and call this afterwards, so that nothing from the setup is recorded.
  void Watch(kp::CPickerButton& b) {
    b.SetNotify([this](int m, kp::PickerValue v, int id) { notes.push_back({m, v, id}); });
  }
  // Returns with the popup still open, so the tests can get it from Popup() and drive it
  // themselves.
  void Open(kp::CPickerButton& b) {
    b.show();
    QTest::mouseClick(&b, Qt::LeftButton);
    QApplication::processEvents();
  }
  // The key goes straight to the given widget, so the test does not depend on which window has the
  // focus. After a key that closes the popup, fetch the pointer again before using it.
  static void Key(QWidget* w, Qt::Key key) {
    QTest::keyClick(w, key);
    QApplication::processEvents();
  }
  // Oldest first. Tests that open a popup more than once clear it in between.
  std::vector<Note> notes;
};

TEST_F(PickerTest, EscapeAndAReleaseOutsideKeepTheColourAndReportClosedThenCancelled) {
  QWidget window;
  // The window is the parent and deletes the picker when the test ends.
  auto* picker = new kp::CColourPicker(&window);
  picker->SetControlId(1175);
  picker->SetColour(0x00FF00);  // bright green, cell 27
  Watch(*picker);
  window.show();
  Open(*picker);
  kp::CPickerPopup* popup = picker->Popup();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(picker->IsDroppedDown());
  // The marked item comes from the picker's colour and is separate from the hovered one, which
  // starts out empty.
  EXPECT_EQ(popup->Chosen(), 27);
  Key(popup, Qt::Key_Right);
  // Nothing hovered yet: Right goes to the custom row, which keeps the colour.
  EXPECT_EQ(popup->Hovered(), kp::kCustomRow);
  EXPECT_EQ(popup->Current(), 0x00FF00u);
  Key(popup, Qt::Key_Escape);
  EXPECT_EQ(picker->Colour(), 0x00FF00u);
  EXPECT_FALSE(picker->IsDroppedDown());
  // Only a lower bound, since moving the selection may add notifications between opening and
  // closing. The check also protects the size() - 2 index below.
  ASSERT_GE(notes.size(), 3u);
  // 2026 comes first, on opening. 2027 reports the closing and 2029 the cancelled choice, in that
  // order, both with the unchanged colour and the control id.
  EXPECT_EQ(notes.front(), (Note{2026, 0x00FF00, 1175}));
  EXPECT_EQ(notes[notes.size() - 2], (Note{2027, 0x00FF00, 1175}));
  EXPECT_EQ(notes.back(), (Note{2029, 0x00FF00, 1175}));

  notes.clear();
  Open(*picker);
  popup = picker->Popup();
  ASSERT_NE(popup, nullptr);
  // The position is relative to the popup, so this lies 30 pixels beyond its right edge. A release
  // there cancels just as Escape does.
  QTest::mouseRelease(popup, Qt::LeftButton, {}, QPoint(popup->width() + 30, 5));
  QApplication::processEvents();
  EXPECT_EQ(picker->Colour(), 0x00FF00u);
  // Exactly three this time: opened, closed, cancelled. No item was selected, so no colour change
  // is reported.
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[1].message, 2027);
  EXPECT_EQ(notes[2].message, 2029);
}

TEST_F(PickerTest, KeysAndEnterChooseAPaletteColour) {
  QWidget window;
  auto* picker = new kp::CColourPicker(&window);
  picker->SetColour(0x0000FF);  // red, cell 16
  Watch(*picker);
  window.show();
  Open(*picker);
  kp::CPickerPopup* popup = picker->Popup();
  ASSERT_NE(popup, nullptr);
  // Gives the keys a starting cell. Without it nothing is hovered, and Down would go to the custom
  // row instead of 24.
  popup->SelectItem(16);
  Key(popup, Qt::Key_Down);  // 24, pink
  Key(popup, Qt::Key_Right);  // 25, gold
  Key(popup, Qt::Key_Return);
  // 0x00D7FF, with red in the low byte.
  const kp::PickerValue gold = 255 | 215 << 8;
  EXPECT_EQ(picker->Colour(), gold);
  ASSERT_GE(notes.size(), 2u);
  EXPECT_EQ(notes[notes.size() - 2].message, 2027);
  // 2028 marks an accepted choice and, like 2029, follows the closing message. The id is 0 because
  // this test sets none.
  EXPECT_EQ(notes.back(), (Note{2028, gold, 0}));
  // The changed notifications carried each colour on the way.
  std::vector<kp::PickerValue> changed;
  for (const Note& n : notes)
    if (n.message == 2025) changed.push_back(n.value);
  // One entry per selected item, including the first, although red was already the picker's
  // colour.
  EXPECT_EQ(changed, (std::vector<kp::PickerValue>{0x0000FF, 255 | 192 << 8 | 203 << 16, gold}));
}

TEST_F(PickerTest, CancellingTheColourDialogCancelsTheWholeChoice) {
  // The dialog is a replaceable function shared by all colour popups, so the current one is kept
  // and put back at the end. The replacement refers to locals of this test and must not stay
  // installed.
  auto saved = kp::CColourPopupWnd::ColourDialog();
  int asked = 0;
  bool answer = false;
  kp::CColourPopupWnd::ColourDialog() = [&](kp::PickerValue, kp::PickerValue& chosen) {
    ++asked;
    // Written even when the answer is false, so the test shows that a refused dialog's colour is
    // ignored.
    chosen = 0x123456;
    return answer;
  };
  QWidget window;
  auto* picker = new kp::CColourPicker(&window);
  picker->SetColour(0xFFFFFF);
  Watch(*picker);
  window.show();
  // Refusal comes first, so the second pass still starts from white.
  for (bool ok : {false, true}) {
    answer = ok;
    notes.clear();
    Open(*picker);
    kp::CPickerPopup* popup = picker->Popup();
    ASSERT_NE(popup, nullptr);
    popup->SelectItem(kp::kCustomRow);
    // Space accepts the selected item as Return does; on the custom row that brings up the dialog.
    Key(popup, Qt::Key_Space);
    EXPECT_EQ(notes.back().message, ok ? 2028 : 2029);
    EXPECT_EQ(picker->Colour(), ok ? 0x123456u : 0xFFFFFFu);
  }
  EXPECT_EQ(asked, 2);
  kp::CColourPopupWnd::ColourDialog() = saved;
}

TEST_F(PickerTest, ClearingTheDefaultTextRemovesItsRowAndShrinksThePopup) {
  kp::CColourPopupWnd with(0, 0xFFFFFF, QStringLiteral("Automatic"), QStringLiteral("More Colors..."), {});
  kp::CColourPopupWnd without(0, 0xFFFFFF, QString(), QStringLiteral("More Colors..."), {});
  EXPECT_FALSE(with.DefaultRowRect().isEmpty());
  EXPECT_TRUE(without.DefaultRowRect().isEmpty());
  EXPECT_LT(without.height(), with.height());
  // Removing the row takes its height and 4 more pixels from the popup, so no gap is left behind.
  EXPECT_EQ(with.height() - without.height(), with.DefaultRowRect().height() + 4);
}

TEST_F(PickerTest, ArrowPopupMarksOnlyTheSixOfferedStyles) {
  // 0 and 5 are the ends of the offered range. Styles 6 and 8 have no cell, so nothing is marked.
  for (int style : {0, 5, 6, 8}) {
    kp::CArrowWnd popup(style, true, {});
    EXPECT_EQ(popup.Chosen(), style <= 5 ? style : kp::kNoItem) << style;
  }
  QWidget window;
  auto* picker = new kp::CArrowPicker(false, &window);
  picker->SetStyle(2);
  Watch(*picker);
  window.show();
  Open(*picker);
  kp::CPickerPopup* popup = picker->Popup();
  ASSERT_NE(popup, nullptr);
  // Cell 4 (row 1, column 1) by the pointer, then a release inside accepts it.
  const QPoint cell4(6 + 30 + 15, 6 + 30 + 15);
  // With a 6 pixel border and 30 pixel cells, the point (51, 51) is the middle of row 1, column 1,
  // and 1 * 3 + 1 = 4.
  QTest::mouseMove(popup, cell4);
  QApplication::processEvents();
  EXPECT_EQ(popup->Hovered(), 4);
  // The release alone accepts the item; no press on the popup is needed first.
  QTest::mouseRelease(popup, Qt::LeftButton, {}, cell4);
  QApplication::processEvents();
  EXPECT_EQ(picker->Style(), 4);
  EXPECT_EQ(notes.back().message, 2038);
}

TEST_F(PickerTest, LinePopupRowsFollowThePointerHeightOnly) {
  QWidget window;
  auto* picker = new kp::CLinePicker(&window);
  picker->SetStyle(0);
  Watch(*picker);
  window.show();
  Open(*picker);
  kp::CPickerPopup* popup = picker->Popup();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->Chosen(), 0);
  // Rows are 20 pixels high below a 6 pixel border: y is 71, and (71 - 6) / 20 gives row 3.
  QTest::mouseMove(popup, QPoint(3, 6 + 20 * 3 + 5));  // left of the row, row 3 by height
  QApplication::processEvents();
  EXPECT_EQ(popup->Hovered(), 3);
  QTest::mouseMove(popup, QPoint(40, 2));  // above the rows: nothing changes
  QApplication::processEvents();
  EXPECT_EQ(popup->Hovered(), 3);
  // The keys carry on from the row the pointer left hovered, so Up goes from 3 to 2.
  Key(popup, Qt::Key_Up);
  Key(popup, Qt::Key_Return);
  EXPECT_EQ(picker->Style(), 2);
  EXPECT_EQ(notes.back(), (Note{2043, 2, 0}));
}

TEST_F(PickerTest, FaceShowsTheColourOrTheButtonFaceForNoColour) {
  kp::CColourPicker picker;
  picker.resize(120, picker.sizeHint().height());
  const QPoint face(20, picker.height() / 2);
  picker.SetColour(0x0000FF);
  EXPECT_EQ(picker.grab().toImage().pixelColor(face), QColor(255, 0, 0));
  picker.SetColour(kp::kClrDefault);
  EXPECT_EQ(picker.grab().toImage().pixelColor(face), picker.palette().color(QPalette::Button));
  // The colour is set again so that only the disabled state can explain the button face in the
  // next check.
  picker.SetColour(0x0000FF);
  picker.setEnabled(false);
  EXPECT_EQ(picker.grab().toImage().pixelColor(face), picker.palette().color(QPalette::Button));
}

// A grid with a colour swatch column (0) and a colour column (1) whose
// default row stands for the swatch of the same row.
class GridColourCellTest : public PickerTest {
 protected:
  // Rows 0 and 1 get a red colour cell and row 2 gets none, which gives the tests one cell that
  // must not open a popup.
  void SetUp() override {
    grid.setColumnCount(2);
    grid.setRowCount(3);
    grid.resize(420, 220);
    grid.setColumnWidth(0, 120);
    grid.setColumnWidth(1, 160);
    // A view does not take ownership of its delegates, so the grid is passed as their parent to
    // have them deleted with it.
    grid.setItemDelegateForColumn(0, new kp::CGridCellStaticColor(&grid));
    cell = new kp::CGridCellColor(0, QStringLiteral("Use EM Color"), QStringLiteral("More..."), &grid);
    grid.setItemDelegateForColumn(1, cell);
    // For a grid cell the third value is the row, where a picker passes its control id.
    cell->SetNotify([this](int m, kp::PickerValue v, int row) { notes.push_back({m, v, row}); });
    for (int r = 0; r < 3; ++r) {
      auto* swatch = new QTableWidgetItem;
      // Being outside the palette, this colour can only be matched by the default row, never by a
      // cell.
      swatch->setBackground(QColor(0x33, 0x66, 0xCC));  // in no palette cell
      grid.setItem(r, 0, swatch);
      auto* colour = new QTableWidgetItem;
      if (r < 2) colour->setBackground(QColor(255, 0, 0));  // red, cell 16
      grid.setItem(r, 1, colour);
    }
    // Connected after the items are filled in, so that only later edits are counted.
    QObject::connect(&grid, &QTableWidget::itemChanged, [this](QTableWidgetItem*) { ++changes; });
    grid.show();
    // The cell rectangles and screen positions used by the tests need a window that is really on
    // screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid, 60000));
  }
  // Starts editing through the view, which asks the delegate for its popup. The result is null
  // when the cell opens none.
  kp::CColourPopupWnd* Edit(int row) {
    grid.editItem(grid.item(row, 1));
    return cell->Popup();
  }
  // The swatch colour 33, 66, CC with its bytes in picker order, blue highest.
  static constexpr kp::PickerValue kSwatch = 0xCC6633, kRed = 0x0000FF;
  QTableWidget grid;
  kp::CGridCellColor* cell = nullptr;
  int changes = 0;
};

TEST_F(GridColourCellTest, ThePopupOpensAtTheCellAndItsChoiceBecomesTheCellsColour) {
  kp::CColourPopupWnd* popup = Edit(1);
  ASSERT_NE(popup, nullptr);
  const QRect rect = grid.visualItemRect(grid.item(1, 1));
  // At the cell's top-left corner (the offscreen platform moves windows by
  // its frame margins, two pixels each way).
  EXPECT_LE((popup->pos() - grid.viewport()->mapToGlobal(rect.topLeft())).manhattanLength(), 4);
  EXPECT_EQ(popup->Chosen(), 16);
  popup->SelectItem(kp::kDefaultRow);  // the swatch of the row
  Key(popup, Qt::Key_Return);
  EXPECT_EQ(cell->Popup(), nullptr);
  EXPECT_EQ(grid.item(1, 1)->background().color(), QColor(0x33, 0x66, 0xCC));
  EXPECT_EQ(grid.item(0, 1)->background().color(), QColor(255, 0, 0));
  // The item is written once, when the choice is accepted.
  EXPECT_EQ(changes, 1);
  // The cell reports the outcome only. The opened, changed and closed messages of a picker do not
  // appear here.
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes.back(), (Note{2028, kSwatch, 1}));

  // Escape after pointing at black: the colour the popup started with, with 2029.
  popup = Edit(1);
  ASSERT_NE(popup, nullptr);
  // The cell now has the swatch's colour, so the default row is marked instead of cell 16.
  EXPECT_EQ(popup->Chosen(), kp::kDefaultRow);
  popup->SelectItem(0);
  Key(popup, Qt::Key_Escape);
  EXPECT_EQ(grid.item(1, 1)->background().color(), QColor(0x33, 0x66, 0xCC));
  EXPECT_EQ(notes.back(), (Note{2029, kSwatch, 1}));

  // A cell without a colour opens nothing.
  EXPECT_EQ(Edit(2), nullptr);
  // Still the two earlier notes: a refused edit reports nothing, not even a cancel.
  EXPECT_EQ(notes.size(), 2u);
}

TEST_F(GridColourCellTest, TheReleaseOfTheOpeningDoubleClickChoosesNothing) {
  grid.setEditTriggers(QAbstractItemView::DoubleClicked);
  // The click below is sent to the window, so the point is moved from viewport to grid
  // coordinates.
  const QPoint at = grid.viewport()->mapTo(&grid, grid.visualItemRect(grid.item(0, 1)).center());
  // Sent through the window, not to a widget, so Qt routes the events itself and the last release
  // can reach the popup the double click has just opened.
  QTest::mouseDClick(grid.windowHandle(), Qt::LeftButton, {}, at);
  QApplication::processEvents();
  kp::CColourPopupWnd* popup = cell->Popup();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->isVisible());
  // A release inside a popup normally accepts an item, so this one has to be ignored.
  EXPECT_TRUE(notes.empty());
  Key(popup, Qt::Key_Escape);
  EXPECT_EQ(notes.back(), (Note{2029, kRed, 0}));
}

TEST_F(GridColourCellTest, SwatchesFillTheirCellAndColourCellsShowAnArrowAtTheRight) {
  // A selected cell could be painted in the highlight colour and spoil the pixel checks.
  grid.clearSelection();
  const QImage img = grid.viewport()->grab().toImage();
  const QRect swatch = grid.visualItemRect(grid.item(0, 0)), colour = grid.visualItemRect(grid.item(0, 1));
  // A pixel near the corner and one in the middle together show that the colour fills the cell and
  // is not a smaller box inside it.
  EXPECT_EQ(img.pixelColor(swatch.topLeft() + QPoint(1, 1)), QColor(0x33, 0x66, 0xCC));
  EXPECT_EQ(img.pixelColor(swatch.center()), QColor(0x33, 0x66, 0xCC));
  EXPECT_EQ(img.pixelColor(colour.left() + 3, colour.center().y()), QColor(255, 0, 0));
  // The arrow box at the right end: no longer the cell's colour.
  const int d = grid.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &grid);
  ASSERT_GT(colour.height(), d);
  int red = 0;
  // Scans the middle line of the arrow box, d pixels wide at the right end, leaving out its
  // outermost columns.
  for (int x = colour.right() - d + 2; x < colour.right() - 1; ++x)
    if (img.pixelColor(x, colour.center().y()) == QColor(255, 0, 0)) ++red;
  EXPECT_EQ(red, 0);
}

// With KP_SHOT_DIR set, each popup open under its picker is saved as a picture.
TEST_F(PickerTest, PopupPictures) {
  const char* dir = std::getenv("KP_SHOT_DIR");
  if (!dir) GTEST_SKIP() << "KP_SHOT_DIR not set";
  QWidget window;
  window.resize(260, 60);
  kp::CPickerButton* pickers[] = {new kp::CColourPicker(&window), new kp::CArrowPicker(true, &window),
                                  new kp::CLinePicker(&window)};
  static_cast<kp::CColourPicker*>(pickers[0])->SetColour(0x0000FF);
  static_cast<kp::CArrowPicker*>(pickers[1])->SetStyle(1);
  static_cast<kp::CLinePicker*>(pickers[2])->SetStyle(3);
  const char* names[] = {"colour-picker.png", "arrow-picker.png", "line-picker.png"};
  for (int i = 0; i < 3; ++i) {
    // All three pickers share one place and overlap. That does no harm, because the clicks go
    // directly to each widget.
    pickers[i]->setGeometry(10, 10, 110, pickers[i]->sizeHint().height());
    window.show();
    Open(*pickers[i]);
    kp::CPickerPopup* popup = pickers[i]->Popup();
    ASSERT_NE(popup, nullptr);
    // 26 is a palette cell; 4 is valid both as an arrow cell and as a line row.
    popup->SelectItem(i == 0 ? 26 : 4);
    const QPixmap face = pickers[i]->grab(), list = popup->grab();
    // The 20 extra pixels leave a margin of 10 on every side of the face and the popup below it.
    QImage shot(std::max(face.width(), list.width()) + 20, face.height() + list.height() + 20, QImage::Format_RGB32);
    shot.fill(QColor(240, 240, 240));
    QPainter p(&shot);
    p.drawPixmap(10, 10, face);
    p.drawPixmap(10, 10 + face.height(), list);
    // Painting must be finished before the image is saved.
    p.end();
    EXPECT_TRUE(shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(names[i]))));
    // Closes this popup before the next picker opens its own.
    Key(popup, Qt::Key_Escape);
  }
}

}  // namespace
