/*
 * Shows measurement results in a read-only table and writes them to a spreadsheet file. The model
 * supplies the cell texts for both, so the export follows the grid; this class adds the view's
 * behaviour: sorting on a header click, scrolling to a new record and fitting the columns. Each
 * change of content or language made here, apart from clearing, is followed by a new fit of the
 * column widths.
 */
#include "workspace/bars/result/measure_info_bar.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <string>

#include "workspace/controls/localisation.h"
#include "workspace/model/excel_xml.h"

namespace kp {

CMeasureInfoBar::CMeasureInfoBar(std::function<MeasureOptions()> options, QWidget* parent)
    : QWidget(parent), m_options(options), m_model(new CResultTableModel(options, this)), m_table(new QTableView(this)) {
  setObjectName(QStringLiteral("MeasureInfoBar"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_table);
  m_table->setModel(m_model);
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_table->setSortingEnabled(false);
  // Sorting by a header click without a sort indicator that would re-sort appended rows.
  m_table->horizontalHeader()->setSectionsClickable(true);
  // The lambda keeps the last column and order between clicks, hence mutable. A first click on a
  // column sorts ascending, a second descending, a third ascending again; another column starts
  // ascending. The state outlives a new set of results.
  connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this, last = -1, order = Qt::AscendingOrder](int column) mutable {
            order = (column == last && order == Qt::AscendingOrder) ? Qt::DescendingOrder : Qt::AscendingOrder;
            last = column;
            m_model->sort(column, order);
          });
  m_table->setDragEnabled(true);
  m_table->setDragDropMode(QAbstractItemView::DragOnly);
  m_table->verticalHeader()->hide();
  m_table->setWordWrap(false);
  m_table->setTextElideMode(Qt::ElideRight);
}

// Measures sample texts instead of the rows present, so the width suits an empty table too.
// Columns 0 and 1 try the names of whole enum ranges, which must stay contiguous for these loops;
// column 2 tries a long negative value in the current number format.
QSize CMeasureInfoBar::sizeHint() const {
  QStringList samples[4];
  for (int command = kCommandCounting; command <= kCommandCellCount; ++command)
    samples[0] << LangText(CommandNameId(command));
  for (int parameter = kParameterNumber; parameter <= kParameterDiameter; ++parameter)
    samples[1] << LangText(ParameterNameId(parameter));
  samples[2] << QString::fromStdString(FormatMeasureValue(-88888.0, m_options ? m_options() : MeasureOptions()));
  samples[3] << QStringLiteral("degree") << QStringLiteral("pixel2");
  const QFontMetrics cells = m_table->fontMetrics();
  const QFontMetrics header = m_table->horizontalHeader()->fontMetrics();
  // Room a cell and a header section take beside their text (margins, the sort arrow).
  const int cellPadding = 2 * (m_table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) + 8;
  const int headerPadding = 2 * m_table->style()->pixelMetric(QStyle::PM_HeaderMargin) + 8;
  // Both frame edges and a vertical scroll bar are counted in from the start, so a bar that
  // appears later does not cover the last column.
  int width = 2 * m_table->frameWidth() + m_table->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  for (int c = 0; c < 4; ++c) {
    int column = header.horizontalAdvance(CResultTableModel::HeaderText(c)) + headerPadding;
    // The column takes its widest text: with a header of 60 and samples of 45 and 72, padding
    // included, it gets 72.
    for (const QString& text : samples[c]) column = std::max(column, cells.horizontalAdvance(text) + cellPadding);
    width += column;
  }
  return {width, QWidget::sizeHint().height()};
}

void CMeasureInfoBar::ShowResults(const CMeasureRecordList& records) {
  m_model->ShowResults(records);
  m_table->resizeColumnsToContents();
}

void CMeasureInfoBar::AppendLastRecord(const CMeasureRecordList& records) {
  m_model->AppendLastRecord(records);
  const int last = m_model->rowCount() - 1;
  // The row count is read after the append, so this is the bottom row; with no rows last is -1 and
  // nothing is scrolled.
  if (last >= 0) m_table->scrollTo(m_model->index(last, 0));
  m_table->resizeColumnsToContents();
}

void CMeasureInfoBar::Clear() { m_model->Clear(); }

void CMeasureInfoBar::Retranslate() {
  // The cells are read from the language at painting: repaint them.
  emit m_model->headerDataChanged(Qt::Horizontal, 0, 3);
  // An empty table has no bottom-right cell to name, so the signal is left out.
  if (m_model->rowCount() > 0)
    emit m_model->dataChanged(m_model->index(0, 0), m_model->index(m_model->rowCount() - 1, 3));
  m_table->resizeColumnsToContents();
}

// Returns the path of the finished file, or an empty string when the writer cannot begin or end
// it. Columns and styles are declared before Begin, rows come after it.
QString CMeasureInfoBar::WriteSpreadsheet(const QString& worksheet) const {
  CExcelXML excel;
  excel.AddColumn(180.0);
  for (int c = 1; c < 4; ++c) excel.AddColumn(0);
  const int header = excel.AddStyle(0x0100, "16");
  excel.AddStyle(0x0051, "");
  const int rows = m_model->rowCount();
  // One row more than the model has, for the header line.
  if (!excel.Begin(rows + 1, worksheet.toStdString())) return {};
  excel.BeginRow(header, 23.0f);
  for (int c = 0; c < 4; ++c) excel.AddText(CResultTableModel::HeaderText(c).toStdString(), -1);
  excel.EndRow();
  for (int r = 0; r < rows; ++r) {
    excel.BeginRow(-1, 0);
    for (int c = 0; c < 4; ++c) {
      if (c == 2) {
        // The value as the grid shows it, read back as a number (its leading
        // number, whatever the process locale).
        const std::string text = m_model->CellText(r, c).toStdString();
        // from_chars leaves the variable untouched when the text does not start with a number, so
        // such a cell is written as 0. A text such as "12.5 x" gives 12.5. The number therefore
        // has the grid's rounding, not the full precision of the measurement.
        double value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        excel.AddNumber(value, -1);
      } else {
        excel.AddText(m_model->CellText(r, c).toStdString(), -1);
      }
    }
    excel.EndRow();
  }
  // The path is handed out after End has succeeded, so a caller does not get the name of a
  // half-written file.
  if (!excel.End()) return {};
  return QString::fromStdString(excel.Path());
}

}  // namespace kp
