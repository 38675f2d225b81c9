#pragma once
// The measurement result bar: the active document's results in a table (a
// click selects whole rows, a header click sorts, selected rows drag out as
// text), and their export to a spreadsheet program.
#include <QWidget>

#include <functional>

#include "workspace/bars/result/result_table.h"

class QTableView;

namespace kp {

class CMeasureInfoBar : public QWidget {
 public:
  explicit CMeasureInfoBar(std::function<MeasureOptions()> options, QWidget* parent = nullptr);

  void ShowResults(const CMeasureRecordList& records);
  void AppendLastRecord(const CMeasureRecordList& records);
  void Clear();
  // Names and header again in the active language.
  void Retranslate();

  // Writes the rows as they are shown (the header row first) to a new XML
  // Spreadsheet file, or the CSV form when `worksheet` is empty; the numbers
  // of the value column as numbers. Returns the file's path, empty when it
  // could not be written.
  QString WriteSpreadsheet(const QString& worksheet = QStringLiteral("Output")) const;

  // Wide enough to show the four columns as results fill them: the longest
  // command and parameter names, a value of five digits before the point in
  // the present number format, the longest unit, beside the headers.
  QSize sizeHint() const override;

  CResultTableModel& Model() { return *m_model; }
  QTableView* Table() const { return m_table; }

 private:
  std::function<MeasureOptions()> m_options;
  CResultTableModel* m_model;
  QTableView* m_table;
};

}  // namespace kp
