/*
 * Holds its own copy of the measurement records and serves them to a Qt view as text. ShowResults
 * replaces that copy and AppendLastRecord extends it, so later changes to the source list do not
 * show until one of them is called. CellText produces the text for display, for dragging and for
 * sorting the text columns, which keeps the three consistent. Value texts are formatted anew on
 * each request with the options current at that moment.
 */
#include "workspace/bars/result/result_table.h"

#include <QMimeData>

#include <algorithm>
#include <map>

#include "workspace/controls/localisation.h"

namespace kp {

namespace {

// Id 0 means there is no name: the text stays empty and no string is looked up.
QString Name(unsigned id) {
  QString text;
  if (id != 0) LangLoadString(id, text);
  return text;
}

}  // namespace

CResultTableModel::CResultTableModel(std::function<MeasureOptions()> options, QObject* parent)
    : QAbstractTableModel(parent), m_options(std::move(options)) {}

void CResultTableModel::ShowResults(const CMeasureRecordList& records) {
  beginResetModel();
  m_rows = records.Records();
  endResetModel();
}

void CResultTableModel::AppendLastRecord(const CMeasureRecordList& records) {
  // An empty list has no last record, and back() on it would be undefined.
  if (!records.HasRecords()) return;
  // Qt wants the index the new row will have, announced before the vector grows: with 3 rows
  // present the new one is row 3.
  const int row = static_cast<int>(m_rows.size());
  beginInsertRows({}, row, row);
  m_rows.push_back(records.Records().back());
  endInsertRows();
}

void CResultTableModel::Clear() {
  beginResetModel();
  m_rows.clear();
  endResetModel();
}

QString CResultTableModel::HeaderText(int column) {
  // The ids stand in column order, which is not their numeric order.
  static const unsigned ids[4] = {62017, 62018, 62015, 62016};
  return column >= 0 && column < 4 ? Name(ids[column]) : QString();
}

// The row is not checked here, so callers must pass one below rowCount(), as data() ensures.
QString CResultTableModel::CellText(int row, int column) const {
  const MEASUREITEMINFO& r = m_rows[static_cast<size_t>(row)];
  switch (column) {
    case 0:
      return Name(CommandNameId(r.command));
    case 1:
      return Name(ParameterNameId(r.parameter));
    case 2:
      return QString::fromStdString(FormatMeasureValue(r.value, m_options ? m_options() : MeasureOptions()));
    case 3:
      return QString::fromStdString(r.unit);
    default:
      return {};
  }
}

// A valid parent is a cell, and cells have no children in a flat table.
int CResultTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CResultTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant CResultTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role == Qt::DisplayRole) return CellText(index.row(), index.column());
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

QVariant CResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return HeaderText(section);
  return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags CResultTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

// Sorts a list of row indices first and then rebuilds the rows from it. Values 5, 2, 9 ascending
// give the indices 1, 0, 2 and so the rows 2, 5, 9.
void CResultTableModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column > 3) return;
  emit layoutAboutToBeChanged();
  std::vector<QString> keys;
  std::vector<size_t> order_(m_rows.size());
  for (size_t i = 0; i < m_rows.size(); ++i) {
    order_[i] = i;
    // Keys are built once per row, so comparisons need no string lookups. The value column
    // compares numbers and needs no key text.
    keys.push_back(column == 2 ? QString() : CellText(static_cast<int>(i), column));
  }
  auto less = [&](size_t a, size_t b) {
    if (column == 2) return m_rows[a].value < m_rows[b].value;
    return QString::localeAwareCompare(keys[a], keys[b]) < 0;
  };
  // Descending order swaps the arguments instead of negating the result, since a negated
  // comparison would call equal rows less than each other, which the sort forbids. Equal rows keep
  // their present order either way.
  std::stable_sort(order_.begin(), order_.end(),
                   [&](size_t a, size_t b) { return order == Qt::AscendingOrder ? less(a, b) : less(b, a); });
  std::vector<MEASUREITEMINFO> sorted;
  sorted.reserve(m_rows.size());
  for (size_t i : order_) sorted.push_back(m_rows[i]);
  m_rows = std::move(sorted);
  emit layoutChanged();
}

QStringList CResultTableModel::mimeTypes() const { return {QStringLiteral("text/plain")}; }

QMimeData* CResultTableModel::mimeData(const QModelIndexList& indexes) const {
  // Ordered maps bring the cells into row and column order, whatever the order of the selection.
  std::map<int, std::map<int, QString>> cells;
  for (const QModelIndex& i : indexes) {
    if (i.isValid()) cells[i.row()][i.column()] = CellText(i.row(), i.column());
  }
  QStringList lines;
  for (const auto& [row, columns] : cells) {
    QStringList parts;
    for (const auto& [column, text] : columns) parts << text;
    lines << parts.join(QLatin1Char('\t'));
  }
  auto* mime = new QMimeData;
  mime->setText(lines.join(QLatin1Char('\n')));
  return mime;
}

}  // namespace kp
