/*
 * Checks that the help pane opens its folder's Welcome.htm on construction and changes page only
 * for files that exist inside that folder. The fixture builds a small help tree with one page
 * outside it; requests come either through Navigate or as link clicks raised on the browser.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QUrl>

#include "workspace/bars/help/output_bar.h"

namespace kp {
namespace {

void Write(const QString& path, const QByteArray& text) {
  QFile f(path);
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

class HelpPane : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    QDir(tmp.path()).mkpath(QStringLiteral("Guide/English"));
    folder = tmp.path() + QStringLiteral("/Guide/English");
    Write(folder + "/Welcome.htm", "<p>Welcome</p><a href=\"Settings.htm\">s</a>");
    Write(folder + "/Settings.htm", "<p>Settings page</p>");
    // Two levels above the help folder, where ../../ leads from there.
    Write(tmp.path() + "/secret.htm", "<p>outside</p>");
  }
  QTemporaryDir tmp;
  QString folder;
};

TEST_F(HelpPane, OpensWelcomeAtOnceEvenWhenItIsMissing) {
  COutputBar pane(folder);
  EXPECT_TRUE(pane.Browser()->toPlainText().contains("Welcome"));
  COutputBar empty(tmp.path() + "/Guide/Deutsch");
  EXPECT_EQ(empty.CurrentPage(), tmp.path() + "/Guide/Deutsch/Welcome.htm");
  EXPECT_TRUE(empty.Browser()->toPlainText().isEmpty());
}

TEST_F(HelpPane, ShowsOnlyPagesInsideItsFolder) {
  COutputBar pane(folder);
  const struct {
    QString path;
    bool shown;
  } cases[] = {
      {folder + "/Settings.htm", true},
      {folder + "/../../secret.htm", false},
      {tmp.path() + "/secret.htm", false},
      {folder + "/Missing.htm", false},
      {folder, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    EXPECT_EQ(pane.Navigate(c.path), c.shown);
  }
  // Only the first case changed the page; the four refusals after it left it in place.
  EXPECT_TRUE(pane.Browser()->toPlainText().contains("Settings page"));
}

TEST_F(HelpPane, LinksLeadingOutOfTheFolderAreNotFollowed) {
  COutputBar pane(folder);
  // The signal is emitted directly, so no click on rendered text is needed.
  emit pane.Browser()->anchorClicked(QUrl("../../secret.htm"));
  EXPECT_FALSE(pane.Browser()->toPlainText().contains("outside"));
  emit pane.Browser()->anchorClicked(QUrl("https://example.com/page.htm"));
  EXPECT_TRUE(pane.Browser()->toPlainText().contains("Welcome"));
  emit pane.Browser()->anchorClicked(QUrl("Settings.htm"));
  EXPECT_TRUE(pane.Browser()->toPlainText().contains("Settings page"));
}

}  // namespace
}  // namespace kp
