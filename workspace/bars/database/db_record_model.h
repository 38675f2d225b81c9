#pragma once
// The Database bar's grid model: the records of the current search, read from the database a
// window at a time as the grid scrolls to them (the view's lazy fetching), so that showing a
// search costs the same however many records the file holds. Column 0 numbers the rows; columns
// 1 to 4 are caption, date, author and description. A click on a header orders the search anew
// in the database.
#include <QAbstractTableModel>
#include <QStringList>

#include "measure/db/image_database.h"

namespace kp {

class CDBRecordModel : public QAbstractTableModel {
 public:
  explicit CDBRecordModel(CImageDatabase& db, QObject* parent = nullptr);

  // Shows a search's records (the database's view, handed over).
  void SetView(ImageView view);
  void Clear() { SetView({}); }
  void SetHeaderTexts(const QStringList& texts);
  // The caption of a row, "" past the rows read.
  QString Caption(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  void sort(int column, Qt::SortOrder order) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  CImageDatabase& m_db;
  ImageView m_view;
  int m_shown = 0;  // rows announced to the grid
  QStringList m_header;
};

}  // namespace kp
