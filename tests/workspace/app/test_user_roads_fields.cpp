// User roads with the Field Group: stills captured into it from the live
// window and opened again from their thumbnails; a focus series imported
// and composed through the Multi-Focus dialog; overlapping tiles imported
// and stitched into a panorama. Menus, toolbar buttons, the Control Panel's
// options, the thumbnails and the dialogs are worked by clicks and keys.
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <algorithm>
#include <cstring>
#include <vector>
#include <random>

#include "acquire/panels/dlg_control_acquisition.h"
#include "image/dialogs/dlg_efi_visual.h"
#include "image/image_history.h"
#include "image/planar_image.h"
#include "platform/ui/dialog.h"
#include "resources/analysis/ids.h"
#include "user_road_fixture.h"
#include "workspace/bars/field_group/vis_fields.h"
#include "workspace/bars/task_pane/task_pane.h"
#include "support/test_env.h"

namespace kptest {
namespace {

namespace res = kp::analysis::res;

// A fine random texture (3 x 3 box-smoothed noise), each channel its own.
QImage Texture(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<int> noise(static_cast<size_t>(w) * h * 3);
  for (int& v : noise) v = static_cast<int>(rng() % 256);
  QImage img(w, h, QImage::Format_RGB888);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int sum[3] = {0, 0, 0}, n = 0;
      for (int yy = std::max(0, y - 1); yy <= std::min(h - 1, y + 1); ++yy)
        for (int xx = std::max(0, x - 1); xx <= std::min(w - 1, x + 1); ++xx, ++n)
          for (int c = 0; c < 3; ++c) sum[c] += noise[(static_cast<size_t>(yy) * w + xx) * 3 + c];
      img.setPixel(x, y, qRgb(sum[0] / n, sum[1] / n, sum[2] / n));
    }
  return img;
}

// Separable box blur of radius r, repeated three times (near Gaussian).
QImage Blurred(const QImage& src, int r) {
  QImage img = src.convertToFormat(QImage::Format_RGB888);
  const int w = img.width(), h = img.height();
  for (int pass = 0; pass < 6; ++pass) {
    const bool horizontal = pass % 2 == 0;
    QImage out(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int sum[3] = {0, 0, 0}, n = 0;
        for (int d = -r; d <= r; ++d, ++n) {
          const int xx = horizontal ? std::clamp(x + d, 0, w - 1) : x;
          const int yy = horizontal ? y : std::clamp(y + d, 0, h - 1);
          const QRgb p = img.pixel(xx, yy);
          sum[0] += qRed(p), sum[1] += qGreen(p), sum[2] += qBlue(p);
        }
        out.setPixel(x, y, qRgb(sum[0] / n, sum[1] / n, sum[2] / n));
      }
    img = out;
  }
  return img;
}

// Mean absolute difference over the colour planes of `image` (R, G, B) and
// the picture, inside `rect`.
double MeanDiff(const kp::CPlanarImage& image, const QImage& picture, QRect rect) {
  double sum = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) {
      const QRgb p = picture.pixel(x, y);
      const size_t at = static_cast<size_t>(y) * image.GetWidth() + x;
      sum += std::abs(image.GetPlane(0)[at] - qRed(p)) + std::abs(image.GetPlane(1)[at] - qGreen(p)) +
             std::abs(image.GetPlane(2)[at] - qBlue(p));
    }
  return sum / (3.0 * rect.width() * rect.height());
}
double MeanDiff(const QImage& a, const QImage& b, QRect rect) {
  double sum = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  return sum / (3.0 * rect.width() * rect.height());
}

bool SamePixels(const kp::CPlanarImage& a, const kp::CPlanarImage& b) {
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.GetChannels() != b.GetChannels()) return false;
  for (int p = 0; p < a.GetChannels(); ++p)
    if (std::memcmp(a.GetPlane(p), b.GetPlane(p), a.GetPlaneSize()) != 0) return false;
  return true;
}

class FieldRoadTest : public UserRoadTest {
 protected:
  kp::CVisFields& List() { return *Frame().FieldList(); }
  QString InRoot(const QString& name) { return QString::fromStdString((root_ / name.toStdString()).string()); }

  // The Control Panel's Field Group page, as a click on its tab shows it.
  void ShowFieldGroupPage() {
    QTabWidget* pages = Frame().ControlPanel()->Pages();
    QTabBar* tabs = pages->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    ASSERT_TRUE(WaitUntil([this] { return List().isVisible(); }, 10000)) << "the Field Group list is not shown";
  }
  // Thumbnail i shows something other than a white slot.
  bool ThumbnailShown(int i) {
    const QImage img = List().item(i)->icon().pixmap(128, 128).toImage();
    return (img.pixel(64, 64) & 0xFFFFFF) != 0xFFFFFFu;
  }
  // Opens field i in a window by a double-click on its thumbnail.
  kp::CKp9Doc* OpenFieldByDoubleClick(int i) {
    ShowFieldGroupPage();
    const int before = WindowCount();
    QWidget* viewport = List().viewport();
    const QPoint at = List().visualItemRect(List().item(i)).center();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    if (!WaitUntil([&] { return WindowCount() == before + 1; })) {
      ADD_FAILURE() << "no window for field " << i + 1;
      return nullptr;
    }
    return ActiveDoc();
  }
  // Field > Import, the files typed into the dialog's name field as a
  // quoted list.
  void ImportByMenu(const QStringList& paths) {
    QStringList quoted;
    for (const QString& p : paths) quoted << QLatin1Char('"') + p + QLatin1Char('"');
    const int before = List().GetCount();
    auto seen = AnswerFileDialogWith(quoted.join(QLatin1Char(' ')));
    ASSERT_TRUE(Choose({"Field", "Import"}));
    ASSERT_TRUE(WaitUntil([&] { return seen->shown && List().GetCount() == before + paths.size(); }))
        << "imported " << List().GetCount() - before << " of " << paths.size();
  }
  QString Save(const QImage& img, const QString& name) {
    const QString path = InRoot(name);
    EXPECT_TRUE(img.save(path, "BMP"));
    return path;
  }
};

TEST_F(FieldRoadTest, StillsCapturedIntoTheFieldGroupShowAsThumbnailsAndOpenAgain) {
  std::filesystem::remove_all(kp::GetPicturesFolder());
  StartKp9("colour1m");
  auto* live = dynamic_cast<kp::CKp9View*>(app_->FindLiveView());
  ASSERT_NE(live, nullptr);
  ASSERT_TRUE(WaitUntil([live] { return live->Live() && live->Live()->FrameCount() >= 2; }));

  // Capture Options: the destination "Field Group" clicked in the Control Panel.
  kp::acquire::CDlgControlAcquisition* options = nullptr;
  for (QWidget* w : Frame().findChildren<QWidget*>())
    if (auto* p = dynamic_cast<kp::acquire::CDlgControlAcquisition*>(w)) options = p;
  ASSERT_NE(options, nullptr);
  kp::CTaskPane* pane = Frame().ControlPanel();
  for (int g = 1; g <= 7 && !options->isVisible(); ++g) {
    if (pane->IsGroupCollapsed(g)) {
      QTest::mouseClick(pane->findChild<QToolButton*>(QStringLiteral("Group%1").arg(g)), Qt::LeftButton);
      if (!options->isVisible()) {
        QTest::mouseClick(pane->findChild<QToolButton*>(QStringLiteral("Group%1").arg(g)), Qt::LeftButton);
      }
    }
  }
  ASSERT_TRUE(WaitUntil([options] { return options->isVisible(); }, 10000));
  auto* toFields = qobject_cast<QRadioButton*>(
      kp::ui::FindControl(options, kp::acquire::CDlgControlAcquisition::kToFieldGroup));
  ASSERT_NE(toFields, nullptr);
  QTest::mouseClick(toFields, Qt::LeftButton, {}, QPoint(8, toFields->height() / 2));
  ASSERT_TRUE(toFields->isChecked());
  EXPECT_EQ(app_->Settings().capture_options.to, 1);

  // Two captures by the toolbar button: two fields, each the still its window shows.
  std::vector<kp::CPlanarImage> stills;
  for (int n = 1; n <= 2; ++n) {
    const int windows = WindowCount();
    ASSERT_TRUE(ClickToolButton(res::IDR_TOOLBAR_STANDARD, res::ID_CAMERA_CAPTURE));
    ASSERT_TRUE(WaitUntil([&] { return !app_->StillCaptureRunning() && List().GetCount() == n; }))
        << "fields " << List().GetCount();
    if (app_->Settings().capture_options.preview) {
      ASSERT_TRUE(WaitUntil([&] { return WindowCount() == windows + 1; }));
      stills.push_back(*ActiveDoc()->GetImageHistory()->GetCurrent());
    }
  }
  EXPECT_FALSE(std::filesystem::exists(kp::GetPicturesFolder()) &&
               !std::filesystem::is_empty(kp::GetPicturesFolder()))
      << "a capture into the Field Group alone wrote a file";
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1Char('|')).toStdString();

  ShowFieldGroupPage();
  // The list fills the Control Panel's height but for 110 pixels.
  EXPECT_EQ(List().height(), pane->height() - kp::CTaskPane::kListMargin);
  EXPECT_TRUE(ThumbnailShown(0));
  EXPECT_TRUE(ThumbnailShown(1));
  EXPECT_FALSE(ThumbnailShown(2));
  Shot("fields-captured");
  for (int i = 0; i < static_cast<int>(stills.size()); ++i) {
    EXPECT_TRUE(SamePixels(*List().GetImage(i), stills[static_cast<size_t>(i)])) << "field " << i + 1;
  }
  ASSERT_FALSE(SamePixels(*List().GetImage(0), *List().GetImage(1))) << "the simulated camera shows a moving scene";

  // The second thumbnail, double-clicked, opens that field.
  kp::CKp9Doc* opened = OpenFieldByDoubleClick(1);
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(SamePixels(*opened->GetImageHistory()->GetCurrent(), *List().GetImage(1)));
  EXPECT_EQ(opened->GetTitle(), QStringLiteral("Field-2 *"));
}

TEST_F(FieldRoadTest, MultiFocusComposesAnImportedSeriesTakingEachBandFromItsSharpFrame) {
  StartKp9();
  // A textured scene and three frames, each sharp in one horizontal band.
  constexpr int kSide = 160, kBands = 3;
  const QImage sharp = Texture(kSide, kSide, 11);
  const QImage soft = Blurred(sharp, 2);
  QStringList files;
  std::vector<QImage> frames;
  for (int b = 0; b < kBands; ++b) {
    QImage frame = soft.copy();
    const int top = b * kSide / kBands, bottom = (b + 1) * kSide / kBands;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < kSide; ++x) frame.setPixel(x, y, sharp.pixel(x, y));
    frames.push_back(frame);
    files << Save(frame, QStringLiteral("focus%1.bmp").arg(b + 1));
  }
  ImportByMenu(files);
  ShowFieldGroupPage();
  for (int b = 0; b < kBands; ++b) EXPECT_TRUE(ThumbnailShown(b)) << b;

  // Field 1 opened by its thumbnail, then the toolbar's Multi-Focus button.
  kp::CKp9Doc* doc = OpenFieldByDoubleClick(0);
  ASSERT_NE(doc, nullptr);
  QString status;
  int rows = -1;
  WhenModal([&](QWidget* modal) {
    auto* dialog = dynamic_cast<kp::CDlgEfiVisual*>(modal);
    ASSERT_NE(dialog, nullptr) << "no Multi-Focus Composition dialog";
    QTest::mouseClick(dialog->StartButton(), Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([dialog] { return !dialog->IsRunning(); }));
    status = dialog->StatusText();
    rows = dialog->SliceList()->rowCount();
    Shot("fields-multifocus-dialog");
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  ASSERT_TRUE(ClickToolButton(res::IDR_TOOLBAR_PROCESSING, res::ID_FIELD_MULTI_FOCUS));
  ASSERT_TRUE(WaitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
  EXPECT_EQ(status, QStringLiteral("Job done!"));
  EXPECT_EQ(rows, kBands - 1);
  EXPECT_EQ(doc->GetTitle(), QStringLiteral("MFC *"));
  Shot("fields-multifocus");

  // Every band comes from the frame that is sharp there: the composite is
  // the sharp scene in each band's inside, where no frame but one is.
  const kp::CPlanarImage& result = *doc->GetImageHistory()->GetCurrent();
  ASSERT_EQ(result.GetWidth(), kSide);
  ASSERT_EQ(result.GetHeight(), kSide);
  for (int b = 0; b < kBands; ++b) {
    SCOPED_TRACE(b);
    const QRect inside(8, b * kSide / kBands + 8, kSide - 16, kSide / kBands - 16);
    const double fromSharp = MeanDiff(result, sharp, inside);
    const double otherFrame = MeanDiff(frames[static_cast<size_t>((b + 1) % kBands)], sharp, inside);
    EXPECT_LT(fromSharp, 5.0);
    EXPECT_GT(otherFrame, 4 * fromSharp + 5) << "the fixture's blur is too weak to tell the frames apart";
  }
}

TEST_F(FieldRoadTest, PanoramaOfImportedTilesRebuildsTheSceneOnAWhiteCanvas) {
  StartKp9();
  // Three 128 x 128 tiles of one scene at known places: 96 px apart, up and down.
  const QImage scene = Texture(360, 150, 5);
  const QPoint at[] = {{0, 0}, {96, 10}, {192, 4}};
  QStringList files;
  for (int i = 0; i < 3; ++i) files << Save(scene.copy(QRect(at[i], QSize(128, 128))), QStringLiteral("tile%1.bmp").arg(i + 1));
  ImportByMenu(files);

  const int before = WindowCount();
  ASSERT_TRUE(Choose({"Field", "Panorama"}));
  ASSERT_TRUE(WaitUntil([&] { return WindowCount() == before + 1; })) << boxes.texts.join(QLatin1Char('|')).toStdString();
  kp::CKp9Doc* doc = ActiveDoc();
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->GetTitle().startsWith(QStringLiteral("PANORAMA_3"))) << doc->GetTitle().toStdString();
  Shot("fields-panorama");

  // The union of the tiles is 320 x 138, rounded up to multiples of 8.
  const kp::CPlanarImage& result = *doc->GetImageHistory()->GetCurrent();
  ASSERT_EQ(result.GetWidth(), 320);
  ASSERT_EQ(result.GetHeight(), 144);
  int wrong = 0, white = 0, gaps = 0;
  for (int y = 0; y < 144; ++y)
    for (int x = 0; x < 320; ++x) {
      bool covered = false;
      for (const QPoint& p : at) covered = covered || QRect(p, QSize(128, 128)).contains(x, y);
      const size_t i = static_cast<size_t>(y) * 320 + x;
      const int r = result.GetPlane(0)[i], g = result.GetPlane(1)[i], b = result.GetPlane(2)[i];
      if (covered) {
        const QRgb want = scene.pixel(x, y);
        wrong += r != qRed(want) || g != qGreen(want) || b != qBlue(want);
      } else {
        ++gaps;
        white += r == 255 && g == 255 && b == 255;
      }
    }
  EXPECT_EQ(wrong, 0) << "pixels not where the scene has them";
  EXPECT_EQ(white, gaps) << "the canvas outside the tiles is not white";
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1Char('|')).toStdString();
}

// The window's picture into the Field Group from the Field menu: appended
// whole, used to correct every field, and split into its colour planes.
TEST_F(FieldRoadTest, AFieldGroupFileWhoseFieldTheGroupCannotHoldSaysTheGroupIsFull) {
  // The file holds one 2048 x 2048 grey field header (4 MiB) and no pixels;
  // the group of 6 MiB has 3 MiB left once a 1024 x 1024 colour picture is in.
  SetProfileInt("OPERATION", "FIELD_SPACE", 6);
  StartKp9();
  ASSERT_EQ(List().Store().GetBlockSize(), 9 * 48 + 6 * 1048576);
  QImage picture(1024, 1024, QImage::Format_RGB888);
  picture.fill(QColor(90, 120, 150));
  AnswerFileDialogWith(Save(picture, QStringLiteral("large.bmp")));
  ASSERT_TRUE(Choose({"File", "Open..."}));
  ASSERT_TRUE(WaitUntil([this] { return ActiveDoc() != nullptr; }));
  ASSERT_TRUE(Choose({"Field", "Append"}));
  ASSERT_EQ(List().GetCount(), 1);
  ASSERT_LT(List().Store().FreeBytes(), 2048 * 2048);
  AnswerFileDialogWith(QString::fromStdString((kp::test::DataDir() / "fuzz" / "fov" / "field-group-full-not-cut-short.fov").string()));
  ASSERT_TRUE(Choose({"Field", "Open"}));
  ASSERT_TRUE(WaitUntil([this] { return !boxes.texts.isEmpty(); }));
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_TRUE(boxes.texts[0].startsWith("Field Group is full.")) << boxes.texts[0].toStdString();
  EXPECT_TRUE(boxes.texts[0].contains("increase the preallocated memory")) << boxes.texts[0].toStdString();
  EXPECT_EQ(List().GetCount(), 1);
}

TEST_F(FieldRoadTest, TheWindowsPictureIsAppendedSubtractedFromTheFieldsAndSplitByTheFieldMenu) {
  StartKp9();
  QImage picture(64, 48, QImage::Format_RGB888);
  picture.fill(QColor(200, 100, 50));
  for (int y = 0; y < 48; ++y)
    for (int x = 32; x < 64; ++x) picture.setPixelColor(x, y, QColor(30, 60, 90));
  const QString path = Save(picture, QStringLiteral("planes.bmp"));
  AnswerFileDialogWith(path);
  ASSERT_TRUE(Choose({"File", "Open..."}));
  ASSERT_TRUE(WaitUntil([this] { return ActiveDoc() != nullptr; }));
  const kp::CPlanarImage& image = *ActiveDoc()->GetImageHistory()->GetCurrent();
  ASSERT_EQ(image.GetChannels(), 3);
  ASSERT_EQ(List().GetCount(), 0);

  ASSERT_TRUE(Choose({"Field", "Append"}));
  ASSERT_TRUE(Choose({"Field", "Append"}));
  ASSERT_EQ(List().GetCount(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(SamePixels(*List().GetImage(i), image)) << i;

  // Each field less the picture: nothing is left of either.
  ASSERT_TRUE(Choose({"Field", "Math", "Subtract"}));
  for (int i = 0; i < 2; ++i) {
    const std::unique_ptr<kp::CPlanarImage> field = List().GetImage(i);
    for (int p = 0; p < 3; ++p) {
      const std::uint8_t* plane = field->GetPlane(p);
      EXPECT_TRUE(std::all_of(plane, plane + field->GetPlaneSize(), [](std::uint8_t v) { return v == 0; }))
          << "field " << i << " plane " << p;
    }
  }

  // Three one-plane fields, one per colour: the left half's 200, 100 and 50
  // and the right half's 30, 60 and 90 between them.
  ASSERT_TRUE(Choose({"Field", "Math", "Split"}));
  ASSERT_EQ(List().GetCount(), 5);
  std::vector<std::pair<int, int>> values;
  for (int i = 2; i < 5; ++i) {
    const std::unique_ptr<kp::CPlanarImage> field = List().GetImage(i);
    ASSERT_EQ(field->GetChannels(), 1) << i;
    ASSERT_EQ(field->GetWidth(), 64);
    const std::uint8_t* plane = field->GetPlane(0);
    values.emplace_back(plane[0], plane[63]);
  }
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<std::pair<int, int>>{{50, 90}, {100, 60}, {200, 30}}));

  // One-plane fields no longer match the picture's planes; their size still does.
  EXPECT_FALSE(Item({"Field", "Math", "Subtract"})->isEnabled());
  EXPECT_TRUE(Item({"Field", "Math", "Divide"})->isEnabled());
}

}  // namespace
}  // namespace kptest
