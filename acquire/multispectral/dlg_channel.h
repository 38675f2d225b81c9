#pragma once
// "Multispectral Settings" (dialog 290): the channel list in a grid, edited
// in place; channels added, removed, ordered, chosen for capture, and loaded
// from and saved to ".channels" files. The caller fills List() before
// exec() and reads it back after Accepted.
//
// User-interface thread only.
#include <QPushButton>
#include <QTableWidget>

#include "acquire/channels/channel.h"
#include "platform/ui/dialog.h"

class QLineEdit;

namespace kp {

class CColourPopupWnd;
class CGridCellColor;

class CDlgChannel : public kp::ui::CDialog {
 public:
  static constexpr int kResourceId = 290;
  enum Column { kSequence, kFluorophore, kEx, kEm, kEmColour, kDisplayName, kDisplayColour, kUse, kColumns };

  explicit CDlgChannel(QWidget* parent = nullptr);

  CChannelList& List() { return m_list; }
  QTableWidget* Grid() const { return m_grid; }
  int UsedCount() const { return m_used; }
  int SelectedRow() const { return m_row; }
  // Refills the grid from the list (after the caller changed List()).
  void FillGrid();
  // Starts editing the display colour of grid row `row` (1-based channel
  // rows): the colour popup it opens, null on a wide-field row.
  CColourPopupWnd* EditDisplayColour(int row);

  // Buttons, by what they do.
  void OnAddNew(bool wideField);
  void OnDelete();
  void OnMove(int step);
  void OnUse(int use);
  void OnLoad();
  void OnSave();
  void accept() override;

 protected:
  void OnInitDialog() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void AppendRow(int index);
  // False after saying which channel lacks which field and putting the
  // cursor on that cell.
  bool CheckComplete();
  void OnItemChanged(QTableWidgetItem* item);
  void OnSelectionChanged();
  void UpdateButtons();
  void Recount();
  void SetDisplayColour(int row, uint32_t colour);

  CChannelList m_list;
  QTableWidget* m_grid = nullptr;
  CGridCellColor* m_colourCell = nullptr;
  QLineEdit* m_count = nullptr;
  QPushButton* m_delete = nullptr;
  QPushButton* m_up = nullptr;
  QPushButton* m_down = nullptr;
  int m_row = -1;
  int m_used = 0;
  bool m_filling = false;
};

}  // namespace kp
