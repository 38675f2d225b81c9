/*
 * Shows two statistics records side by side in two tabbed grids of the same layout. ShowStatistics
 * refreshes the labels, asks for the current number of decimals, fills each grid from its record
 * and then fits the columns to the new texts. A filled grid has four summary rows followed by the
 * histogram, so level n stands in row 4 + n. Column 0 holds the row's label and channel c goes to
 * column c + 1.
 */
#include "workspace/bars/statistics/statistic_bar.h"

#include <QHeaderView>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "image/planar_image.h"
#include "measure/model/measure_options.h"
#include "workspace/controls/localisation.h"

namespace kp {

namespace {

constexpr int kRows = 260;  // four statistics and 256 levels under the header

QTableWidget* MakeGrid(QWidget* parent) {
  auto* grid = new QTableWidget(0, 4, parent);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setDragEnabled(true);
  // Fill addresses cells by row number; with sorting on, the grid could move a row while it is
  // being filled.
  grid->setSortingEnabled(false);
  grid->verticalHeader()->hide();
  return grid;
}

}  // namespace

CStatisticBar::CStatisticBar(std::function<int()> decimals, QWidget* parent)
    : QWidget(parent), m_decimals(std::move(decimals)), m_tabs(new QTabWidget(this)) {
  setObjectName(QStringLiteral("StatisticBar"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_tabs);
  m_tabs->setTabPosition(QTabWidget::South);
  m_overlay = MakeGrid(m_tabs);
  m_segment = MakeGrid(m_tabs);
  // Both tabs must exist before Retranslate, which sets their empty captions by index.
  m_tabs->addTab(m_overlay, QString());
  m_tabs->addTab(m_segment, QString());
  Retranslate();
  ClearStatistics();
}

void CStatisticBar::Retranslate() {
  setWindowTitle(LangText(62041));
  m_tabs->setTabText(0, LangText(61106));
  m_tabs->setTabText(1, LangText(61107));
  for (QTableWidget* grid : {m_overlay, m_segment}) {
    grid->setHorizontalHeaderLabels({QString(), LangText(62033), LangText(62034), LangText(62035)});
  }
}

void CStatisticBar::ClearStatistics() {
  Retranslate();
  // Dropping the rows also deletes their items, while the column headers stay.
  for (QTableWidget* grid : {m_overlay, m_segment}) grid->setRowCount(0);
}

void CStatisticBar::Fill(QTableWidget* grid, const MaskStatisticsRecord& r, int decimals) {
  // Old items go first, so that a record with too few pixels leaves no earlier figures behind.
  // Unlike ClearStatistics, this keeps the empty rows.
  grid->clearContents();
  grid->setRowCount(kRows);
  if (r.count <= 2) return;  // too few pixels: header and empty rows
  // Labels and values run in parallel: entry n of both belongs to row n.
  const unsigned labels[4] = {62036, 62037, 62038, 62039};
  const double* values[4] = {r.mean, r.minimum, r.maximum, r.stdDev};
  for (int row = 0; row < 4; ++row) {
    grid->setItem(row, 0, new QTableWidgetItem(LangText(labels[row])));
    for (int c = 0; c < 3; ++c) {
      grid->setItem(row, c + 1,
                    new QTableWidgetItem(QString::fromStdString(FormatMeasureValue(values[row][c], decimals, false))));
    }
  }
  // Level 0 lands in row 4 and level 255 in row 259, the last of the 260.
  for (int level = 0; level < 256; ++level) {
    grid->setItem(4 + level, 0, new QTableWidgetItem(QString::number(level)));
    for (int c = 0; c < 3; ++c) {
      grid->setItem(4 + level, c + 1, new QTableWidgetItem(QString::number(r.histogram[c][level])));
    }
  }
}

void CStatisticBar::ShowStatistics(const MaskStatistics& s) {
  Retranslate();
  // Without a callback the values get two decimals.
  const int decimals = m_decimals ? m_decimals() : 2;
  // The first grid ("Overlay") shows the first record (taken over the
  // segment mask), the second grid ("Segment") the second (the overlay mask).
  Fill(m_overlay, s.records[0], decimals);
  Fill(m_segment, s.records[1], decimals);
  for (QTableWidget* grid : {m_overlay, m_segment}) grid->resizeColumnsToContents();
}

}  // namespace kp
