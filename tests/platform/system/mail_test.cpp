// Handing a mail to the desktop's mail client: arguments reach the program as they stand.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/system/mail.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

// A stand-in program: writes each argument on a line of its own to log, prints out, exits with code.
fs::path StandIn(const std::string& name, const fs::path& log, const std::string& out, int code) {
  // The script passes "$@" in quotes, so an argument with blanks or shell signs still takes one
  // line of the log. The log is opened with >, so a second run replaces the first and Read shows
  // the last run alone. The text in out becomes printf's format, which is why a caller can put an
  // escaped newline in it.
  const fs::path p = kp::test::TempRoot() / name;
  std::ofstream(p) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << log.string() << "'\nprintf '"
                   << out << "'\nexit " << code << "\n";
  // The file is created without execute permission, and starting it would fail.
  fs::permissions(p, fs::perms::owner_all);
  return p;
}

std::string Read(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class Mail : public ::testing::Test {
 protected:
  // The program paths outlive a test, so they are put back here.
  void TearDown() override { kp::sys::SetMailPrograms("", ""); }
  fs::path log = kp::test::TempRoot() / "args.log";
};

TEST_F(Mail, ArgumentsArePassedAsTheyStandWithoutAShell) {
  const auto email = StandIn("email", log, "", 0);
  kp::sys::SetMailPrograms(email.string(), "");
  // A shell would split this name at the blank and the semicolon and run the touch, leaving a file
  // named pwned.
  const std::string attach = (kp::test::TempRoot() / "a b;$(touch pwned).txt").string();
  EXPECT_EQ(kp::sys::ComposeMail("support@example.com", "Korvane Camera Questions", "", attach), 0);
  // Options come first and the address last; the empty third argument adds no line.
  EXPECT_EQ(Read(log), "--subject\nKorvane Camera Questions\n--attach\n" + attach + "\nsupport@example.com\n");
  EXPECT_FALSE(fs::exists(kp::test::TempRoot() / "pwned"));
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(Mail, FailuresAreReportedByTheirCode) {
  kp::sys::SetMailPrograms((kp::test::TempRoot() / "no-such-program").string(), "");
  EXPECT_EQ(kp::sys::ComposeMail("a@b.c", "s", "", ""), -1);
  kp::sys::SetMailPrograms(StandIn("email3", log, "", 3).string(), "");
  // A started program's own exit status comes back, while -1 means it could not be started.
  EXPECT_EQ(kp::sys::ComposeMail("a@b.c", "s", "", ""), 3);
  EXPECT_EQ(kp::sys::ComposeMail("-x@b.c", "s", "", ""), 1);  // would read as an option
}

TEST_F(Mail, DefaultClientIsTheMailtoHandler) {
  // The script prints a newline after the name, and the result comes back without it.
  kp::sys::SetMailPrograms("", StandIn("mime", log, "mail-client.desktop\\n", 0).string());
  EXPECT_EQ(kp::sys::DefaultMailClient(), "mail-client.desktop");
  EXPECT_EQ(Read(log), "query\ndefault\nx-scheme-handler/mailto\n");
  kp::sys::SetMailPrograms("", StandIn("mime-none", log, "", 0).string());
  EXPECT_EQ(kp::sys::DefaultMailClient(), "");
  kp::sys::SetMailPrograms("", (kp::test::TempRoot() / "missing").string());
  EXPECT_EQ(kp::sys::DefaultMailClient(), "");
}

}  // namespace
