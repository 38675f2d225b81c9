// The channel settings dialog: rows of both kinds, colours, ordering, use
// counts, completeness and files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include "acquire/multispectral/dlg_channel.h"
#include "image/wavelength.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "support/file_dialogs.h"
#include "support/test_env.h"
#include "workspace/controls/pickers.h"

namespace fs = std::filesystem;
using kp::CDlgChannel;

namespace {

using kp::test::AnswerFileDialog;

// Null when the control under this id is not a push button.
QPushButton* Button(CDlgChannel& dlg, int id) { return qobject_cast<QPushButton*>(dlg.GetDlgItem(id)); }

// Sets the cell's text directly, without opening an editor; the dialog takes the change from the
// grid into its list, which the tests then read. Rows count from 0 here, while EditDisplayColour
// and SelectedRow count from 1.
void Edit(CDlgChannel& dlg, int row, int column, const QString& text) { dlg.Grid()->item(row, column)->setText(text); }

}  // namespace

TEST(ChannelDialog, BuildingTheRoadOfThreeChannels) {
  CDlgChannel dlg;
  dlg.show();
  // Button 1671 appends a fluorescence channel and 1679 a wide-field one, so the wide-field
  // channel ends up in grid row 2.
  QTest::mouseClick(Button(dlg, 1671), Qt::LeftButton);
  QTest::mouseClick(Button(dlg, 1671), Qt::LeftButton);
  QTest::mouseClick(Button(dlg, 1679), Qt::LeftButton);
  ASSERT_EQ(dlg.List().size(), 3u);
  EXPECT_EQ(dlg.List()[0].display_color, 0xFFFFFFu);
  EXPECT_EQ(dlg.UsedCount(), 3);
  // The wide-field row shows "---" and the spectrum image, read-only.
  QTableWidget* g = dlg.Grid();
  EXPECT_EQ(g->item(2, CDlgChannel::kEx)->text(), "---");
  EXPECT_EQ(g->item(2, CDlgChannel::kEm)->text(), "---");
  EXPECT_FALSE(g->item(2, CDlgChannel::kDisplayColour)->icon().isNull());
  EXPECT_FALSE(g->item(2, CDlgChannel::kEx)->flags() & Qt::ItemIsEditable);
  // Row 3, counted from 1, is the wide-field channel. It shows an image in place of a colour, so
  // no pop-up opens.
  EXPECT_EQ(dlg.EditDisplayColour(3), nullptr);

  Edit(dlg, 0, CDlgChannel::kFluorophore, "DAPI");
  Edit(dlg, 0, CDlgChannel::kEx, "358nm");
  Edit(dlg, 0, CDlgChannel::kEm, "abc");
  Edit(dlg, 0, CDlgChannel::kDisplayName, "Nuclei");
  Edit(dlg, 1, CDlgChannel::kFluorophore, "FITC");
  Edit(dlg, 1, CDlgChannel::kEm, "520");
  Edit(dlg, 1, CDlgChannel::kDisplayName, "Green");
  EXPECT_EQ(dlg.List()[0].ex, 358);  // the integer prefix
  // Text without leading digits gives 0, where "358nm" kept its 358.
  EXPECT_EQ(dlg.List()[0].em, 0);
  const uint32_t green = kp::WavelengthToColor(520);
  // The red part is in the lowest byte and the green part in the next one.
  EXPECT_GT((green >> 8) & 0xFF, green & 0xFF);  // green dominates
  EXPECT_EQ(g->item(1, CDlgChannel::kEmColour)->background().color(), kp::FromColorRef(green));

  // "Use EM Color" takes the row's emission colour; a cancelled pop-up keeps the colour.
  kp::CColourPopupWnd* popup = dlg.EditDisplayColour(2);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->Chosen(), 39);  // white, the palette's last cell
  // SelectItem only moves the selection in the pop-up. The colour reaches the list when Return
  // confirms it, and Escape further down drops it.
  popup->SelectItem(kp::kDefaultRow);
  QTest::keyClick(popup, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(dlg.List()[1].display_color, green);
  EXPECT_EQ(g->item(1, CDlgChannel::kDisplayColour)->background().color(), kp::FromColorRef(green));
  popup = dlg.EditDisplayColour(2);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->Chosen(), kp::kDefaultRow);  // the colour is the row's emission colour
  popup->SelectItem(16);  // red, under the pointer only
  QTest::keyClick(popup, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(dlg.List()[1].display_color, green);
  EXPECT_EQ(g->item(1, CDlgChannel::kDisplayColour)->background().color(), kp::FromColorRef(green));
  // The new channel's white survives a refill of the grid.
  dlg.FillGrid();
  EXPECT_EQ(g->item(0, CDlgChannel::kDisplayColour)->background().color(), QColor(Qt::white));

  // OK refuses the incomplete wide-field channel.
  kp::ui::RecordingMessageBoxes boxes;
  // The recorder must exist before accept is called, since it catches the message that would
  // otherwise wait for a user. The message counts channels from 1, so its channel 3 is grid row 2.
  dlg.accept();
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_EQ(boxes.texts[0], "The channel settings should not be left unspecified.\nChannel 3 has no Fluorophore.");
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(g->currentRow(), 2);  // the cursor waits on the empty cell
  EXPECT_EQ(g->currentColumn(), CDlgChannel::kFluorophore);
  Edit(dlg, 2, CDlgChannel::kFluorophore, "Brightfield");
  Edit(dlg, 2, CDlgChannel::kDisplayName, "BF");
  // Channel 1 still has the emission 0 left by "abc", and the dialog accepts it: a zero wavelength
  // does not make a channel incomplete, while an empty fluorophore does.
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST(ChannelDialog, MovingUsingAndDeleting) {
  CDlgChannel dlg;
  for (const char* name : {"A", "B", "C"}) {
    kp::CChannel c;
    c.fluorophore = c.display_name = name;
    // The channels go into the list before the dialog is shown, and the grid has its three rows
    // once show returns.
    dlg.List().push_back(c);
  }
  dlg.show();
  QTableWidget* g = dlg.Grid();
  ASSERT_EQ(g->rowCount(), 3);
  // Nothing is selected yet, so there is no row to delete.
  EXPECT_FALSE(Button(dlg, 1680)->isEnabled());
  g->selectRow(0);
  EXPECT_TRUE(Button(dlg, 1680)->isEnabled());
  EXPECT_FALSE(Button(dlg, 1681)->isEnabled());  // the first row cannot move up
  EXPECT_TRUE(Button(dlg, 1682)->isEnabled());
  QTest::mouseClick(Button(dlg, 1682), Qt::LeftButton);
  EXPECT_EQ(dlg.List()[1].fluorophore, "A");
  // The selection moves with the channel: A now stands in grid row 1, which SelectedRow counts as
  // 2. That is why a second click moves A again, giving the order B, C, A.
  EXPECT_EQ(dlg.SelectedRow(), 2);
  QTest::mouseClick(Button(dlg, 1682), Qt::LeftButton);
  EXPECT_EQ(dlg.List()[2].fluorophore, "A");
  EXPECT_FALSE(Button(dlg, 1682)->isEnabled());  // the last row cannot move down
  EXPECT_TRUE(Button(dlg, 1681)->isEnabled());
  // The sequence number belongs to the place and not to the channel, so A shows 3 after its moves.
  EXPECT_EQ(g->item(2, CDlgChannel::kSequence)->text(), "3");

  // Button 1721 takes the use mark off the three channels at once, and field 1719 shows the new
  // count.
  QTest::mouseClick(Button(dlg, 1721), Qt::LeftButton);
  EXPECT_EQ(dlg.UsedCount(), 0);
  EXPECT_EQ(qobject_cast<QLineEdit*>(dlg.GetDlgItem(1719))->text(), "0");
  g->item(0, CDlgChannel::kUse)->setCheckState(Qt::Checked);
  EXPECT_EQ(dlg.List()[0].use, 1);
  EXPECT_EQ(dlg.UsedCount(), 1);

  g->selectRow(0);
  QTest::mouseClick(Button(dlg, 1680), Qt::LeftButton);
  ASSERT_EQ(dlg.List().size(), 2u);
  EXPECT_EQ(dlg.List()[0].fluorophore, "C");
  // The deleted channel B was the one still in use, so the count falls from 1 to 0.
  EXPECT_EQ(dlg.UsedCount(), 0);
}

TEST(ChannelDialog, SavingAndLoadingFiles) {
  const fs::path dir = kp::test::TempRoot() / "dlg";
  fs::create_directories(dir);
  CDlgChannel dlg;
  kp::CChannel c;
  c.fluorophore = "TRITC";
  c.display_name = "Red";
  c.em = 576;
  dlg.List() = {c};
  dlg.show();
  // The answer is prepared before the click, because the click opens the file dialog and does not
  // return until it is closed.
  AnswerFileDialog(QString::fromStdString((dir / "set").string()));
  QTest::mouseClick(Button(dlg, 1723), Qt::LeftButton);
  ASSERT_TRUE(fs::exists(dir / "set.channels"));  // the default extension
  {
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the dialog reads it.
    std::ofstream(dir / "empty.channels") << "[COLOCALIZATION]\nCHANNEL_COUNT=0\n";
  }
  AnswerFileDialog(QString::fromStdString((dir / "empty.channels").string()));
  QTest::mouseClick(Button(dlg, 1426), Qt::LeftButton);
  // A file with no channels replaces the list by an empty one. What the next load brings back can
  // therefore come only from set.channels.
  EXPECT_EQ(dlg.Grid()->rowCount(), 0);
  EXPECT_TRUE(dlg.List().empty());
  AnswerFileDialog(QString::fromStdString((dir / "set.channels").string()));
  QTest::mouseClick(Button(dlg, 1426), Qt::LeftButton);
  ASSERT_EQ(dlg.List().size(), 1u);
  EXPECT_EQ(dlg.List()[0], c);
  EXPECT_EQ(dlg.Grid()->item(0, CDlgChannel::kEm)->text(), "576");
  // An incomplete list is not saved.
  kp::ui::RecordingMessageBoxes boxes;
  // The name is cleared in the list itself, past the grid. Saving checks the list and answers with
  // one message.
  dlg.List()[0].display_name.clear();
  QTest::mouseClick(Button(dlg, 1723), Qt::LeftButton);
  EXPECT_EQ(boxes.texts.size(), 1);
  // Draws pictures of the dialog only when KP_SHOT_DIR names a folder; a normal run skips this
  // block.
  if (const char* shots = std::getenv("KP_SHOT_DIR")) {
    CDlgChannel shown;
    for (auto [name, em, colour] : {std::tuple{"DAPI", 461, 0xFF0000u}, std::tuple{"FITC", 519, 0x00FF00u},
                                    std::tuple{"TRITC", 576, 0x0000FFu}}) {
      kp::CChannel k;
      k.fluorophore = k.display_name = name;
      k.em = em;
      k.display_color = colour;
      shown.List().push_back(k);
    }
    kp::CChannel wide;
    wide.wide_field = 1;
    wide.fluorophore = "Transmitted";
    wide.display_name = "BF";
    shown.List().push_back(wide);
    shown.show();
    QApplication::processEvents();
    shown.grab().save(QString::fromUtf8(shots) + "/channel-settings-dialog.png");
    // The display colour pop-up of FITC, drawn where it opens over the dialog.
    kp::CColourPopupWnd* open = shown.EditDisplayColour(2);
    ASSERT_NE(open, nullptr);
    open->SelectItem(27);
    QApplication::processEvents();
    // The pop-up is a window of its own with a screen position, so the dialog's origin is
    // subtracted to get its place in the picture.
    const QPoint at = open->pos() - shown.mapToGlobal(QPoint(0, 0));
    // The picture must hold both windows. For a dialog of 800 x 500 and a pop-up of 180 x 200 at
    // (600, 400), it becomes 800 x 600.
    QImage both(shown.size().expandedTo(QSize(at.x() + open->width(), at.y() + open->height())),
                QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and the part outside both windows would show them.
    both.fill(Qt::black);
    QPainter painter(&both);
    painter.drawPixmap(0, 0, shown.grab());
    painter.drawPixmap(at, open->grab());
    // The painter has to let go of the image before it is saved.
    painter.end();
    both.save(QString::fromUtf8(shots) + "/channel-settings-colour-popup.png");
    open->Cancel();
  }
}
