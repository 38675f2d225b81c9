// Drawing annotation objects with the mouse on a real image window: each
// tool's gesture, moving and resizing with the select tool, deleting and
// layering by command.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>

#include "measure/model/draw_obj_list.h"
#include "resources/analysis/ids.h"
#include "workspace/doc/view_fixture.h"

namespace kptest {
namespace {

namespace res = kp::analysis::res;

// Opens one 200 x 160 picture per test and turns gestures given in image pixels into mouse events
// on its view. Objects keep their coordinates with y pointing up, so a pixel (x, y) shows up as
// (x, -y) in the checks.
class AnnotateViewTest : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    ASSERT_TRUE(Open(WritePicture("cells.png", *MakePicture(200, 160))));
    mouse.view = ActiveView();
    ASSERT_NE(mouse.view, nullptr);
    mouse.Place(200, {200, 160});
  }
  void TearDown() override {
    // A drawn object marks the document as changed, and closing a changed document asks to save;
    // clearing the flag keeps that question out of the teardown.
    if (kp::CKp9Doc* doc = ActiveDoc()) doc->SetModifiedFlag(false);
    DocTest::TearDown();
  }
  // Looks up the active document at each call, so a window must be open and active when it is
  // used.
  kp::CDrawObjList& List() { return ActiveDoc()->Annotations(); }
  // Press at image pixel a, drag to b, release.
  void DragPixels(QPoint a, QPoint b, Qt::KeyboardModifiers m = {}) {
    mouse.Hover(mouse.At(a.x(), a.y()));
    mouse.Press(mouse.At(a.x(), a.y()), m);
    // A stop halfway gives the tool two moves, as a real drag would. When a equals b both moves
    // stay on the press point, which makes the gesture a plain click.
    mouse.Drag(mouse.At((a.x() + b.x()) / 2, (a.y() + b.y()) / 2), m);
    mouse.Drag(mouse.At(b.x(), b.y()), m);
    mouse.Release(mouse.At(b.x(), b.y()), m);
    Pump();
  }
  void DoubleClickPixel(QPoint p) {
    const QPointF c = mouse.At(p.x(), p.y());
    // A full press and release come before the double-click event, the order in which Qt delivers
    // them, so a tool also sees the first click.
    mouse.Press(c);
    mouse.Release(c);
    mouse.Send(QEvent::MouseButtonDblClick, c, Qt::LeftButton, Qt::LeftButton);
    mouse.Release(c);
    Pump();
  }
  bool Checked(int id) { return Frame().Router().Query(id).m_check == 1; }
  // Answers the next property sheet: `fill` edits it, then OK or Cancel.
  static void AnswerSheet(std::function<void(QDialog&)> fill, bool ok) {
    // Has to be called before the gesture that opens the sheet: the sheet is modal, so the gesture
    // does not return until it is answered.
    WhenModal([fill, ok](QWidget* w) {
      auto* sheet = qobject_cast<QDialog*>(w);
      // Leaves any other modal window alone, as only the property sheet has the expected fields.
      if (!sheet || sheet->objectName() != QStringLiteral("DrawProperty")) return;
      fill(*sheet);
      ok ? sheet->accept() : sheet->reject();
    });
  }
  // Gives the drawing tool's number counted from the base; 1 is the select tool. With no tool at
  // all the view's number is 0, so tests for that read MeasureToolId() directly.
  int Tool() const { return mouse.view->MeasureToolId() - kp::CKp9View::kDrawToolBase; }

  ViewMouse mouse;
};

TEST_F(AnnotateViewTest, EachShapeToolDrawsItsObjectThenSelects) {
  struct Case {
    int command;
    int shape;
  } cases[] = {{res::ID_DRAW_RECT, kp::kShapeRect},
               {res::ID_DRAW_ROUND_RECT, kp::kShapeRoundRect},
               {res::ID_DRAW_ELLIPSE, kp::kShapeEllipse},
               {res::ID_DRAW_LINE, kp::kShapeLine},
               {res::ID_DRAW_ARROW, kp::kShapeArrow}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    ASSERT_TRUE(Run(c.command));
    EXPECT_TRUE(Checked(c.command));
    // Rows start at 10, 35, 60, 85 and 110 and are 20 high, so each press lands 5 pixels below the
    // last object and cannot grab it. The increment also makes n the expected object count.
    const int y = 10 + 25 * n++;
    DragPixels({10, y}, {60, y + 20});
    ASSERT_EQ(List().Objects().size(), static_cast<size_t>(n));
    auto* obj = dynamic_cast<kp::CDrawRect*>(List().Objects().back().get());
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->m_shape, c.shape);
    // (left, top) follows the mouse; (right, bottom) stays at the press.
    EXPECT_EQ(obj->m_rect, (kp::DrawRect{60, -(y + 20), 10, -y}));
    // A shape tool serves for one object and then hands over to the select tool.
    EXPECT_EQ(Tool(), 1);
    EXPECT_TRUE(Checked(res::ID_DRAW_SELECT));
  }
  EXPECT_TRUE(ActiveDoc()->GetTitle().endsWith(QStringLiteral(" *")));
}

TEST_F(AnnotateViewTest, AClickWithoutDragLeavesNothing) {
  ASSERT_TRUE(Run(res::ID_DRAW_RECT));
  // Press and release on the same pixel give a rectangle of no size, which is dropped, but the
  // tool still changes back to select.
  DragPixels({50, 50}, {50, 50});
  EXPECT_TRUE(List().IsEmpty());
  EXPECT_EQ(Tool(), 1);
  ASSERT_TRUE(Run(res::ID_DRAW_LINE));
  DragPixels({50, 50}, {80, 50});  // 30 wide, 0 high: a line may be flat
  EXPECT_EQ(List().Objects().size(), 1u);
}

TEST_F(AnnotateViewTest, PolygonPointsFollowTheClicks) {
  ASSERT_TRUE(Run(res::ID_DRAW_POLYGON));
  mouse.Click(mouse.At(20, 20));
  mouse.Hover(mouse.At(80, 30));
  mouse.Click(mouse.At(80, 30));
  mouse.Hover(mouse.At(40, 90));
  DoubleClickPixel({40, 90});
  ASSERT_EQ(List().Objects().size(), 1u);
  auto* poly = dynamic_cast<kp::CDrawPoly*>(List().Objects()[0].get());
  ASSERT_NE(poly, nullptr);
  // The last point is there twice, because the double click that ends the polygon lands on (40,
  // 90) and adds to the points as well.
  std::vector<kp::DrawPoint> want = {{20, -20}, {80, -30}, {40, -90}, {40, -90}};
  EXPECT_EQ(poly->Points(), want);
  EXPECT_EQ(Tool(), 1);
}

TEST_F(AnnotateViewTest, SelectMovesResizesDuplicatesAndNets) {
  ASSERT_TRUE(Run(res::ID_DRAW_RECT));
  DragPixels({20, 20}, {60, 50});
  kp::CDrawObj* box = List().Objects()[0].get();
  ASSERT_TRUE(Run(res::ID_DRAW_SELECT));
  // Move: press inside, drag by (10, 5) image pixels (y down).
  DragPixels({40, 35}, {50, 40});
  // The box covered x 20 to 60 and y 20 to 50 in pixels. Moved by (10, 5) it covers 30 to 70 and
  // 25 to 55, which with y turned up is top -55 and bottom -25.
  EXPECT_EQ(box->m_rect.Normalized(), (kp::DrawRect{30, -55, 70, -25}));
  // Resize: the single selected object's handle 5 (right, bottom) sits at the press corner (30, -25).
  mouse.Click(mouse.At(40, 40));
  ASSERT_EQ(List().Selection().size(), 1u);
  const kp::DrawPoint h5 = box->GetHandle(5);
  // Handle positions are in object coordinates, so y is negated to get the pixel. Here the handle
  // goes from pixel (30, 25) to (25, 15), and 10 pixels up the screen adds 10 to the object's y.
  DragPixels({h5.x, -h5.y}, {h5.x - 5, -h5.y - 10});
  EXPECT_EQ(box->GetHandle(5), (kp::DrawPoint{h5.x - 5, h5.y + 10}));
  // Ctrl+drag leaves a copy behind.
  const kp::DrawRect before = box->m_rect;
  DragPixels({50, 40}, {120, 40}, Qt::ControlModifier);
  ASSERT_EQ(List().Objects().size(), 2u);
  // The copy goes to the end of the list at the old place, while the object under the mouse, still
  // the one box points to, is moved.
  EXPECT_EQ(List().Objects()[1]->m_rect, before);
  EXPECT_EQ(box->m_rect.left, before.left + 70);
  // A net from right to left selects what lies wholly inside it.
  DragPixels({199, 159}, {90, 1});
  // The moved box spans x 95 to 140 and lies inside the net, which starts at 90; the copy at 25 to
  // 70 lies outside it.
  EXPECT_EQ(List().Selection(), std::vector<kp::CDrawObj*>{box});
}

TEST_F(AnnotateViewTest, DeleteAndLayersByCommand) {
  ASSERT_TRUE(Run(res::ID_DRAW_RECT));
  DragPixels({20, 20}, {60, 50});
  ASSERT_TRUE(Run(res::ID_DRAW_ELLIPSE));
  DragPixels({30, 30}, {70, 60});
  kp::CDrawObj* ellipse = List().Objects()[1].get();
  EXPECT_EQ(List().Selection(), std::vector<kp::CDrawObj*>{ellipse});
  ASSERT_TRUE(Run(res::ID_DRAW_BOTTOM));
  // The list runs from the bottom layer to the top, so sending an object to the bottom makes it
  // the first entry. Only its place changes; the pointer stays the same.
  EXPECT_EQ(List().Objects()[0].get(), ellipse);
  ASSERT_TRUE(Run(res::ID_DRAW_SELECT_ALL));
  EXPECT_EQ(List().Selection().size(), 2u);
  EXPECT_FALSE(Enabled(res::ID_DRAW_UP));  // two selected
  ASSERT_TRUE(Run(res::ID_DRAW_DELETE));
  EXPECT_TRUE(List().IsEmpty());
  EXPECT_FALSE(Enabled(res::ID_DRAW_DELETE));
}

TEST_F(AnnotateViewTest, TagToolReplacesItsOlderTag) {
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(Run(res::ID_TAG_DATE));
    // The first tag spans x 10 to 50 and the second 60 to 100, so a left edge beyond 50 proves
    // that the newer tag is the one that stays.
    DragPixels({10 + 50 * i, 100}, {50 + 50 * i, 120});
  }
  ASSERT_EQ(List().Objects().size(), 1u);
  EXPECT_EQ(List().Objects()[0]->m_type, kp::kDrawDate);
  EXPECT_GT(List().Objects()[0]->m_rect.Normalized().left, 50);
}

TEST_F(AnnotateViewTest, DoubleClickOnEmptySpaceEndsDrawing) {
  ASSERT_TRUE(Run(res::ID_DRAW_SELECT));
  // The point is far from any object; over an object the same gesture opens its property sheet
  // instead.
  DoubleClickPixel({150, 150});
  EXPECT_EQ(mouse.view->MeasureToolId(), 0);
}

TEST_F(AnnotateViewTest, TextToolTakesItsTextFromTheSheet) {
  ASSERT_TRUE(Run(res::ID_DRAW_TEXT));
  AnswerSheet([](QDialog& d) { d.findChild<QPlainTextEdit*>(QStringLiteral("Text"))->setPlainText("Nucleus\n\nwall"); },
              true);
  DragPixels({20, 20}, {90, 40});
  ASSERT_EQ(List().Objects().size(), 1u);
  auto* text = dynamic_cast<kp::CDrawText*>(List().Objects()[0].get());
  ASSERT_NE(text, nullptr);
  // The blank line between the words comes back as a line holding one space, not as an empty
  // string.
  EXPECT_EQ(text->Lines(), (std::vector<std::string>{"Nucleus", " ", "wall"}));
  EXPECT_EQ(Tool(), 1);

  // A cancelled sheet, or one left empty, leaves no text object.
  ASSERT_TRUE(Run(res::ID_DRAW_TEXT));
  AnswerSheet([](QDialog& d) { d.findChild<QPlainTextEdit*>(QStringLiteral("Text"))->setPlainText("lost"); }, false);
  DragPixels({100, 100}, {150, 120});
  ASSERT_TRUE(Run(res::ID_DRAW_TEXT));
  // Accepts the sheet without typing, so that OK with no text is covered as well as Cancel.
  AnswerSheet([](QDialog&) {}, true);
  DragPixels({100, 100}, {150, 120});
  EXPECT_EQ(List().Objects().size(), 1u);
}

TEST_F(AnnotateViewTest, TheSheetRestylesTheObjectAndTheNextOne) {
  ASSERT_TRUE(Run(res::ID_DRAW_RECT));
  DragPixels({20, 20}, {60, 50});
  kp::CDrawObj* box = List().Objects()[0].get();
  // Cancel changes nothing.
  const int width = box->m_penWidthX;
  AnswerSheet([](QDialog& d) { d.findChild<QSpinBox*>(QStringLiteral("Size"))->setValue(9); }, false);
  DoubleClickPixel({40, 35});
  EXPECT_EQ(box->m_penWidthX, width);
  AnswerSheet([](QDialog& d) { d.findChild<QSpinBox*>(QStringLiteral("Size"))->setValue(7); }, true);
  // Width 7 differs from the 9 that was cancelled, so a value leaking from the first sheet would
  // be noticed.
  DoubleClickPixel({40, 35});
  EXPECT_EQ(box->m_penWidthX, 7);
  EXPECT_EQ(box->m_penWidthY, 7);
  ASSERT_TRUE(Run(res::ID_DRAW_ELLIPSE));
  DragPixels({100, 100}, {150, 130});
  // The ellipse was drawn after the sheet was accepted and takes its width from there, without a
  // sheet of its own.
  EXPECT_EQ(List().Objects().back()->m_penWidthX, 7);
}

TEST_F(AnnotateViewTest, MicrometerToolRunsItsDialog) {
  ASSERT_TRUE(Run(res::ID_DRAW_MICROMETER));
  // Set up before the drag, since the dialog opens during the gesture and blocks it until it is
  // answered.
  WhenModal([](QWidget* w) {
    if (w->objectName() != QStringLiteral("DlgMicrometer")) return;
    w->findChild<QLineEdit*>(QStringLiteral("Length"))->setText(QStringLiteral("25"));
    static_cast<QDialog*>(w)->accept();
  });
  DragPixels({20, 100}, {120, 130});
  ASSERT_EQ(List().Objects().size(), 1u);
  auto* bar = dynamic_cast<kp::CDrawMicrometer*>(List().Objects()[0].get());
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->Lines().size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this checks that the label
  // begins with the typed length and a space.
  EXPECT_EQ(bar->Lines()[0].rfind("25 ", 0), 0u);
  EXPECT_EQ(Tool(), 1);
  // Cancel drops the new bar and leaves no tool.
  ASSERT_TRUE(Run(res::ID_DRAW_MICROMETER));
  WhenModal([](QWidget* w) {
    if (w->objectName() == QStringLiteral("DlgMicrometer")) static_cast<QDialog*>(w)->reject();
  });
  DragPixels({20, 140}, {120, 150});
  EXPECT_EQ(List().Objects().size(), 1u);
  EXPECT_EQ(mouse.view->MeasureToolId(), 0);
}

TEST_F(AnnotateViewTest, PropertiesGiveTheSelectedObjectsTheNewDefaultStyle) {
  ASSERT_TRUE(Run(res::ID_DRAW_RECT));
  DragPixels({20, 20}, {60, 50});
  ASSERT_TRUE(Run(res::ID_DRAW_RECT));
  DragPixels({100, 100}, {150, 140});
  ASSERT_EQ(List().Objects().size(), 2u);
  ASSERT_EQ(List().Selection().size(), 1u);  // the second, just drawn
  // Drawing has set the flag already; clearing it lets the check below show that the properties
  // command sets it by itself.
  ActiveDoc()->SetModifiedFlag(false);
  WhenModal([](QWidget* w) {
    if (w->objectName() != QStringLiteral("DefaultDrawProperty")) return;
    // The first page: the graphics of the shapes' style.
    w->findChild<QTabWidget*>()->widget(0)->findChild<QSpinBox*>(QStringLiteral("Size"))->setValue(9);
    static_cast<QDialog*>(w)->accept();
  });
  ASSERT_TRUE(Run(res::ID_DRAW_PROPERTIES));
  // The first box is no longer selected and must keep its old width, although the default style
  // changes.
  EXPECT_NE(List().Objects()[0]->m_penWidthX, 9);
  EXPECT_EQ(List().Objects()[1]->m_penWidthX, 9);
  EXPECT_TRUE(ActiveDoc()->IsModified());
  // The profile's copy, written at exit, holds the new style too.
  EXPECT_EQ(app_->Settings().annotation_styles[0].line_width, 9);
}

TEST_F(AnnotateViewTest, MeasurementLabelsComeAndGoWithTheirMarks) {
  ASSERT_TRUE(Run(res::ID_MEASURE_CALIPER));
  mouse.Click(mouse.At(10, 10));
  mouse.Click(mouse.At(40, 50));
  Pump();
  ASSERT_EQ(List().Objects().size(), 1u);
  auto* label = dynamic_cast<kp::CDrawText*>(List().Objects()[0].get());
  ASSERT_NE(label, nullptr);
  // A key other than 0 ties the label to its measurement; the user's own objects carry 0.
  EXPECT_NE(label->m_key, 0);
  ASSERT_EQ(label->Lines().size(), 1u);
  EXPECT_FALSE(label->Lines()[0].empty());
  // At the last click, in the upward y of the objects.
  EXPECT_EQ(label->m_rect.Normalized().left, 40);
  // The upper edge is the label's height above -50, so its lower edge lies at -50: the label
  // stands on the clicked point (40, 50).
  EXPECT_EQ(std::max(label->m_rect.top, label->m_rect.bottom), -50 + std::abs(label->m_rect.Height()));
  // The user's own object stays when the measurements are cleared.
  ASSERT_TRUE(Run(res::ID_DRAW_RECT));
  DragPixels({100, 100}, {150, 140});
  ASSERT_EQ(List().Objects().size(), 2u);
  ASSERT_TRUE(Run(res::ID_MEASURE_CLEAR));
  ASSERT_EQ(List().Objects().size(), 1u);
  EXPECT_EQ(List().Objects()[0]->m_type, kp::kDrawRect);
}

TEST_F(AnnotateViewTest, DuplicateOnLiveImageCopiesTheUsersObjectsOnly) {
  EXPECT_FALSE(Enabled(res::ID_DRAW_DUPLICATE_LIVE));  // no live window
  ASSERT_TRUE(Run(res::ID_DRAW_ARROW));
  DragPixels({20, 20}, {90, 60});
  auto label = std::make_unique<kp::CDrawText>(kp::DrawRect{0, 0, 40, -20}, kp::kStyleMeasure);
  // The key makes this object count as a measurement's label, which the copy to the live document
  // must leave out.
  label->m_key = 1234;
  List().Append(std::move(label));
  // A document without an image is the live one.
  auto* live = dynamic_cast<kp::CKp9Doc*>(app_->DocTemplate()->CreateNewDocument());
  ASSERT_NE(live, nullptr);
  EXPECT_TRUE(Enabled(res::ID_DRAW_DUPLICATE_LIVE));
  ASSERT_TRUE(Run(res::ID_DRAW_DUPLICATE_LIVE));
  ASSERT_EQ(live->Annotations().Objects().size(), 1u);
  const kp::CDrawObj& copy = *live->Annotations().Objects()[0];
  // The arrow is the first object in the source list, so it is the one that has to arrive, at the
  // same place.
  EXPECT_EQ(copy.m_rect, List().Objects()[0]->m_rect);
  EXPECT_EQ(copy.m_key, 0);
  // This document was created without a window, so closing windows would not remove it; it goes
  // last, after the checks that read it.
  app_->DocTemplate()->RemoveDocument(live);
}

TEST_F(AnnotateViewTest, SelectPointerShowsWhatItIsOver) {
  ASSERT_TRUE(Run(res::ID_DRAW_RECT));
  DragPixels({20, 20}, {60, 50});  // selected after drawing; the select tool is current
  ASSERT_EQ(Tool(), 1);
  struct Case {
    QPoint pixel;
    Qt::CursorShape shape;
  } cases[] = {
      {{100, 100}, Qt::ArrowCursor},    // nothing
      {{40, 30}, Qt::OpenHandCursor},   // the body
      {{60, 50}, Qt::DragMoveCursor},   // a corner handle of the selected box
      {{64, 35}, Qt::DragMoveCursor},   // the right handle, just outside the box
      {{120, 120}, Qt::ArrowCursor},
  };
  for (const Case& c : cases) {
    mouse.Hover(mouse.At(c.pixel.x(), c.pixel.y()));
    Pump();
    // The right edge of the box is at x 60 and 35 is halfway down its side, so pixel (64, 35) is 4
    // pixels outside and only the handle's reach can change the cursor.
    EXPECT_EQ(mouse.Canvas()->cursor().shape(), c.shape) << c.pixel.x() << "," << c.pixel.y();
  }
  // Pressing on the body moves: the four-way cursor while the button is down.
  mouse.Press(mouse.At(40, 30));
  EXPECT_EQ(mouse.Canvas()->cursor().shape(), Qt::SizeAllCursor);
  // Released where it was pressed, so the box does not move.
  mouse.Release(mouse.At(40, 30));
}

}  // namespace
}  // namespace kptest
