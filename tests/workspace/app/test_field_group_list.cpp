// The Field Group list in the Control Panel: thumbnails, the Field menu's
// commands and enable rules, ".fov" files, import and export, and the
// compositions that open new windows.
#include <QFileInfo>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QListWidgetItem>
#include <QTabWidget>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "image/field_group_file.h"
#include "image/image_history.h"
#include "image/planar_image.h"
#include "platform/ui/message_box.h"
#include "resources/analysis/ids.h"
#include "workspace/app/test_app_fixture.h"
#include "workspace/bars/field_group/vis_fields.h"
#include "workspace/bars/task_pane/task_pane.h"
#include "workspace/doc/child_frame.h"

namespace kptest {
namespace {

namespace res = kp::analysis::res;

// A picture whose first byte tells it apart: width w, every byte `value`.
kp::CPlanarImage Picture(int w, int h, std::uint8_t value, int channels = 3) {
  kp::CPlanarImage img;
  img.Create(w, h, channels);
  // The planes lie one after another from GetData(), so one memset over plane size times channels
  // sets them all.
  std::memset(img.GetData(), value, img.GetPlaneSize() * static_cast<std::size_t>(channels));
  return img;
}

// Starts the application before a test and keeps the frame's field list at hand. A fatal failure
// in SetUp() makes gtest skip the test body, so tests use `list` without checking it. The pointer
// is fetched once: a test that calls Stop() and Start() goes through Frame() again instead.
class FieldListTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    SetProfileInt("Settings", "FirstInstance", 0);
    ASSERT_TRUE(Start());
    list = Frame().FieldList();
    ASSERT_NE(list, nullptr);
  }
  // First bytes go up in tens, so Firsts() shows the order: Add(3) gives 10, 20, 30. A second call
  // starts at 10 again, and a 26th picture would wrap (260 becomes 4). The ASSERT leaves this
  // helper, not the calling test.
  void Add(int n, int w = 64, int h = 48) {
    for (int i = 0; i < n; ++i) ASSERT_GE(list->AddImage(Picture(w, h, static_cast<std::uint8_t>(10 * (i + 1)))), 0);
  }
  // The first byte of every field, in order.
  std::vector<int> Firsts() {
    // Runs to GetCount(), the stored fields. Qt's count() takes in the white slots too.
    std::vector<int> v;
    for (int i = 0; i < list->GetCount(); ++i) v.push_back(list->GetImage(i)->GetData()[0]);
    return v;
  }
  // The colour at the centre of item i's thumbnail.
  QRgb ThumbnailCentre(int i) {
    const QImage img = list->item(i)->icon().pixmap(128, 128).toImage();
    // The mask drops the alpha byte, so opaque white compares as 0xFFFFFF and not as 0xFFFFFFFF.
    return img.pixel(64, 64) & 0xFFFFFF;
  }
  kp::CVisFields* list = nullptr;
  // Texts pile up over a test, so the sizes expected below are running totals. `answers` holds the
  // replies to coming questions.
  kp::ui::RecordingMessageBoxes boxes;
};

TEST_F(FieldListTest, AFirstRunShowsNineWhiteNumberedSlotsAndTheImagingPage) {
  ASSERT_EQ(list->count(), 9);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(list->item(i)->text(), QString::number(i + 1));
    EXPECT_EQ(ThumbnailCentre(i), 0xFFFFFFu) << i;
  }
  kp::CTaskPane* pane = Frame().ControlPanel();
  EXPECT_EQ(pane->ActivePage(), 1);
  EXPECT_EQ(pane->Pages()->tabText(0), "Field Group");
  EXPECT_EQ(pane->Pages()->tabText(1), "Imaging Control");
  // Groups count from 1: 1 and 2 start open, 3 to 7 collapsed.
  for (int g = 1; g <= 7; ++g) EXPECT_EQ(pane->IsGroupCollapsed(g), g > 2) << g;
  EXPECT_EQ(pane->GroupCaption(6), "Light Source");
  pane->resize(240, 500);
  EXPECT_EQ(list->height(), 390);
}

TEST_F(FieldListTest, AStoreTooLargeForMemoryFallsBackTo128Megabytes) {
  kp::CVisFields other;
  // Refusal and fallback differ: a wrong colour depth returns 0 without a message, while too
  // little memory still returns 1, after one message and with a smaller store.
  EXPECT_EQ(other.Init(9, 64, 6, 16), 0) << "a 16-bit display is refused";
  EXPECT_TRUE(boxes.texts.isEmpty());
  // The second argument counts megabytes: 2^30 of them are 2^50 bytes.
  ASSERT_EQ(other.Init(9, 1 << 30, 6, 32), 1);  // a petabyte cannot be had
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_TRUE(boxes.texts[0].startsWith("The system cannot satisfy the Field Group memory request."));
  // Nine fields at 48 bytes make 432, on top of 134217728 for the pictures: 134218160 in all.
  EXPECT_EQ(other.Store().GetBlockSize(), 9 * 48 + 128LL * 1048576);
}

TEST_F(FieldListTest, GroupStatesComeBackFromTheProfile) {
  // Both changes go against the starting state (1 open, 5 collapsed), so defaults after the
  // restart could not pass for restored values. Group 3 stays untouched as the control.
  Frame().ControlPanel()->SetGroupCollapsed(1, true);
  Frame().ControlPanel()->SetGroupCollapsed(5, false);
  Stop();
  EXPECT_EQ(ProfileInt("Settings", "Group1"), 1);
  EXPECT_EQ(ProfileInt("Settings", "Group5"), 0);
  ASSERT_TRUE(Start());
  EXPECT_TRUE(Frame().ControlPanel()->IsGroupCollapsed(1));
  EXPECT_FALSE(Frame().ControlPanel()->IsGroupCollapsed(5));
  EXPECT_TRUE(Frame().ControlPanel()->IsGroupCollapsed(3));
}

TEST_F(FieldListTest, ImportAddsReadableFilesInCaseInsensitiveOrder) {
  const fs::path dir = root_ / "pics";
  fs::create_directories(dir);
  // The bytes give the order expected by name: A is 1, b is 2, c is 3. The list below passes them
  // as b, broken, A, c, so the order of choosing would give 2, 1, 3.
  ASSERT_TRUE(Picture(64, 48, 2).WriteImageFile((dir / "b.bmp").string()));
  ASSERT_TRUE(Picture(64, 48, 1).WriteImageFile((dir / "A.bmp").string()));
  ASSERT_TRUE(Picture(64, 48, 3).WriteImageFile((dir / "c.tif").string()));
  WriteFile(dir / "broken.bmp", "not a picture");
  const QStringList chosen = {
      QString::fromStdString((dir / "b.bmp").string()), QString::fromStdString((dir / "broken.bmp").string()),
      QString::fromStdString((dir / "A.bmp").string()), QString::fromStdString((dir / "c.tif").string())};
  // The result counts the pictures added. The unreadable file is skipped without a message and
  // does not stop the ones after it.
  EXPECT_EQ(list->ImportFiles(chosen), 3);
  EXPECT_EQ(Firsts(), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(boxes.texts.isEmpty());
  EXPECT_NE(ThumbnailCentre(0), 0xFFFFFFu);
  EXPECT_EQ(ThumbnailCentre(3), 0xFFFFFFu);
}

TEST_F(FieldListTest, AFullGroupSaysSoAndEndsTheImport) {
  Add(9);
  EXPECT_EQ(list->AddImage(Picture(64, 48, 1)), -1);
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_TRUE(boxes.texts[0].startsWith("Field Group is full. Please remove unwanted images there."));
}

TEST_F(FieldListTest, MovesAndTheirEnableRules) {
  Add(3);
  struct Case {
    int selected;
    bool up, down;
  };
  // Up needs a field above and Down a field below, so the ends of three fields lose one command
  // each. -1 stands for no selection.
  const Case cases[] = {{0, false, true}, {1, true, true}, {2, true, false}, {-1, false, false}};
  for (const Case& c : cases) {
    if (c.selected >= 0) {
      list->SelectItem(c.selected);
    } else {
      list->clearSelection();
    }
    EXPECT_EQ(Enabled(res::ID_FIELD_MOVE_UP), c.up) << c.selected;
    EXPECT_EQ(Enabled(res::ID_FIELD_MOVE_DOWN), c.down) << c.selected;
    EXPECT_EQ(Enabled(res::ID_FIELD_CLEAR), c.selected >= 0) << c.selected;
    EXPECT_EQ(Enabled(res::ID_FIELD_LOAD), c.selected >= 0) << c.selected;
  }
  list->SelectItem(0);
  // The selection travels with the field, from 0 to 1. The Move Up that follows therefore acts on
  // the same field and restores the order.
  ASSERT_TRUE(Frame().Router().Execute(res::ID_FIELD_MOVE_DOWN));
  EXPECT_EQ(Firsts(), (std::vector<int>{20, 10, 30}));
  EXPECT_EQ(list->SelectedIndex(), 1);
  ASSERT_TRUE(Frame().Router().Execute(res::ID_FIELD_MOVE_UP));
  EXPECT_EQ(Firsts(), (std::vector<int>{10, 20, 30}));
  // A selection on a white slot beyond the fields enables nothing.
  list->SelectItem(5);
  EXPECT_FALSE(Enabled(res::ID_FIELD_CLEAR));
  EXPECT_FALSE(Enabled(res::ID_FIELD_MOVE_UP));
}

TEST_F(FieldListTest, AFullGroupRefusesMoves) {
  Add(9);
  list->SelectItem(3);
  // The enable rule does not look at how full the group is, so the refusal shows in MoveUp()
  // returning 0. Field 3 keeps its byte, 10 x (3 + 1) = 40.
  EXPECT_TRUE(list->CanMoveUp());
  EXPECT_EQ(list->MoveUp(), 0);
  EXPECT_EQ(list->GetImage(3)->GetData()[0], 40);
}

TEST_F(FieldListTest, ClearingTheSelectedFieldMovesTheLaterThumbnailsUp) {
  for (std::uint8_t v : {0, 60, 120, 180}) ASSERT_GE(list->AddImage(Picture(64, 48, v)), 0);
  list->SelectItem(1);
  ASSERT_TRUE(Frame().Router().Execute(res::ID_FIELD_CLEAR));
  EXPECT_EQ(Firsts(), (std::vector<int>{0, 120, 180}));
  // A grey field's thumbnail repeats its byte in red, green and blue: 120 is 0x78 and 180 is 0xB4.
  // Slot 3, now past the last field, must turn white again.
  EXPECT_EQ(ThumbnailCentre(1), 0x787878u);
  EXPECT_EQ(ThumbnailCentre(2), 0xB4B4B4u);
  EXPECT_EQ(ThumbnailCentre(3), 0xFFFFFFu);
  // Clear All asks first: No keeps the three fields, Yes empties the group.
  boxes.answers = {kp::ui::IDNO};
  Frame().Router().Execute(res::ID_FIELD_CLEAR_ALL);
  EXPECT_EQ(list->GetCount(), 3);
  boxes.answers = {kp::ui::IDYES};
  Frame().Router().Execute(res::ID_FIELD_CLEAR_ALL);
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(ThumbnailCentre(0), 0xFFFFFFu);
  EXPECT_FALSE(Enabled(res::ID_FIELD_CLEAR_ALL));
  EXPECT_FALSE(Enabled(res::ID_FIELD_SAVE));
  EXPECT_FALSE(Enabled(res::ID_FIELD_EXPORT));
}

TEST_F(FieldListTest, TheRightButtonSelectsTheItemAndShowsTheContextMenu) {
  Add(3);
  QStringList shown;
  QList<bool> enabled;
  // The timer must be set before the event is sent: sendEvent() does not return until the menu has
  // closed, so the menu is read and closed from inside that call.
  QTimer::singleShot(200, [&] {
    if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      for (QAction* a : popup->actions()) {
        shown << (a->isSeparator() ? QStringLiteral("-") : a->text());
        enabled << a->isEnabled();
      }
      popup->close();
    }
  });
  // Item 2 is the third and last field, which is why Move Down comes out disabled below.
  const QRect second = list->visualItemRect(list->item(2));
  QContextMenuEvent event(QContextMenuEvent::Mouse, second.center(), list->viewport()->mapToGlobal(second.center()));
  QApplication::sendEvent(list->viewport(), &event);
  EXPECT_EQ(list->SelectedIndex(), 2);
  EXPECT_EQ(shown, (QStringList{"&Clear", "Clea&r All", "-", "Move &Up", "Move &Down"}));
  // The separator has an entry here too, the third, so both lists line up.
  EXPECT_EQ(enabled, (QList<bool>{true, true, true, true, false}));
}

TEST_F(FieldListTest, OpeningAFieldMakesAWindowNamedAfterIt) {
  Add(3);
  list->SelectItem(1);
  ASSERT_TRUE(Frame().Router().Execute(res::ID_FIELD_LOAD));
  ASSERT_EQ(WindowCount(), 1);
  kp::CDocument* doc = Frame().ActiveChildFrame()->GetActiveView()->GetDocument();
  // Titles count from 1, so the field at index 1 is "Field-2".
  EXPECT_EQ(doc->GetTitle(), "Field-2 *");
  EXPECT_EQ(doc->GetImageHistory()->GetCurrent()->GetData()[0], 20);
}

TEST_F(FieldListTest, FovFilesComeBackAndDamagedOnesAreReported) {
  Add(3);
  const QString path = QString::fromStdString((root_ / "g.fov").string());
  ASSERT_TRUE(list->SaveFov(path));
  list->RemoveAll();
  EXPECT_EQ(list->LoadFov(path).loaded, 3);
  EXPECT_EQ(Firsts(), (std::vector<int>{10, 20, 30}));
  EXPECT_TRUE(boxes.texts.isEmpty());

  // Seven more fit two of the three.
  Add(4);
  // The group holds 3 + 4 = 7 fields, which leaves two slots for the file's three. What fits is
  // kept, and the rest is reported once.
  const kp::FovLoadResult full = list->LoadFov(path);
  EXPECT_EQ(full.status, kp::FovLoadResult::kGroupFull);
  EXPECT_EQ(list->GetCount(), 9);
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_TRUE(boxes.texts[0].startsWith("Field Group is full.")) << boxes.texts[0].toStdString();
  EXPECT_TRUE(boxes.texts[0].contains("increase the number of fields")) << boxes.texts[0].toStdString();

  list->RemoveAll();
  // The length is needed because of the zero bytes: 4 + 7 = 11. Without it the string would end
  // after its first byte.
  WriteFile(root_ / "bad.fov", std::string("\x02\x00\x00\x00garbage", 11));
  EXPECT_EQ(list->LoadFov(QString::fromStdString((root_ / "bad.fov").string())).status, kp::FovLoadResult::kDamaged);
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(boxes.texts.size(), 2);

  // The same unwritable path is tried twice. With no fields SaveFov() fails silently; with one
  // field it fails with a message.
  EXPECT_FALSE(list->SaveFov(QString::fromStdString((root_ / "missing" / "x.fov").string())));
  EXPECT_EQ(boxes.texts.size(), 2) << "nothing to save in an empty group";
  Add(1);
  EXPECT_FALSE(list->SaveFov(QString::fromStdString((root_ / "missing" / "x.fov").string())));
  EXPECT_EQ(boxes.texts.size(), 3);
}

TEST_F(FieldListTest, ExportNumbersTheFilesAndAsksBeforeReplacing) {
  Add(3);
  const QString dir = QString::fromStdString(root_.string());
  EXPECT_EQ(list->ExportFiles(dir, "Image", "jpg"), 3);
  for (const char* name : {"Image-001.jpg", "Image-002.jpg", "Image-003.jpg"}) {
    EXPECT_TRUE(fs::exists(root_ / name)) << name;
  }
  EXPECT_TRUE(boxes.texts.isEmpty());
  const auto before = fs::last_write_time(root_ / "Image-002.jpg");
  // A single question covers all three existing files, and No writes none of them. The unchanged
  // file time shows that the second was not touched.
  boxes.answers = {kp::ui::IDNO};
  EXPECT_EQ(list->ExportFiles(dir, "Image", "jpg"), 0);
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_EQ(fs::last_write_time(root_ / "Image-002.jpg"), before);
  EXPECT_EQ(list->ExportFiles(QString::fromStdString((root_ / "nowhere").string()), "Image", "jpg"), 0);
  EXPECT_EQ(boxes.texts.size(), 2);
  EXPECT_TRUE(boxes.texts[1].startsWith("These files could not be written:"));
}

TEST_F(FieldListTest, CombinesOpenWindowsAndFollowTheirEnableRules) {
  // An empty group disables MAX but not the panorama, which complains when it is run instead.
  EXPECT_FALSE(Enabled(res::ID_FIELD_MAX));
  EXPECT_TRUE(Enabled(res::ID_FIELD_OPEN));
  EXPECT_TRUE(Enabled(res::ID_FIELD_IMPORT));
  EXPECT_TRUE(Enabled(res::ID_FIELD_PANORAMA));
  Add(2);
  EXPECT_TRUE(Enabled(res::ID_FIELD_MAX));
  EXPECT_TRUE(Enabled(res::ID_FIELD_PANORAMA_HORZ));
  EXPECT_FALSE(Enabled(res::ID_FIELD_COMBINE));
  ASSERT_TRUE(Frame().Router().Execute(res::ID_FIELD_MAX));
  ASSERT_EQ(WindowCount(), 1);
  kp::CDocument* doc = Frame().ActiveChildFrame()->GetActiveView()->GetDocument();
  EXPECT_EQ(doc->GetTitle(), "MAX *");
  EXPECT_EQ(doc->GetImageHistory()->GetCurrent()->GetData()[0], 20);
  // A one-channel field of the same size is enough to mix the formats. It turns MAX off and
  // Combine on.
  ASSERT_GE(list->AddImage(Picture(64, 48, 5, 1)), 0);
  EXPECT_FALSE(Enabled(res::ID_FIELD_MAX)) << "mixed formats";
  EXPECT_TRUE(Enabled(res::ID_FIELD_COMBINE));
}

TEST_F(FieldListTest, CompositionsOfOneFieldSayTheyNeedTwo) {
  Add(1);
  // Execute() returns true although nothing is composed: the command ran and reported the shortage
  // itself, once per command.
  for (int id : {res::ID_FIELD_PANORAMA, res::ID_FIELD_FOCUS_LIBRARY, res::ID_FIELD_SHIFT_CORRECTION}) {
    ASSERT_TRUE(Frame().Router().Execute(id));
  }
  ASSERT_EQ(boxes.texts.size(), 3);
  for (const QString& t : boxes.texts) {
    EXPECT_TRUE(t.endsWith("is no less than 2.")) << t.toStdString();
  }
  EXPECT_EQ(WindowCount(), 0);
}

TEST_F(FieldListTest, FieldsTheLibraryCannotAlignOpenNoWindow) {
  Add(2);  // two flat fields: nothing to align on
  ASSERT_TRUE(Frame().Router().Execute(res::ID_FIELD_PANORAMA));
  EXPECT_EQ(WindowCount(), 0);
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_TRUE(boxes.texts[0].contains("could not be aligned"));
}

}  // namespace
}  // namespace kptest
