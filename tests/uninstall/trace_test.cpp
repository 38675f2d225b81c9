/*
 * Checks how a message becomes one trace line: the "APP100:" prefix is added, the text is cut to
 * at most 247 bytes before its newline, and the result goes to the sink in one call. The tests
 * reach this both through Tracer, which formats first, and through TraceLine directly.
 */
#include "uninstall/lib/trace.h"

#include <gtest/gtest.h>

#include <vector>

namespace kp::uninstall {
namespace {

TEST(Trace, FormatsWithPrefixAndHandsOneLineToTheSink) {
  std::vector<std::string> lines;
  const Tracer trace([&](const std::string& line) { lines.push_back(line); });
  trace("ProductName:%s\n", "Korvane");
  trace(" Parent PID is %d, opened handle...\n", 4321);
  trace("***Bad commande line\n\n");
  EXPECT_EQ(lines,
            (std::vector<std::string>{"APP100:ProductName:Korvane\n", "APP100: Parent PID is 4321, opened handle...\n",
                                      "APP100:***Bad commande line\n\n"}));
}

TEST(Trace, LongMessageIsCutToOneLineNotDropped) {
  struct Case {
    size_t length;     // message bytes, '\n' included
    size_t keptChars;  // message bytes before the final '\n' in the line
  };
  // With its newline, a message of 248 bytes just fits; at 249 one character is lost and the
  // newline is kept.
  const Case cases[] = {{1, 0}, {248, 247}, {249, 247}, {300, 247}, {5000, 247}};
  for (const Case& c : cases) {
    std::string message(c.length - 1, 'x');
    message += '\n';
    const std::string line = TraceLine(message);
    EXPECT_EQ(line, "APP100:" + std::string(c.keptChars, 'x') + "\n") << "length " << c.length;
  }
}

TEST(Trace, CutDoesNotSplitAUtf8Character) {
  // "é" is two bytes; it would straddle the cut at byte 247.
  std::string message(246, 'a');
  // Keeping 247 bytes would take only the first half of the character, so the line ends after 246.
  message += "\xC3\xA9";
  message += std::string(50, 'b') + "\n";
  EXPECT_EQ(TraceLine(message), "APP100:" + std::string(246, 'a') + "\n");
}

TEST(Trace, CutAppliesToFormattedText) {
  std::vector<std::string> lines;
  const Tracer trace([&](const std::string& line) { lines.push_back(line); });
  const std::string longName(300, 'n');
  trace("ProductName:%s\n", longName.c_str());
  ASSERT_EQ(lines.size(), 1u);
  // "ProductName:" uses 12 of the 247 bytes, leaving 235 for the name.
  EXPECT_EQ(lines[0], "APP100:ProductName:" + std::string(247 - 12, 'n') + "\n");
}

}  // namespace
}  // namespace kp::uninstall
