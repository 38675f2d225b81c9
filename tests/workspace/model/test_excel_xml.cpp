// The spreadsheet writer: the XML Spreadsheet lines and the CSV lines as a
// spreadsheet program reads them, each export in its own file, and a failed
// write reported.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/test_env.h"
#include "workspace/model/excel_xml.h"

namespace kp {
namespace {

// Binary mode keeps line ends and the byte-order mark as written, which the byte-for-byte
// comparisons need.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class ExcelXmlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = kp::test::TempRoot() / "exports";
    std::filesystem::create_directories(folder_);
    // The writer puts its exports under TMPDIR; the XML test confirms it by comparing the parent
    // of Path() with this folder.
    setenv("TMPDIR", folder_.c_str(), 1);
  }
  void TearDown() override { unsetenv("TMPDIR"); }
  std::filesystem::path folder_;
};

TEST_F(ExcelXmlTest, XmlFormWritesStylesColumnsRowsAndEscapedCells) {
  CExcelXML x;
  x.AddColumn(180.0);
  // A width of 0 asks for an automatic column: it is written as ss:AutoFitWidth instead of
  // ss:Width.
  x.AddColumn(0);
  // AddStyle returns an index from 0, and the file names the style s21 plus that index. Cells and
  // rows refer to styles by the index, so index 1 appears as s22, and -1 leaves the attribute out.
  EXPECT_EQ(x.AddStyle(0x0100, "16"), 0);
  EXPECT_EQ(x.AddStyle(0x0051 | 0x0080, ""), 1);
  // The row count is given up front because it is written as ss:ExpandedRowCount in the table tag,
  // ahead of the rows.
  ASSERT_TRUE(x.Begin(2, "Out & <put>"));
  x.BeginRow(0, 23.0f);
  x.AddText("a<b>&c", -1);
  x.AddText("x", 1);
  x.EndRow();
  // Style -1 and height 0 leave both attributes out, giving a plain Row tag.
  x.BeginRow(-1, 0);
  x.AddNumber(12.5, -1);
  x.AddNumber(-0.25, 0);
  x.EndRow();
  ASSERT_TRUE(x.End());
  EXPECT_EQ(std::filesystem::path(x.Path()).parent_path(), folder_);
  EXPECT_EQ(std::filesystem::path(x.Path()).extension(), ".XML");
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<?mso-application progid=\"Excel.Sheet\"?>\n"
      "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\n"
      " xmlns:o=\"urn:schemas-microsoft-com:office:office\"\n"
      " xmlns:x=\"urn:schemas-microsoft-com:office:excel\"\n"
      " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
      " <Styles>\n"
      "  <Style ss:ID=\"Default\" ss:Name=\"Normal\">\n"
      "   <Alignment ss:Vertical=\"Bottom\"/>\n"
      "  </Style>\n"
      "  <Style ss:ID=\"s21\">\n"
      "   <Alignment/>\n"
      "   <Font x:Family=\"Swiss\" ss:Size=\"16\" ss:Bold=\"1\"/>\n"
      "  </Style>\n"
      "  <Style ss:ID=\"s22\">\n"
      "   <Alignment ss:Horizontal=\"Center\" ss:Vertical=\"Center\" ss:WrapText=\"1\"/>\n"
      "   <Borders>\n"
      "    <Border ss:Position=\"Bottom\" ss:LineStyle=\"Continuous\" ss:Weight=\"1\"/>\n"
      "    <Border ss:Position=\"Left\" ss:LineStyle=\"Continuous\" ss:Weight=\"1\"/>\n"
      "    <Border ss:Position=\"Right\" ss:LineStyle=\"Continuous\" ss:Weight=\"1\"/>\n"
      "    <Border ss:Position=\"Top\" ss:LineStyle=\"Continuous\" ss:Weight=\"1\"/>\n"
      "   </Borders>\n"
      "   <Font x:Family=\"Swiss\"/>\n"
      "  </Style>\n"
      " </Styles>\n"
      " <Worksheet ss:Name=\"Out &amp; &lt;put&gt;\">\n"
      "  <Table ss:ExpandedColumnCount=\"2\" ss:ExpandedRowCount=\"2\">\n"
      "   <Column ss:Width=\"180.00\"/>\n"
      "   <Column ss:AutoFitWidth=\"1\"/>\n"
      "   <Row ss:StyleID=\"s21\" ss:Height=\"23.00\">\n"
      "    <Cell><Data ss:Type=\"String\">a&lt;b&gt;&amp;c</Data></Cell>\n"
      "    <Cell ss:StyleID=\"s22\"><Data ss:Type=\"String\">x</Data></Cell>\n"
      "   </Row>\n"
      "   <Row>\n"
      "    <Cell><Data ss:Type=\"Number\">12.500000</Data></Cell>\n"
      "    <Cell ss:StyleID=\"s21\"><Data ss:Type=\"Number\">-0.250000</Data></Cell>\n"
      "   </Row>\n"
      "  </Table>\n"
      " </Worksheet>\n"
      "</Workbook>\n";
  // The whole file is compared, so a change of spacing, attribute order or number format (two
  // decimals for sizes, six for cell values) fails here.
  EXPECT_EQ(Slurp(x.Path()), expected);
}

TEST_F(ExcelXmlTest, CsvFormQuotesEveryCellOnOneLinePerRow) {
  CExcelXML x;
  x.AddColumn(0);
  ASSERT_TRUE(x.Begin(2, ""));
  x.BeginRow(0, 23.0f);
  // CR and LF each become one space, hence the two spaces in the expected cell; a line break left
  // in place would split the row.
  x.AddText("two\r\nlines", 0);
  // The quotes are doubled, while the semicolon needs no escape because the cell is quoted.
  x.AddText("say \"hi\"; bye", -1);
  x.EndRow();
  // This row has no BeginRow call; in the CSV form EndRow alone finishes the line.
  x.AddNumber(3.0, -1);
  x.EndRow();
  ASSERT_TRUE(x.End());
  EXPECT_EQ(std::filesystem::path(x.Path()).extension(), ".CSV");
  EXPECT_EQ(Slurp(x.Path()), "\xEF\xBB\xBF\"two  lines\";\"say \"\"hi\"\"; bye\";\n\"3.000000\";\n");
}

TEST_F(ExcelXmlTest, EachExportHasAFileOfItsOwn) {
  CExcelXML a, b;
  ASSERT_TRUE(a.Begin(0, "Output"));
  // Both exports are open at once under the same title, so the names must already differ when
  // Begin returns.
  ASSERT_TRUE(b.Begin(0, "Output"));
  EXPECT_NE(a.Path(), b.Path());
  EXPECT_TRUE(a.End());
  EXPECT_TRUE(b.End());
}

TEST_F(ExcelXmlTest, AFailedWriteIsReportedAndLeavesNoFile) {
  setenv("TMPDIR", (folder_ / "missing").c_str(), 1);
  CExcelXML missing;
  EXPECT_FALSE(missing.Begin(1, "Output"));
  setenv("TMPDIR", folder_.c_str(), 1);

  // A file-size limit makes the writes fail part-way.
  std::signal(SIGXFSZ, SIG_IGN);
  // With the signal ignored, a write beyond the limit returns an error; by default it would end
  // the test process. The old limit is kept so that it can be put back.
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Only the soft limit is lowered, since an ordinary process may raise that again up to the hard
  // limit.
  small.rlim_cur = 2048;
  setrlimit(RLIMIT_FSIZE, &small);
  CExcelXML big;
  bool begun = big.Begin(1000, "Output");
  // The rows hold 1000 x 100 = 100,000 bytes of text, far above the 2048 allowed, so the failure
  // comes even if output is buffered.
  for (int r = 0; r < 1000 && begun; ++r) {
    big.BeginRow(-1, 0);
    big.AddText(std::string(100, 'x'), -1);
    big.EndRow();
  }
  // End runs while the limit still holds, so that the last buffered bytes fail too.
  const bool ended = big.End();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, SIG_DFL);
  // The assertions wait until limit and signal are restored: a failed ASSERT returns at once and
  // would leave both changed for later tests.
  ASSERT_TRUE(begun);
  EXPECT_FALSE(ended);
  EXPECT_FALSE(std::filesystem::exists(big.Path()));
}

}  // namespace
}  // namespace kp
