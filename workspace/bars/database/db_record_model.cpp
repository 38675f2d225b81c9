/*
 * Serves the rows of a database view to a Qt table, and grows with it while the grid scrolls.
 * SetView and sort exchange the rows inside a model reset; fetchMore lets the database extend
 * m_view first and then announces the difference as inserted rows. m_shown ties these together:
 * rowCount, Caption and data go by it, so rows already read but not yet announced stay out of the
 * grid's reach.
 */
#include "workspace/bars/database/db_record_model.h"

#include <utility>

namespace kp {

CDBRecordModel::CDBRecordModel(CImageDatabase& db, QObject* parent) : QAbstractTableModel(parent), m_db(db) {}

void CDBRecordModel::SetView(ImageView view) {
  beginResetModel();
  m_view = std::move(view);
  m_shown = static_cast<int>(m_view.Rows().size());
  endResetModel();
}

void CDBRecordModel::SetHeaderTexts(const QStringList& texts) {
  m_header = texts;
  emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

QString CDBRecordModel::Caption(int row) const {
  if (row < 0 || row >= m_shown) return {};
  return QString::fromStdString(m_view.Rows()[static_cast<size_t>(row)].caption);
}

int CDBRecordModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_shown; }

int CDBRecordModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 5; }

QVariant CDBRecordModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_shown) return {};
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
  if (role != Qt::DisplayRole) return {};
  if (index.column() == 0) return index.row() + 1;
  const ImageRecord& r = m_view.Rows()[static_cast<size_t>(index.row())];
  // Column 1 takes texts[0], the caption, and column 4 takes texts[3], the description; column 0
  // was answered above, so the index does not go below 0.
  const std::string* texts[] = {&r.caption, &r.date, &r.author, &r.description};
  return QString::fromStdString(*texts[index.column() - 1]);
}

QVariant CDBRecordModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  return section >= 0 && section < m_header.size() ? QVariant(m_header[section]) : QVariant();
}

bool CDBRecordModel::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && !m_view.Complete(); }

void CDBRecordModel::fetchMore(const QModelIndex& parent) {
  if (parent.isValid() || m_view.Complete()) return;
  // The view's rows past m_shown are not the grid's until announced.
  if (m_db.FetchMore(m_view) < 0) {
    // The database went away (a failed reopen): nothing more to show.
    beginResetModel();
    m_view = {};
    m_shown = 0;
    endResetModel();
    return;
  }
  const int rows = static_cast<int>(m_view.Rows().size());
  // An insertion needs at least one row. With 256 rows shown and 512 read, rows 256 to 511 are
  // announced.
  if (rows == m_shown) return;
  beginInsertRows({}, m_shown, rows - 1);
  m_shown = rows;
  endInsertRows();
}

void CDBRecordModel::sort(int column, Qt::SortOrder order) {
  // No column: the search's own order, as it was read.
  if (column < 0 || (m_shown == 0 && m_view.Complete())) return;
  beginResetModel();
  // A failed ordering leaves an empty view, so m_shown becomes 0 and the grid goes blank.
  if (m_db.SortView(m_view, column, order == Qt::DescendingOrder) < 0) m_view = {};
  m_shown = static_cast<int>(m_view.Rows().size());
  endResetModel();
}

Qt::ItemFlags CDBRecordModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled : Qt::NoItemFlags;
}

}  // namespace kp
