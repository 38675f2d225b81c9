/*
 * Streams one table straight to a temporary file, as spreadsheet XML or as semicolon-separated
 * text, without keeping the cells in memory. Columns and styles are collected first because Begin
 * writes them into the head; rows and cells then follow in call order, and End closes the file.
 * Output goes through Put, which remembers the first failed write, so callers may ignore errors
 * between Begin and End and rely on End's result.
 */
#include "workspace/model/excel_xml.h"

#include <charconv>
#include <cstdlib>
#include <unistd.h>

namespace kp {

namespace {

// to_chars ignores the locale, so the decimal point stays a point. The largest double has 309
// digits before the point; with a sign, the point and six decimals that is 317 characters, which
// fits the buffer. On an error the result is empty.
std::string Fixed(double value, int decimals) {
  char buffer[400];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return std::string(buffer, r.ec == std::errc() ? r.ptr : buffer);
}

std::string TempFolder() {
  const char* dir = std::getenv("TMPDIR");
  std::string folder = (dir && *dir) ? dir : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

// Covers an export dropped before End; End clears m_file, so the file is not closed twice.
CExcelXML::~CExcelXML() {
  if (m_file) std::fclose(m_file);
}

// An empty string marks automatic width for Begin; a width of 72.5 is kept as "72.50".
void CExcelXML::AddColumn(double width) { m_columnWidths.push_back(width == 0 ? std::string() : Fixed(width, 2)); }

// Flags and font sizes are parallel lists sharing one index, so both must grow together. A style
// added after Begin gets an index but no definition in the file.
int CExcelXML::AddStyle(std::uint16_t flags, const std::string& fontSize) {
  m_styleFlags.push_back(flags);
  m_fontSizes.push_back(fontSize);
  return static_cast<int>(m_styleFlags.size()) - 1;
}

std::string CExcelXML::FormatNumber(double value) { return Fixed(value, 6); }

std::string CExcelXML::EscapeXml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // The bytes must be unsigned: as signed values, the UTF-8 bytes from 0x80 up would be negative,
  // fall below 0x20 and be dropped as control characters.
  for (unsigned char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        // XML 1.0 holds no control characters but tab, line feed and return.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
        out += static_cast<char>(c);
    }
  }
  return out;
}

std::string CExcelXML::QuoteCsv(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // Each character is replaced by itself, so a CR LF pair becomes two blanks.
    if (c == '\r' || c == '\n') {
      out += ' ';
    } else if (c == '"') {
      out += "\"\"";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

void CExcelXML::Put(const std::string& text) {
  // After one failure nothing more is written, so no later text can follow a gap.
  if (!m_file || m_failed) return;
  if (std::fwrite(text.data(), 1, text.size(), m_file) != text.size()) m_failed = true;
}

bool CExcelXML::Begin(int rowCount, const std::string& worksheetName) {
  m_xml = !worksheetName.empty();
  std::string pattern = TempFolder() + "EXLXXXXXX" + (m_xml ? ".XML" : ".CSV");
  // mkstemps replaces the six X in place, so pattern holds the real name afterwards. The 4 is the
  // length of the suffix, ".XML" or ".CSV", and must change with it.
  const int fd = mkstemps(pattern.data(), 4);
  if (fd < 0) return false;
  m_file = fdopen(fd, "w");
  if (!m_file) {
    ::close(fd);
    ::unlink(pattern.c_str());
    return false;
  }
  m_path = pattern;
  // The CSV form has no head: row count, column widths and styles are not used.
  if (!m_xml) {
    Put("\xEF\xBB\xBF");
    return !m_failed;
  }
  Put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  Put("<?mso-application progid=\"Excel.Sheet\"?>\n");
  Put("<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\n");
  Put(" xmlns:o=\"urn:schemas-microsoft-com:office:office\"\n");
  Put(" xmlns:x=\"urn:schemas-microsoft-com:office:excel\"\n");
  Put(" xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n");
  Put(" <Styles>\n");
  Put("  <Style ss:ID=\"Default\" ss:Name=\"Normal\">\n");
  Put("   <Alignment ss:Vertical=\"Bottom\"/>\n");
  Put("  </Style>\n");
  for (size_t i = 0; i < m_styleFlags.size(); ++i) WriteStyle(static_cast<int>(i));
  Put(" </Styles>\n");
  Put(" <Worksheet ss:Name=\"" + EscapeXml(worksheetName) + "\">\n");
  // The row count is written before any row exists and is not corrected later, so the caller must
  // know it beforehand.
  Put("  <Table ss:ExpandedColumnCount=\"" + std::to_string(m_columnWidths.size()) + "\" ss:ExpandedRowCount=\"" +
      std::to_string(rowCount) + "\">\n");
  for (const std::string& width : m_columnWidths) {
    Put(width.empty() ? "   <Column ss:AutoFitWidth=\"1\"/>\n" : "   <Column ss:Width=\"" + width + "\"/>\n");
  }
  return !m_failed;
}

void CExcelXML::WriteStyle(int index) {
  const std::uint16_t f = m_styleFlags[static_cast<size_t>(index)];
  // The offset 21 is repeated in BeginRow, AddText and AddNumber and must stay equal there: style
  // 0 is "s21" in all of them.
  Put("  <Style ss:ID=\"s" + std::to_string(index + 21) + "\">\n");
  std::string alignment = "   <Alignment";
  const char* horizontal = nullptr;
  // The order of the tests decides between conflicting bits: 0x0003 gives Left, and 0x0018 gives
  // Top because Top is tested after Center.
  if (f & 0x0001) horizontal = "Center";
  if (f & 0x0002) horizontal = "Left";
  if (f & 0x0004) horizontal = "Right";
  const char* vertical = nullptr;
  if (f & 0x0010) vertical = "Center";
  if (f & 0x0008) vertical = "Top";
  if (f & 0x0020) vertical = "Bottom";
  if (horizontal) alignment += std::string(" ss:Horizontal=\"") + horizontal + "\"";
  if (vertical) alignment += std::string(" ss:Vertical=\"") + vertical + "\"";
  if (f & 0x0040) alignment += " ss:WrapText=\"1\"";
  Put(alignment + "/>\n");
  if (f & 0x0800) Put("  <NumberFormat ss:Format=\"Short Date\"/>");
  if (f & 0x1000) Put("  <NumberFormat ss:Format=\"Short Time\"/>");
  if (f & 0x2000) Put("  <NumberFormat ss:Format=\"Currency\"/>");
  if (f & 0x0080) {
    Put("   <Borders>\n");
    for (const char* position : {"Bottom", "Left", "Right", "Top"}) {
      Put(std::string("    <Border ss:Position=\"") + position + "\" ss:LineStyle=\"Continuous\" ss:Weight=\"1\"/>\n");
    }
    Put("   </Borders>\n");
  }
  std::string font = "   <Font x:Family=\"Swiss\"";
  const std::string& size = m_fontSizes[static_cast<size_t>(index)];
  if (!size.empty()) font += " ss:Size=\"" + EscapeXml(size) + "\"";
  if (f & 0x0100) font += " ss:Bold=\"1\"";
  if (f & 0x0200) font += " ss:Underline=\"Single\"";
  if (f & 0x0400) font += " ss:Italic=\"1\"";
  Put(font + "/>\n");
  Put("  </Style>\n");
}

void CExcelXML::BeginRow(int style, float height) {
  if (!m_xml) return;
  std::string row = "   <Row";
  if (style >= 0) row += " ss:StyleID=\"s" + std::to_string(style + 21) + "\"";
  if (height != 0) row += " ss:Height=\"" + Fixed(height, 2) + "\"";
  Put(row + ">\n");
}

void CExcelXML::AddText(const std::string& text, int style) {
  if (!m_xml) {
    // The semicolon ends a cell rather than separating two, so the last cell of a row has one as
    // well.
    Put(QuoteCsv(text) + ";");
    return;
  }
  const std::string cell = style >= 0 ? "    <Cell ss:StyleID=\"s" + std::to_string(style + 21) + "\">" : "    <Cell>";
  Put(cell + "<Data ss:Type=\"String\">" + EscapeXml(text) + "</Data></Cell>\n");
}

// In the CSV form numbers are quoted like texts: 1.5 becomes "1.500000" followed by a semicolon.
void CExcelXML::AddNumber(double value, int style) {
  if (!m_xml) {
    std::string cell(1, '"');
    cell += FormatNumber(value);
    cell += "\";";
    Put(cell);
    return;
  }
  const std::string cell = style >= 0 ? "    <Cell ss:StyleID=\"s" + std::to_string(style + 21) + "\">" : "    <Cell>";
  Put(cell + "<Data ss:Type=\"Number\">" + FormatNumber(value) + "</Data></Cell>\n");
}

void CExcelXML::EndRow() { Put(m_xml ? "   </Row>\n" : "\n"); }

bool CExcelXML::End() {
  if (!m_file) return false;
  if (m_xml) {
    Put("  </Table>\n");
    Put(" </Worksheet>\n");
    Put("</Workbook>\n");
  }
  // Buffered data may reach the disk only now, so a full disk can first show here or in fclose;
  // both results count.
  if (std::fflush(m_file) != 0) m_failed = true;
  if (std::fclose(m_file) != 0) m_failed = true;
  m_file = nullptr;
  // Path() keeps the name even after the removal, so callers must go by the returned value.
  if (m_failed) {
    ::unlink(m_path.c_str());
    return false;
  }
  return true;
}

}  // namespace kp
