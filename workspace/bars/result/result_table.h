#pragma once
// The rows of the measurement result bar: one per result record, four
// columns (command name, parameter name, value text, unit), with the
// horizontal header "Command", "Parameter", "Value", "Unit".
//
// Order: ShowResults lays the rows out in the list's order; sorting by a
// column reorders them (the value column by the numbers themselves); a row
// appended afterwards goes to the end, whatever the sort; ShowResults again
// (Unsort) restores the list's order. Dragging selected rows out gives their
// cells as tab-separated text, one line per row.
#include <QAbstractTableModel>

#include <functional>
#include <vector>

#include "measure/model/measure_options.h"
#include "measure/model/measure_records.h"

namespace kp {

class CResultTableModel : public QAbstractTableModel {
 public:
  // options: the decimal places and notation used for the value texts.
  explicit CResultTableModel(std::function<MeasureOptions()> options, QObject* parent = nullptr);

  void ShowResults(const CMeasureRecordList& records);
  void AppendLastRecord(const CMeasureRecordList& records);
  void Clear();
  // The record shown in a row.
  const MEASUREITEMINFO& RecordAt(int row) const { return m_rows[static_cast<size_t>(row)]; }
  QString CellText(int row, int column) const;
  static QString HeaderText(int column);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  void sort(int column, Qt::SortOrder order) override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

 private:
  std::function<MeasureOptions()> m_options;
  std::vector<MEASUREITEMINFO> m_rows;
};

}  // namespace kp
