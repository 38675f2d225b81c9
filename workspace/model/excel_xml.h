#pragma once
// Writes a table of texts and numbers for a spreadsheet program: an XML
// Spreadsheet 2003 document (one worksheet, cell styles, column widths, row
// heights) when a worksheet name is given, otherwise semicolon-separated text
// (".CSV"). Streaming: columns and styles first, then Begin, the rows cell by
// cell, and End.
//
// Files: each export gets a new file of its own, "EXL" + six random
// characters + ".XML" or ".CSV", in the temporary folder ($TMPDIR, else /tmp);
// it stays there after the export. Text is UTF-8: the XML form declares it,
// the CSV form starts with the UTF-8 byte order mark.
//
// Cells: the XML form escapes &, <, >, " and ' and leaves out characters XML
// cannot hold; the CSV form puts every text between double quotes (a quote
// inside doubled) and turns line breaks into blanks. Numbers are written with
// six decimals and a decimal point, whatever the locale.
//
// Style flags (16 bits; in each alignment group the later bit wins): 0x0001
// horizontal Center, 0x0002 Left, 0x0004 Right; 0x0010 vertical Center,
// 0x0008 Top, 0x0020 Bottom; 0x0040 wrap; 0x0080 border on all sides; 0x0100
// bold; 0x0200 underline; 0x0400 italic; 0x0800 Short Date; 0x1000 Short
// Time; 0x2000 Currency. Style i has the id "s" + (i + 21); a style below 0
// means no style attribute.
//
// One object serves one export, on one thread.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kp {

class CExcelXML {
 public:
  CExcelXML() = default;
  virtual ~CExcelXML();
  CExcelXML(const CExcelXML&) = delete;
  CExcelXML& operator=(const CExcelXML&) = delete;

  // Width in points; 0 for automatic width.
  void AddColumn(double width);
  // Returns the new style's index.
  int AddStyle(std::uint16_t flags, const std::string& fontSize);

  // Chooses the form, creates the file and writes the head. False when the
  // file cannot be created or written.
  bool Begin(int rowCount, const std::string& worksheetName);
  void BeginRow(int style, float height);
  void AddText(const std::string& text, int style);
  void AddNumber(double value, int style);
  void EndRow();
  // Writes the end and closes the file; false when any write failed (the
  // unfinished file is then removed).
  bool End();

  const std::string& Path() const { return m_path; }
  bool IsXml() const { return m_xml; }

  // Text cleaning of the two forms (exposed for their tests).
  static std::string EscapeXml(const std::string& text);
  static std::string QuoteCsv(const std::string& text);
  // "%f" with a decimal point.
  static std::string FormatNumber(double value);

 private:
  void Put(const std::string& text);
  void WriteStyle(int index);

  std::string m_path;
  std::FILE* m_file = nullptr;
  bool m_xml = false;
  bool m_failed = false;
  std::vector<std::string> m_fontSizes;
  std::vector<std::string> m_columnWidths;
  std::vector<std::uint16_t> m_styleFlags;
};

}  // namespace kp
