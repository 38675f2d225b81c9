// The text page's lines: empty and overlong lines become a single space, at
// most 32 are kept.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QStringList>
#include <QTabWidget>
#include <QTimer>

#include <functional>

#include "measure/tools/draw_property.h"
#include "workspace/controls/pickers.h"

namespace kp {
namespace {

// Checks how the property sheets split text into lines, enable controls, and write or discard
// edits. The sheets are modal and block their caller, so each sheet test first queues an action
// with WhenModal(), then opens the sheet; the action runs inside its event loop and must close it.
// Accepted edits reach the object and the shared style table, which SheetTest saves and restores.
TEST(TextPageLines, EmptyAndLongLinesAndTheLimit) {
  const QString longLine(511, QLatin1Char('x'));
  // 510 characters is the longest line kept; one more, as in longLine, turns the whole line into a
  // single space instead of cutting it short.
  const QString maxLine(510, QLatin1Char('y'));
  struct Case {
    QString text;
    std::vector<std::string> lines;
  } cases[] = {
      {QString(), {}},
      {QStringLiteral("one"), {"one"}},
      {QStringLiteral("a\n\nb"), {"a", " ", "b"}},
      {QStringLiteral("a\r\nb\r\n"), {"a", "b"}},
      {longLine + QStringLiteral("\nz"), {" ", "z"}},
      {maxLine, {maxLine.toStdString()}},
  };
  for (const Case& c : cases) EXPECT_EQ(TextPageLines(c.text), c.lines) << c.text.left(20).toStdString();
  QStringList many;
  for (int i = 0; i < 40; ++i) many << QString::number(i);
  std::vector<std::string> kept = TextPageLines(many.join(QLatin1Char('\n')));
  ASSERT_EQ(kept.size(), 32u);
  // Lines count from 0, so the 32 kept are the first ones, 0 to 31, and the rest are dropped.
  EXPECT_EQ(kept.back(), "31");
}

// Acts on the next modal window once it is up.
void WhenModal(std::function<void(QWidget*)> act, int tries = 200) {
  // A zero timer fires only when an event loop runs, so the action waits until the caller has
  // entered the modal window's loop. If no window is up yet, it queues itself again with one try
  // fewer; after the last try the action is dropped without being called.
  QTimer::singleShot(0, [act = std::move(act), tries]() mutable {
    if (QWidget* modal = QApplication::activeModalWidget())
      act(modal);
    else if (tries > 0)
      WhenModal(std::move(act), tries - 1);
  });
}

class SheetTest : public ::testing::Test {
 protected:
  // Accepting a sheet writes into the global style table, so a copy is kept to stop one test's
  // styles from leaking into the next.
  void SetUp() override { saved_ = DrawStyles(); }
  void TearDown() override { DrawStyles() = saved_; }
  std::array<DrawStyle, kStyleCount> saved_;
};

TEST_F(SheetTest, CancellingTheSheetRestoresAFontTheFontButtonChanged) {
  CDrawText text({0, 0, 100, -40}, kStyleText);
  text.m_font.height = -120;
  text.m_font.SetFaceName("Serif");
  text.m_textColor = 0x0000FF;
  const DrawFont start = text.m_font;
  WhenModal([](QWidget* w) {
    auto* page = dynamic_cast<CTextProperty*>(w->findChild<QWidget*>(QStringLiteral("TextPage")));
    // A non-fatal check followed by an if lets the action go on to reject() even when the page is
    // missing; returning early would leave the modal loop running.
    EXPECT_NE(page, nullptr);
    if (page) {
      // What the Font button does: writes into the object at once.
      page->font->height = -240;
      page->font->SetFaceName("Sans");
      *page->text_colour = 0x00FF00;
    }
    static_cast<QDialog*>(w)->reject();
  });
  EXPECT_FALSE(EditObjectProperties(nullptr, text));
  EXPECT_EQ(text.m_font, start);
  EXPECT_EQ(text.m_textColor, 0x0000FFu);
}

TEST_F(SheetTest, FontDialogCancelledStillRoundsTheHeightToTenths) {
  DrawFont font;
  font.height = -115;
  COLORREF colour = 0;
  CTextProperty page;
  page.font = &font;
  page.text_colour = &colour;
  WhenModal([](QWidget* w) {
    if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
  });
  page.ChooseFont();
  // The height is rounded toward zero to a multiple of ten: -115 becomes -110, not -120, even
  // though the font dialog was rejected.
  EXPECT_EQ(font.height, -110);
}

TEST_F(SheetTest, ObjectSheetsEnableTheControlsOfTheirShape) {
  struct Case {
    int shape;
    bool arrows, fill, lineStyle;
  } cases[] = {{kShapeRect, false, true, true},   {kShapeRoundRect, false, true, false},
               {kShapeEllipse, false, true, false}, {kShapeLine, false, false, true},
               {kShapeArrow, true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    CDrawRect obj({0, 0, 50, -50}, kStyleGraphics);
    // The shape is what selects the enabled controls here: the class and style entry are the same
    // in every case.
    obj.m_shape = c.shape;
    WhenModal([c](QWidget* w) {
      auto* page = dynamic_cast<CLineProperty*>(w->findChild<QWidget*>(QStringLiteral("Graphics")));
      EXPECT_NE(page, nullptr);
      if (page) {
        EXPECT_EQ(page->m_head->isEnabled(), c.arrows);
        EXPECT_EQ(page->m_fill->isEnabled(), c.fill);
        EXPECT_EQ(page->m_style->isEnabled(), c.lineStyle);
      }
      EXPECT_EQ(w->findChild<QTabWidget*>()->tabText(0), QStringLiteral("Graphics"));
      static_cast<QDialog*>(w)->reject();
    });
    EditObjectProperties(nullptr, obj);
  }
}

TEST_F(SheetTest, OkWritesThePagesIntoTheObjectAndItsStyleEntry) {
  CDrawRect arrow({0, 0, 80, -10}, kStyleGraphics);
  arrow.m_shape = kShapeArrow;
  WhenModal([](QWidget* w) {
    auto* page = dynamic_cast<CLineProperty*>(w->findChild<QWidget*>(QStringLiteral("Graphics")));
    ASSERT_NE(page, nullptr);
    page->m_size->setValue(6);
    page->m_head->SetStyle(3);
    page->m_headSize->setValue(12);
    page->m_style->SetStyle(4);
    page->m_line->SetColour(0x00FFFF);
    page->m_transparent->setChecked(false);
    static_cast<QDialog*>(w)->accept();
  });
  ASSERT_TRUE(EditObjectProperties(nullptr, arrow));
  // The single size box sets both pen widths, so the pen stays equally thick in x and y.
  EXPECT_EQ(arrow.m_penWidthX, 6);
  EXPECT_EQ(arrow.m_penWidthY, 6);
  EXPECT_EQ(arrow.m_headStyle, 3);
  EXPECT_EQ(arrow.m_headWidth, 12);
  EXPECT_EQ(arrow.m_lineStyle, 4);
  EXPECT_EQ(arrow.m_penColor, 0x00FFFFu);
  // Transparent and fill are opposites: clearing the box turns the fill on.
  EXPECT_EQ(arrow.m_fill, 1);
  // The object was built with this style index, so OK also updates that entry of the table.
  const DrawStyle& s = DrawStyles()[kStyleGraphics];
  EXPECT_EQ(s.line_width, 6);
  EXPECT_EQ(s.head_style, 3);
  EXPECT_EQ(s.shine, 0);
}

TEST_F(SheetTest, NinePageSheetOfTheDefaultStyles) {
  DrawStyles()[kStyleTag].line_width = 2;
  QStringList labels;
  // Capturing labels by reference is sound because the call below returns only after the sheet has
  // closed, while labels is still in scope.
  WhenModal([&labels](QWidget* w) {
    auto* tabs = w->findChild<QTabWidget*>();
    for (int i = 0; i < tabs->count(); ++i) labels << tabs->tabText(i);
    static_cast<QDialog*>(w)->reject();
  });
  EXPECT_FALSE(EditDefaultDrawProperties(nullptr));
  // The tab order matters beyond the labels: the second sheet below picks its pages by index and
  // casts them to the matching page type.
  EXPECT_EQ(labels, (QStringList{"Graphics", "Text", "Text", "Micrometer", "Micrometer", "Measurement", "Measurement",
                                 "Tag", "Tag"}));
  // The sheet was rejected, so the line width set before it opened must still be there.
  EXPECT_EQ(DrawStyles()[kStyleTag].line_width, 2);

  WhenModal([](QWidget* w) {
    auto* tabs = w->findChild<QTabWidget*>();
    // Page 7 is the tag's graphics page, page 8 its text page.
    static_cast<CLineProperty*>(tabs->widget(7))->m_size->setValue(5);
    static_cast<CTextProperty*>(tabs->widget(8))->m_alignment->setCurrentIndex(2);
    // Arrow heads belong to the graphics style on page 0; the tag's graphics page is the same
    // class with that control disabled.
    EXPECT_FALSE(static_cast<CLineProperty*>(tabs->widget(7))->m_head->isEnabled());
    EXPECT_TRUE(static_cast<CLineProperty*>(tabs->widget(0))->m_head->isEnabled());
    static_cast<QDialog*>(w)->accept();
  });
  EXPECT_TRUE(EditDefaultDrawProperties(nullptr));
  EXPECT_EQ(DrawStyles()[kStyleTag].line_width, 5);
  EXPECT_EQ(DrawStyles()[kStyleTag].text_align, 2);
}

}  // namespace
}  // namespace kp
