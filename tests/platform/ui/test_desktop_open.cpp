// The desktop opener's end reaches the caller: a desktop with no program for
// a file fails only after the opener started, and that failure is reported.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/ui/desktop_open.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace {

// A stand-in opener: records its argument, waits for a go file when asked,
// then ends with the status given.
fs::path StandIn(const std::string& name, int status, bool waitForGo) {
  const fs::path dir = kp::test::TempRoot() / "desktop-open";
  fs::create_directories(dir);
  const fs::path script = dir / name;
  std::ofstream out(script);
  out << "#!/bin/sh\n"
      << "printf '%s' \"$1\" > '" << (dir / (name + ".arg")).string() << "'\n";
  if (waitForGo) out << "while [ ! -e '" << (dir / "go").string() << "' ]; do sleep 0.05; done\n";
  out << "exit " << status << "\n";
  out.close();
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

std::string Read(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DesktopOpen : public ::testing::Test {
 protected:
  void TearDown() override { kp::ui::SetDesktopOpenProgram(""); }
};

TEST_F(DesktopOpen, TheOpenersEndIsReportedWithItsStatus) {
  const struct {
    const char* name;
    int status;
    int reported;
  } cases[] = {{"opens", 0, 0}, {"no-program", 3, 3}, {"fails", 4, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path script = StandIn(c.name, c.status, false);
    kp::ui::SetDesktopOpenProgram(script.string());
    QObject context;
    std::optional<int> ended;
    kp::ui::OpenOnDesktop(QUrl::fromLocalFile(QStringLiteral("/data/a b.pdf")), &context,
                          [&ended](int status) { ended = status; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.has_value(); }, 60000));
    EXPECT_EQ(*ended, c.reported);
    EXPECT_EQ(Read(script.string() + ".arg"), "/data/a b.pdf");
  }
}

TEST_F(DesktopOpen, AMissingOpenerIsReportedAsNotStarted) {
  kp::ui::SetDesktopOpenProgram((kp::test::TempRoot() / "no-such-opener").string());
  QObject context;
  std::optional<int> ended;
  kp::ui::OpenOnDesktop(QUrl(QStringLiteral("https://example.org/")), &context,
                        [&ended](int status) { ended = status; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended.has_value(); }, 60000));
  EXPECT_EQ(*ended, -1);
}

TEST_F(DesktopOpen, TheCallerDoesNotWaitForTheOpener) {
  const fs::path script = StandIn("slow", 0, true);
  fs::remove(script.parent_path() / "go");
  kp::ui::SetDesktopOpenProgram(script.string());
  QObject context;
  std::optional<int> ended;
  kp::ui::OpenOnDesktop(QUrl::fromLocalFile(QStringLiteral("/data/x.pdf")), &context,
                        [&ended](int status) { ended = status; });
  // Back at once while the opener still runs; it ends when told to.
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(script.string() + ".arg"); }, 60000));
  QCoreApplication::processEvents();
  EXPECT_FALSE(ended.has_value());
  std::ofstream(script.parent_path() / "go").put('1');
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended.has_value(); }, 60000));
  EXPECT_EQ(*ended, 0);
}

}  // namespace
