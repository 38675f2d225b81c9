// About's Send Email: the report file, the hand-over to the mail client and the messages.
#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "capture/main/capture_fixture.h"
#include "capture/tools/files/send_mail.h"
#include "platform/system/folders.h"
#include "platform/system/mail.h"
#include "support/test_env.h"

namespace kp::capture::test {
namespace {

namespace fs = std::filesystem;

// Writes an executable shell script that stands in for a mail program. Each run overwrites the log
// with its arguments, one per line, so the log shows only the latest run. The text in out becomes
// printf's format inside single quotes, so a quote or a percent sign in it would break the script,
// and an empty out prints nothing.
fs::path StandIn(const std::string& name, const fs::path& log, const std::string& out, int code) {
  const fs::path p = kp::test::TempRoot() / name;
  // The unnamed stream closes at the end of this statement. The script has to be complete and
  // closed before it is run, as Linux refuses to execute a file still open for writing.
  std::ofstream(p) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << log.string() << "'\nprintf '"
                   << out << "'\nexit " << code << "\n";
  fs::permissions(p, fs::perms::owner_all);
  return p;
}

// Gives one element per logged argument. An argument holding a line break would count as two, and
// a file that cannot be opened gives an empty vector.
std::vector<std::string> Lines(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> v;
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

class SendEmailTest : public CaptureTest {
 protected:
  void SetUp() override {
    CaptureTest::SetUp();
    Attach("colour5m:serial=4242");
    OpenIntoSettings();
  }
  void TearDown() override {
    // The program paths are not held by the fixture, so they are reset here to keep later tests
    // from running this test's scripts.
    kp::sys::SetMailPrograms("", "");
    CaptureTest::TearDown();
  }
  fs::path log = kp::test::TempRoot() / "email.log";
};

TEST_F(SendEmailTest, WithoutAMailClientTheReportStaysOnTheDesktop) {
  // xdg-email's "no mail client" (3).
  kp::sys::SetMailPrograms(StandIn("email", log, "", 3).string(), StandIn("mime", log, "", 0).string());
  const QString path = SendCameraReport(nullptr, CurrentSettings().camera, "help@example.com");
  // The path comes back even when the hand-over fails, and the message below repeats it.
  EXPECT_EQ(path, QString::fromStdString(kp::sys::DesktopFolder()) + "/KoCameraInfo.txt");
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_EQ(boxes.texts[0],
            "No Email Client is detected in your computer. The Korvane Camera Information is saved in " + path +
                ". Please send this file along with your question to:help@example.com");
  std::ifstream in(path.toStdString());
  const std::string text(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(text.find("Serial Number:4242\r\n"), std::string::npos);
}

TEST_F(SendEmailTest, WithAClientTheReportIsAttachedUnderItsMailName) {
  // A log of its own keeps the handler query from overwriting the arguments of the mail program.
  const fs::path mimeLog = kp::test::TempRoot() / "mime.log";
  kp::sys::SetMailPrograms(StandIn("email", log, "", 0).string(),
                           StandIn("mime", mimeLog, "mail.desktop\\n", 0).string());
  const QString path = SendCameraReport(nullptr, CurrentSettings().camera, "help@example.com");
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
  const auto args = Lines(log);
  ASSERT_EQ(args.size(), 5u);
  EXPECT_EQ(args[0], "--subject");
  EXPECT_EQ(args[1], "Korvane Camera Questions");
  EXPECT_EQ(args[2], "--attach");
  EXPECT_EQ(fs::path(args[3]).filename(), "korCameraStat.txt");
  EXPECT_EQ(args[4], "help@example.com");
  // The attachment is still readable after the call has returned, while the desktop copy is gone,
  // so the two are separate files.
  std::ifstream attached(args[3]);
  EXPECT_NE(std::string(std::istreambuf_iterator<char>(attached), {}).find("Serial Number:4242"), std::string::npos);
  EXPECT_FALSE(fs::exists(path.toStdString()));  // the desktop copy goes once handed over
}

// The fault: xdg-email installed but no mailto handler registered counted as no mail client.
TEST_F(SendEmailTest, WithoutARegisteredHandlerTheInstalledHandOverStillMailsTheReport) {
  kp::sys::SetMailPrograms(StandIn("email", log, "", 0).string(), StandIn("mime", log, "", 0).string());
  KorSendMail sender;
  QString name;
  EXPECT_EQ(sender.GetDefaultClient(&name), 1);
  EXPECT_EQ(name, "xdg-email");
  const QString path = SendCameraReport(nullptr, CurrentSettings().camera, "help@example.com");
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
  // Both scripts write to this log. It holds the mail script's five arguments because that script
  // runs last.
  const auto args = Lines(log);
  ASSERT_EQ(args.size(), 5u);
  EXPECT_EQ(fs::path(args[3]).filename(), "korCameraStat.txt");
  EXPECT_FALSE(fs::exists(path.toStdString()));
  // Neither a handler nor the hand-over program: no client.
  kp::sys::SetMailPrograms((kp::test::TempRoot() / "none").string(), StandIn("mime", log, "", 0).string());
  EXPECT_EQ(KorSendMail().GetDefaultClient(nullptr), 0);
}

TEST_F(SendEmailTest, AFailingOrMissingMailProgramIsReported) {
  kp::sys::SetMailPrograms(StandIn("email", log, "", 4).string(), StandIn("mime", log, "m.desktop", 0).string());
  KorSendMail sender;
  QString name;
  EXPECT_EQ(sender.GetDefaultClient(&name), 1);
  EXPECT_EQ(name, "m.desktop");
  // The exit code of the mail program comes back unchanged as the result.
  EXPECT_EQ(sender.Send("SMTP:a@b.c", QString(), QString()), 4);
  EXPECT_EQ(boxes.texts, QStringList{"Cannot send the mail\n"});
  // Results 1 and 3 pass silently; 2 is reported.
  for (const int code : {1, 3, 2}) {
    kp::sys::SetMailPrograms(StandIn("email", log, "", code).string(), StandIn("mime", log, "m.desktop", 0).string());
    boxes.texts.clear();
    EXPECT_EQ(sender.Send("SMTP:a@b.c", QString(), QString()), code);
    EXPECT_EQ(boxes.texts, code == 2 ? QStringList{"Cannot send the mail\n"} : QStringList{}) << code;
  }
  // The same sender is used after the paths change, so Send must not keep the paths it started
  // with. A program that cannot be started gives -1, apart from the exit codes, and has its own
  // message.
  kp::sys::SetMailPrograms((kp::test::TempRoot() / "none").string(), "");
  EXPECT_EQ(sender.Send("SMTP:a@b.c", QString(), QString()), -1);
  EXPECT_EQ(boxes.texts.last(), "Cannot MAPI32.dll\n");
}

}  // namespace
}  // namespace kp::capture::test
