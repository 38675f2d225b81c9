// Help by mouse and keyboard: the Help Desk follows the tool chosen from the
// menus with the pages the program ships, and Help > Manual opens the manual
// or says that it is missing.
#include <QDockWidget>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>

#include <vector>

#include "platform/ui/desktop_open.h"
#include "platform/ui/message_box.h"
#include "road_menus.h"
#include "test_app_fixture.h"
#include "workspace/app/option_commands.h"
#include "workspace/bars/help/output_bar.h"
#include "support/test_env.h"
#include "workspace/controls/localisation.h"

namespace kptest {
namespace {

class HelpRoad : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The pages as the program ships them.
    const fs::path shipped = kp::test::DataDir() / ".." / ".." / "resources" / "analysis" / "Guide" / "English";
    for (const auto& entry : fs::directory_iterator(shipped))
      fs::copy_file(entry.path(), exeDir_ / "Guide" / "English" / entry.path().filename(),
                    fs::copy_options::overwrite_existing);
  }
  void TearDown() override {
    kp::SetShellOpener(nullptr);
    kp::ui::SetDesktopOpenProgram("");
    AppTest::TearDown();
  }
  // The bar has no meta-object of its own: found by its C++ type.
  QTextBrowser* HelpDesk() {
    QDockWidget* dock = Frame().Dock(kp::CMainFrame::kHelpDesk);
    if (!dock) return nullptr;
    for (QWidget* w : dock->findChildren<QWidget*>())
      if (auto* bar = dynamic_cast<kp::COutputBar*>(w)) return bar->Browser();
    return nullptr;
  }
  QString HelpDeskPage() {
    QTextBrowser* browser = HelpDesk();
    return browser ? QFileInfo(browser->source().toLocalFile()).fileName() : QString();
  }
  QString HelpDeskText() {
    QTextBrowser* browser = HelpDesk();
    return browser ? browser->toPlainText() : QString();
  }
};

TEST_F(HelpRoad, TheHelpDeskFollowsTheToolChosen) {
  ASSERT_TRUE(Start({QStringLiteral("Kp9"), QString::fromStdString((kp::test::DataDir() / "test-pattern-640x480.png").string())}));
  QTRY_COMPARE_WITH_TIMEOUT(WindowCount(), 1, 60000);
  EXPECT_EQ(HelpDeskPage(), "Welcome.htm");
  const struct {
    QStringList item;
    const char* page;
    const char* words;  // on the page shown
  } roads[] = {{{"Measure", "Point to Point"}, "Caliper.htm", "Click the start point"},
               {{"Annotate", "Line"}, "Line.htm", "Press the left button at one end"},
               {{"Annotate", "Select"}, "Annotate-Select.htm", "Click an annotation object"}};
  for (const auto& road : roads) {
    ASSERT_TRUE(ChooseMenuItem(Frame(), road.item)) << road.item.join('>').toStdString();
    QTRY_COMPARE_WITH_TIMEOUT(HelpDeskPage(), QString::fromLatin1(road.page), 60000);
    EXPECT_TRUE(HelpDeskText().contains(QLatin1String(road.words))) << HelpDeskText().toStdString();
  }
}

// German ships no help pages of its own: the Help Desk shows the English
// ones, from the start and for the tool chosen.
TEST_F(HelpRoad, UnderALanguageWithoutItsOwnPagesTheHelpDeskShowsTheEnglishOnes) {
  const fs::path german = kp::test::DataDir() / ".." / ".." / "resources" / "analysis" / "Language" / "Kp9DEU.lng";
  fs::copy_file(german, exeDir_ / "Language" / "Kp9DEU.lng");
  ASSERT_FALSE(fs::exists(exeDir_ / "Guide" / "Deutsch"));
  kp::sys::Profile(kProfileName).WriteProfileInt("Settings", "CurrentLanguage", 0x0407);
  ASSERT_TRUE(Start({QStringLiteral("Kp9"), QString::fromStdString((kp::test::DataDir() / "test-pattern-640x480.png").string())}));
  QTRY_COMPARE_WITH_TIMEOUT(WindowCount(), 1, 60000);
  ASSERT_STREQ(kp::LangGetActiveName(), "Deutsch");
  EXPECT_EQ(HelpDeskPage(), "Welcome.htm");
  EXPECT_FALSE(HelpDeskText().trimmed().isEmpty()) << "a blank Help Desk";

  ASSERT_TRUE(ChooseMenuItem(Frame(), {"Measure", "Point to Point"}));
  QTRY_COMPARE_WITH_TIMEOUT(HelpDeskPage(), QStringLiteral("Caliper.htm"), 60000);
  EXPECT_TRUE(HelpDeskText().contains(QLatin1String("Click the start point"))) << HelpDeskText().toStdString();
  EXPECT_EQ(fs::path(HelpDesk()->source().toLocalFile().toStdString()).parent_path().filename(), "English");
}

TEST_F(HelpRoad, EveryPageTheProgramNamesIsShipped) {
  // The pages the tools, the annotation commands and the settings show.
  const char* const pages[] = {
      "Welcome.htm", "CameraError.htm", "ExposureLimit.htm", "Settings.htm", "Calibrate.htm", "ColorBalance.htm",
      "Grid-Rect.htm", "Grid-Disk.htm", "Profile.htm", "Counting.htm", "Angle.htm", "Polyline.htm", "Circle.htm",
      "AreaPerimeter.htm", "Caliper.htm", "AreaPerimeter-Polygon.htm", "Circle2.htm", "Cell-Count.htm",
      "Annotate-Select.htm", "Line.htm", "Rectangle.htm", "RoundRectangle.htm", "Ellipse.htm", "Polygon.htm",
      "Arrow.htm", "Text.htm", "Micrometer.htm", "Tag-Date.htm", "Tag-Time.htm", "Tag-Project.htm", "Tag-User.htm",
      "Tag-Title.htm", "Tag-Filename.htm", "Tag-Overlay.htm", "Annotate-SelectAll.htm", "Annotate-Delete.htm",
      "Annotate-Uppermost.htm", "Annotate-Lowermost.htm", "Annotate-Upper.htm", "Annotate-Lower.htm"};
  for (const char* page : pages) EXPECT_TRUE(fs::is_regular_file(exeDir_ / "Guide" / "English" / page)) << page;
}

TEST_F(HelpRoad, HelpManualOpensTheManualOrSaysItIsMissing) {
  ASSERT_TRUE(Start());
  std::vector<QUrl> opened;
  kp::SetShellOpener([&](const QUrl& url) {
    opened.push_back(url);
    return true;
  });
  kp::ui::RecordingMessageBoxes boxes;
  const fs::path manual = exeDir_ / "Documentation" / "Kp9.pdf";

  ASSERT_TRUE(ChooseMenuItem(Frame(), {"Help", "Manual"}));
  EXPECT_TRUE(opened.empty());
  ASSERT_EQ(boxes.texts.size(), 1) << "a missing manual is reported";
  EXPECT_TRUE(boxes.texts[0].contains(QString::fromStdString(manual.string()))) << boxes.texts[0].toStdString();

  fs::create_directories(manual.parent_path());
  WriteFile(manual, "%PDF-1.4\n");
  ASSERT_TRUE(ChooseMenuItem(Frame(), {"Help", "Manual"}));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(fs::path(opened[0].toLocalFile().toStdString()), manual);
  EXPECT_EQ(boxes.texts.size(), 1);

  // The desktop has no viewer for it: said too.
  kp::SetShellOpener([](const QUrl&) { return false; });
  ASSERT_TRUE(ChooseMenuItem(Frame(), {"Help", "Manual"}));
  ASSERT_EQ(boxes.texts.size(), 2);
  EXPECT_TRUE(boxes.texts[1].contains(QString::fromStdString(manual.string())));
}

// The desktop's own opener on a desktop with no PDF viewer: it starts, then
// fails; the user is told, as when the manual is missing.
TEST_F(HelpRoad, WithNoViewerOnTheDesktopHelpManualSaysTheManualCouldNotBeOpened) {
  ASSERT_TRUE(Start());
  const fs::path manual = exeDir_ / "Documentation" / "Kp9.pdf";
  fs::create_directories(manual.parent_path());
  WriteFile(manual, "%PDF-1.4\n");
  // A desktop opener that finds no program for the file ("no method available").
  kp::ui::SetDesktopOpenProgram("false");
  kp::ui::RecordingMessageBoxes boxes;
  ASSERT_TRUE(ChooseMenuItem(Frame(), {"Help", "Manual"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.texts.isEmpty(); }, 60000)) << "the user was told nothing";
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_TRUE(boxes.texts[0].startsWith(QLatin1String("The manual could not be opened")))
      << boxes.texts[0].toStdString();
  EXPECT_TRUE(boxes.texts[0].contains(QString::fromStdString(manual.string()))) << boxes.texts[0].toStdString();
}

}  // namespace
}  // namespace kptest
