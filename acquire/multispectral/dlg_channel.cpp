/*
 * Edits a list of channels through a table whose row r mirrors list entry r. Cell edits arrive in
 * OnItemChanged and go straight into m_list; deleting, moving, loading and the use buttons change
 * the list first and then rebuild the table with FillGrid, while adding appends a single row.
 * m_filling is set while the code itself writes cells, so that those writes are not taken for user
 * edits. m_row is the selected row counted from 1, or -1 for none, and drives the buttons,
 * OnDelete and OnMove. CheckComplete must pass before the list is saved or the dialog accepted.
 */
#include "acquire/multispectral/dlg_channel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <cstdlib>

#include "image/wavelength.h"
#include "platform/ui/message_box.h"
#include "workspace/controls/file_dialog.h"
#include "workspace/controls/localisation.h"
#include "workspace/controls/pickers.h"

namespace kp {

namespace {

const QString kFilter = QStringLiteral("Multispectral Settings (*.channels)|*.channels||");
const QColor kChannelBackground(96, 96, 96);

// Image 0 of the dialog's image list: a small spectrum strip.
QIcon SpectrumIcon() {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  QLinearGradient g(0, 0, 16, 0);
  const QColor stops[] = {QColor(128, 0, 255), Qt::blue, Qt::green, Qt::yellow, QColor(255, 128, 0), Qt::red};
  // Dividing by 5.0 spreads the six stops evenly: violet at 0, blue at 0.2, up to red at 1.
  for (int i = 0; i < 6; ++i) g.setColorAt(i / 5.0, stops[i]);
  p.fillRect(QRect(1, 4, 14, 8), g);
  return QIcon(pm);
}

// Without the editable flag the grid's edit triggers have no effect on the cell. The table takes
// ownership once the item is passed to setItem.
QTableWidgetItem* ReadOnly(const QString& text = {}) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  return item;
}

}  // namespace

CDlgChannel::CDlgChannel(QWidget* parent) : kp::ui::CDialog(kResourceId, parent) {
  setWindowTitle(QStringLiteral("Multispectral Settings"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kChannelBackground);
  pal.setColor(QPalette::WindowText, Qt::white);
  setPalette(pal);

  m_grid = new QTableWidget(0, kColumns, this);
  kp::ui::SetControlId(m_grid, 1677);
  m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
  m_grid->verticalHeader()->hide();
  m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
  m_grid->horizontalHeader()->setFixedHeight(32);
  m_grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  QPalette gp = m_grid->palette();
  gp.setColor(QPalette::Base, kChannelBackground);
  gp.setColor(QPalette::Text, Qt::white);
  m_grid->setPalette(gp);
  // The entries must stay in the order of the Column enum, because the loop index serves as the
  // column number.
  const struct {
    unsigned id;
    const char* text;
    int width;
  } columns[kColumns] = {{43123, "Sequence", 64},      {43124, "Fluorophore", 128},   {43125, "EX", 32},
                         {43126, "EM", 32},            {43129, "Approx. EM Color", 128}, {43127, "Display Name", 128},
                         {43128, "Display Color", 128}, {43137, "Use", 64}};
  for (int c = 0; c < kColumns; ++c) {
    m_grid->setHorizontalHeaderItem(c, new QTableWidgetItem(LangText(columns[c].id, columns[c].text)));
    m_grid->setColumnWidth(c, columns[c].width);
  }
  m_grid->setMinimumSize(840, 220);
  m_grid->setItemDelegateForColumn(kEmColour, new CGridCellStaticColor(m_grid));
  m_colourCell = new CGridCellColor(kEmColour, LangText(43131, "Use EM Color"), LangText(43130, "More..."), m_grid);
  m_grid->setItemDelegateForColumn(kDisplayColour, m_colourCell);
  // Accepted and cancelled alike: the colour given is the cell's.
  m_colourCell->SetNotify([this](int, PickerValue colour, int row) { SetDisplayColour(row + 1, colour); });

  auto button = [this](int id, const char* text) {
    auto* b = new QPushButton(QString::fromLatin1(text), this);
    kp::ui::SetControlId(b, id);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then click
    // one of them while the user is working in the grid.
    b->setAutoDefault(false);
    return b;
  };
  QPushButton* addNew = button(1671, "Add New");
  QPushButton* addWide = button(1679, "Add New Wide Field");
  m_delete = button(1680, "Delete");
  m_up = button(1681, "Move Up");
  m_down = button(1682, "Move Down");
  m_up->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
  m_down->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  QPushButton* useAll = button(1720, "Use All");
  QPushButton* useNone = button(1721, "Use None");
  QPushButton* load = button(1426, "Load");
  QPushButton* save = button(1723, "Save");
  QPushButton* ok = button(1, "OK");
  QPushButton* cancel = button(2, "Cancel");
  m_count = new QLineEdit(this);
  kp::ui::SetControlId(m_count, 1719);
  m_count->setReadOnly(true);
  m_count->setMaximumWidth(48);

  auto* side = new QVBoxLayout;
  for (QPushButton* b : {addNew, addWide, m_delete, m_up, m_down, useAll, useNone, load, save}) side->addWidget(b);
  side->addStretch();
  auto* countRow = new QHBoxLayout;
  countRow->addWidget(new QLabel(QStringLiteral("Images to Capture"), this));
  countRow->addWidget(m_count);
  side->addLayout(countRow);
  side->addWidget(ok);
  side->addWidget(cancel);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(m_grid, 1);
  layout->addLayout(side);

  connect(addNew, &QPushButton::clicked, this, [this] { OnAddNew(false); });
  connect(addWide, &QPushButton::clicked, this, [this] { OnAddNew(true); });
  connect(m_delete, &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(m_up, &QPushButton::clicked, this, [this] { OnMove(-1); });
  connect(m_down, &QPushButton::clicked, this, [this] { OnMove(1); });
  connect(useAll, &QPushButton::clicked, this, [this] { OnUse(1); });
  connect(useNone, &QPushButton::clicked, this, [this] { OnUse(0); });
  connect(load, &QPushButton::clicked, this, [this] { OnLoad(); });
  connect(save, &QPushButton::clicked, this, [this] { OnSave(); });
  // Goes through the overridden accept(), so OK is refused while CheckComplete finds a gap.
  connect(ok, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(m_grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) { OnItemChanged(item); });
  connect(m_grid, &QTableWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
}

void CDlgChannel::OnInitDialog() {
  FillGrid();
  m_grid->clearSelection();
  m_row = -1;
  UpdateButtons();
  Recount();
}

// Adds the row for an entry that is already in m_list. The row goes to the end, so index must
// equal the current row count, or rows and list entries drift apart. The caller sets m_filling:
// setItem raises itemChanged, and for the EM cell OnItemChanged would look up the EM colour cell,
// which does not exist yet at that point.
void CDlgChannel::AppendRow(int index) {
  const CChannel& c = m_list[static_cast<size_t>(index)];
  const int r = m_grid->rowCount();
  m_grid->insertRow(r);
  const bool wide = c.wide_field != 0;
  m_grid->setItem(r, kSequence, ReadOnly(QString::number(index + 1)));
  m_grid->setItem(r, kFluorophore, new QTableWidgetItem(QString::fromStdString(c.fluorophore)));
  // A wide-field channel has no wavelengths or display colour to edit, so these four cells are
  // read-only, two with dashes and two with the spectrum icon.
  if (wide) {
    m_grid->setItem(r, kEx, ReadOnly(QStringLiteral("---")));
    m_grid->setItem(r, kEm, ReadOnly(QStringLiteral("---")));
    for (int col : {int(kEmColour), int(kDisplayColour)}) {
      auto* item = ReadOnly();
      item->setIcon(SpectrumIcon());
      m_grid->setItem(r, col, item);
    }
  } else {
    // Zero means no wavelength and shows as an empty cell; an emptied cell reads back as 0 through
    // atoi, so both directions agree.
    m_grid->setItem(r, kEx, new QTableWidgetItem(c.ex ? QString::number(c.ex) : QString()));
    m_grid->setItem(r, kEm, new QTableWidgetItem(c.em ? QString::number(c.em) : QString()));
    auto* em = ReadOnly();
    if (c.em) em->setBackground(FromColorRef(WavelengthToColor(c.em)));
    m_grid->setItem(r, kEmColour, em);
    // Edited through the colour popup its cell opens.
    auto* colour = new QTableWidgetItem;
    colour->setBackground(FromColorRef(c.display_color));
    m_grid->setItem(r, kDisplayColour, colour);
  }
  m_grid->setItem(r, kDisplayName, new QTableWidgetItem(QString::fromStdString(c.display_name)));
  auto* use = ReadOnly();
  // The cell stays closed to text editing but its box can be ticked, which reaches OnItemChanged
  // as a change of check state.
  use->setFlags(use->flags() | Qt::ItemIsUserCheckable);
  use->setCheckState(c.use ? Qt::Checked : Qt::Unchecked);
  m_grid->setItem(r, kUse, use);
}

// Rebuilds the table from m_list, which also renumbers the Sequence column. Committed cell edits
// are already in the list, so they survive. Setting the row count to 0 deletes the old items, so
// item pointers must not be kept across this call.
void CDlgChannel::FillGrid() {
  m_filling = true;
  m_grid->setRowCount(0);
  for (int i = 0; i < static_cast<int>(m_list.size()); ++i) AppendRow(i);
  m_grid->resizeRowsToContents();
  m_filling = false;
}

// Needed after changes to the use flags or to the set of channels. OnMove leaves it out, since
// reordering does not alter the total.
void CDlgChannel::Recount() {
  m_used = UsedChannelCount(m_list);
  m_count->setText(QString::number(m_used));
}

void CDlgChannel::OnItemChanged(QTableWidgetItem* item) {
  if (m_filling) return;
  const int i = item->row();
  if (i < 0 || i >= static_cast<int>(m_list.size())) return;
  CChannel& c = m_list[static_cast<size_t>(i)];
  const std::string text = item->text().toStdString();
  switch (item->column()) {
    case kFluorophore:
      c.fluorophore = text;
      break;
    case kEx:
      // atoi reads the leading digits and ignores the rest: "520 nm" gives 520, and text without a
      // leading number gives 0.
      if (!c.wide_field) c.ex = std::atoi(text.c_str());
      break;
    case kEm:
      if (!c.wide_field) {
        c.em = std::atoi(text.c_str());
        // Setting the background raises itemChanged again from inside this handler; the flag makes
        // that nested call return at once. An EM of 0 gets an empty brush, which clears the
        // earlier colour.
        m_filling = true;
        m_grid->item(i, kEmColour)->setBackground(c.em ? QBrush(FromColorRef(WavelengthToColor(c.em))) : QBrush());
        m_filling = false;
      }
      break;
    case kDisplayName:
      c.display_name = text;
      break;
    case kUse:
      c.use = item->checkState() == Qt::Checked ? 1 : 0;
      Recount();
      break;
    default:
      break;
  }
}

// Updates the list and the cell together. The row counts from 1, so row 1 is list entry 0; rows
// outside the list and wide-field channels are ignored.
void CDlgChannel::SetDisplayColour(int row, uint32_t colour) {
  const int i = row - 1;
  if (i < 0 || i >= static_cast<int>(m_list.size()) || m_list[static_cast<size_t>(i)].wide_field) return;
  m_list[static_cast<size_t>(i)].display_color = colour;
  m_filling = true;
  m_grid->item(i, kDisplayColour)->setBackground(FromColorRef(colour));
  m_filling = false;
}

CColourPopupWnd* CDlgChannel::EditDisplayColour(int row) {
  const int i = row - 1;
  if (i < 0 || i >= static_cast<int>(m_list.size()) || m_list[static_cast<size_t>(i)].wide_field) return nullptr;
  // The pop-up belongs to the cell's editor, so the edit has to be started before Popup() is asked
  // for it.
  m_grid->editItem(m_grid->item(i, kDisplayColour));
  return m_colourCell->Popup();
}

void CDlgChannel::OnSelectionChanged() {
  const auto rows = m_grid->selectionModel()->selectedRows();
  m_row = rows.isEmpty() ? -1 : rows.first().row() + 1;  // the header counts as row 0
  UpdateButtons();
}

void CDlgChannel::UpdateButtons() {
  // R is one past the last row when counting from 1. With three channels R is 4: row 1 can move
  // down but not up, row 3 up but not down, and both can be deleted. An m_row of -1 disables all
  // three buttons.
  const int r = m_row, R = m_grid->rowCount() + 1;
  m_delete->setEnabled(r > 0 && r < R);
  m_up->setEnabled(r > 1 && r < R);
  m_down->setEnabled(r > 0 && r < R - 1);
}

void CDlgChannel::OnAddNew(bool wideField) {
  CChannel c;
  c.wide_field = wideField ? 1 : 0;
  c.display_color = 0xFFFFFF;
  // The entry must be in the list before AppendRow, which reads it from there. Earlier rows keep
  // their numbers, so the table needs no rebuild.
  m_list.push_back(c);
  m_filling = true;
  AppendRow(static_cast<int>(m_list.size()) - 1);
  m_filling = false;
  m_grid->clearSelection();
  // Set by hand as well, because clearSelection sends no signal when nothing was selected.
  m_row = -1;
  UpdateButtons();
  Recount();
}

void CDlgChannel::OnDelete() {
  // Read before FillGrid, since emptying the table drops the selection and OnSelectionChanged then
  // resets m_row. With nothing selected the index is -2 and the list stays as it is.
  const int i = m_row - 1;
  if (i >= 0 && i < static_cast<int>(m_list.size())) m_list.erase(m_list.begin() + i);
  FillGrid();
  m_grid->clearSelection();
  m_row = -1;
  UpdateButtons();
  Recount();
}

// Swaps the selected channel with its neighbour, step being -1 for up and 1 for down, and keeps it
// selected. With m_row 3 and step -1, i is 2 and j is 1; row 1 is selected afterwards and m_row
// becomes 2. A move past either end does nothing.
void CDlgChannel::OnMove(int step) {
  const int i = m_row - 1, j = i + step;
  const int n = static_cast<int>(m_list.size());
  if (i < 0 || i >= n || j < 0 || j >= n) return;
  std::swap(m_list[static_cast<size_t>(i)], m_list[static_cast<size_t>(j)]);
  FillGrid();
  m_grid->selectRow(j);
  m_row = j + 1;
  UpdateButtons();
}

void CDlgChannel::OnUse(int use) {
  for (CChannel& c : m_list) c.use = use;
  FillGrid();
  Recount();
}

// A loaded list is not checked for completeness here; gaps are caught by CheckComplete on saving
// or on OK.
void CDlgChannel::OnLoad() {
  CFileDialogEx dlg(true, QStringLiteral("channels"), QString(), OFN_HIDEREADONLY, kFilter, this);
  if (dlg.DoModal() != kp::ui::IDOK) return;
  LoadChannelFile(m_list, dlg.GetPathName().toStdString());
  FillGrid();
  Recount();
}

void CDlgChannel::OnSave() {
  // Checked before the file dialog opens, so no file name is asked for while fields are missing.
  if (!CheckComplete()) return;
  CFileDialogEx dlg(false, QStringLiteral("channels"), QString(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter,
                    this);
  if (dlg.DoModal() != kp::ui::IDOK) return;
  if (!SaveChannelFile(m_list, dlg.GetPathName().toStdString()))
    kp::ui::MessageBox(this, QStringLiteral("The file %1 could not be written.").arg(dlg.GetPathName()), QString(),
                       kp::ui::MB_ICONERROR);
}

bool CDlgChannel::CheckComplete() {
  const MissingChannelField missing = FirstMissingChannelField(m_list);
  // A negative index means that no field is missing. Otherwise it counts from 0 and serves
  // directly as the table row, while the message counts from 1: index 2 is reported as channel 3.
  if (missing.index < 0) return true;
  const bool dye = missing.field == MissingChannelField::kFluorophore;
  const int column = dye ? kFluorophore : kDisplayName;
  const QString field = dye ? LangText(43124, "Fluorophore") : LangText(43127, "Display Name");
  kp::ui::MessageBox(this, LangText(43132, "The channel settings should not be left unspecified.") +
                               QStringLiteral("\nChannel %1 has no %2.").arg(missing.index + 1).arg(field));
  m_grid->setCurrentCell(missing.index, column);
  m_grid->setFocus();
  return false;
}

// Cancel skips this check, so the dialog can be left with half-filled rows. Edits are already in
// m_list by then and are not rolled back, so the caller must disregard the list unless the dialog
// was accepted.
void CDlgChannel::accept() {
  if (!CheckComplete()) return;
  QDialog::accept();
}

// QDialog by default clicks its default button on Enter and rejects on Escape, which would close
// the dialog when such a key gets here from the grid.
void CDlgChannel::keyPressEvent(QKeyEvent* event) {
  // Enter and Escape finish or cancel an in-place edit, never the dialog.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  kp::ui::CDialog::keyPressEvent(event);
}

}  // namespace kp
