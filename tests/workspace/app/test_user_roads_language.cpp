// Under German, as the shipped language file has it: the annotation property
// sheet opened from the Annotate menu is German, and the Control Panel shows
// its longer German words whole.
#include <QAbstractButton>
#include <QComboBox>
#include <QDockWidget>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>

#include "user_road_fixture.h"
#include "workspace/bars/task_pane/task_pane.h"
#include "workspace/controls/localisation.h"
#include "support/test_env.h"

namespace kptest {
namespace {

class GermanRoadTest : public UserRoadTest {
 protected:
  void SetUp() override {
    UserRoadTest::SetUp();
    const fs::path german =
        kp::test::DataDir() / ".." / ".." / "resources" / "analysis" / "Language" / "Kp9DEU.lng";
    fs::copy_file(german, exeDir_ / "Language" / "Kp9DEU.lng");
    SetProfileInt("Settings", "CurrentLanguage", 0x0407);
  }
};

TEST_F(GermanRoadTest, TheAnnotationPropertySheetIsGerman) {
  StartKp9("colour1m");
  ASSERT_STREQ(kp::LangGetActiveName(), "Deutsch");
  ASSERT_TRUE(WaitUntil([this] { return ActiveView() != nullptr; }));

  QStringList tabs, groups, checks, borders;
  QString title;
  bool seen = false;
  WhenModal([&](QWidget* modal) {
    auto* sheet = qobject_cast<QDialog*>(modal);
    if (!sheet || !sheet->findChild<QTabWidget*>()) return;
    seen = true;
    title = sheet->windowTitle();
    auto* pages = sheet->findChild<QTabWidget*>();
    for (int i = 0; i < pages->count(); ++i) tabs << pages->tabText(i);
    // The first graphics page and the first text page, as a person reads them.
    for (QGroupBox* g : pages->widget(0)->findChildren<QGroupBox*>()) groups << g->title();
    for (QAbstractButton* b : pages->widget(0)->findChildren<QAbstractButton*>()) {
      if (!b->text().isEmpty()) checks << b->text();
    }
    for (QLabel* l : pages->widget(2)->findChildren<QLabel*>()) checks << l->text();
    for (QAbstractButton* b : pages->widget(2)->findChildren<QAbstractButton*>()) {
      if (!b->text().isEmpty()) checks << b->text();
    }
    if (auto* border = pages->widget(2)->findChild<QComboBox*>(QStringLiteral("Border"))) {
      for (int i = 0; i < border->count(); ++i) borders << border->itemText(i);
    }
    for (QAbstractButton* b : sheet->findChildren<QAbstractButton*>()) {
      if (b->text() == QLatin1String("Cancel")) QTest::mouseClick(b, Qt::LeftButton);
    }
  });
  ASSERT_TRUE(Choose({"Annotate", "Properties..."}));
  ASSERT_TRUE(WaitUntil([&] { return seen && !QApplication::activeModalWidget(); }));

  EXPECT_EQ(title, "Eigenschaften");
  // One tab per style entry and page kind.
  EXPECT_EQ(tabs, (QStringList{"Grafik", "Text", "Text", "Mikrometer", "Mikrometer", "Messung", "Messung", "Etikett",
                               "Etikett"}))
      << "tabs: " << tabs.join('|').toStdString();
  EXPECT_EQ(groups, (QStringList{"Linie", "Füllung", "Pfeil"}));
  for (const char* word : {"Runder Stift", "Rahmen", "Ausrichtung", "Schrift"}) {
    EXPECT_TRUE(checks.contains(QString::fromUtf8(word))) << word << " not in " << checks.join('|').toStdString();
  }
  for (const char* english : {"Round Pen", "Border", "Alignment", "Font", "Color", "Style", "Size"}) {
    EXPECT_FALSE(checks.contains(QLatin1String(english))) << english << " stayed English";
  }
  EXPECT_EQ(borders, (QStringList{"Rechteck", "Abgerundetes Rechteck", "Ellipse", "Kein Rahmen"}));
}

// German chosen from View > Language while the program runs (the Control
// Panel was laid out for English), then every group of the Imaging Control
// page opened by a click on its caption: each button, box and label shows
// its German text whole inside the pane.
TEST_F(GermanRoadTest, TheControlPanelShowsItsLongerWordsWhole) {
  SetProfileInt("Settings", "CurrentLanguage", 0x0409);
  // The desktop's font, larger than the test platform's own.
  const QFont before = QApplication::font();
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
  struct Restore {
    QFont font;
    ~Restore() { QApplication::setFont(font); }
  } restore{before};
  StartKp9("colour1m");
  ASSERT_EQ(kp::LangGetActiveName(), nullptr);
  ASSERT_TRUE(Choose({"View", "Language", "Deutsch"}));
  ASSERT_STREQ(kp::LangGetActiveName(), "Deutsch");
  kp::CTaskPane* pane = Frame().ControlPanel();
  auto* tabs = pane->Pages()->tabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
  ASSERT_EQ(pane->ActivePage(), 1);
  for (int g = 1; g <= 7; ++g) {
    auto* caption = pane->findChild<QAbstractButton*>(QStringLiteral("Group%1").arg(g));
    ASSERT_NE(caption, nullptr);
    if (pane->IsGroupCollapsed(g)) QTest::mouseClick(caption, Qt::LeftButton);
    ASSERT_FALSE(pane->IsGroupCollapsed(g)) << g;
  }
  Pump();
  auto* area = pane->findChild<QScrollArea*>(QStringLiteral("ImagingControl"));
  ASSERT_NE(area, nullptr);
  ASSERT_TRUE(WaitUntil([area] { return area->widget()->width() <= area->viewport()->width(); }, 10000))
      << "the panels are " << area->widget()->width() << " wide in a pane of " << area->viewport()->width();
  Shot("control-panel-german");

  QStringList cut, german;
  for (QWidget* w : area->widget()->findChildren<QWidget*>()) {
    QString text;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
    if (text.isEmpty() || !w->isVisible()) continue;
    german << text;
    // The text fits the control, and the control the pane.
    const QRect inPane(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
    const int needed = w->fontMetrics().horizontalAdvance(QString(text).remove(QLatin1Char('&')));
    if (w->contentsRect().width() < needed || inPane.right() >= area->viewport()->width()) {
      cut << QStringLiteral("%1 (%2 wide for %3, right edge %4 of %5)")
                 .arg(text)
                 .arg(w->width())
                 .arg(needed)
                 .arg(inPane.right())
                 .arg(area->viewport()->width());
    }
  }
  EXPECT_TRUE(cut.isEmpty()) << "cut at the pane's edge: " << cut.join(" | ").toStdString();
  // The words of the issue are there, in German.
  for (const char* word : {"Aktualisieren", "Bereichs-WA", "Weißabgleich"}) {
    EXPECT_TRUE(german.contains(QString::fromUtf8(word))) << word;
  }
  EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << "the pane needs its scroll bar to show the panels";
}

}  // namespace
}  // namespace kptest
