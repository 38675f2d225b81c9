// Image documents in the running application: opening each file kind,
// processing commands against the image model, undo and redo, saving and
// the save prompt.
#include <QTest>

#include <functional>

#include "image/colour_ops.h"
#include "image/filters.h"
#include "image/geometry.h"
#include "image/image_files.h"
#include "resources/analysis/ids.h"
#include "workspace/doc/test_doc_fixture.h"

namespace kptest {
namespace {

namespace res = kp::analysis::res;
using kp::CPlanarImage;

TEST_F(DocTest, OpensEachPictureFormatAndDocumentFiles) {
  const auto picture = MakePicture(96, 64);
  struct Case {
    const char* name;
    int tolerance;
  } cases[] = {{"a.bmp", 0}, {"a.png", 0}, {"a.tif", 0}, {"a.jpg", -1}, {"a.kpf", 0}, {"b.KPF", 0}};
  int windows = 0;
  for (const Case& c : cases) {
    const fs::path path = WritePicture(c.name, *picture);
    ASSERT_TRUE(Open(path)) << c.name;
    EXPECT_EQ(WindowCount(), ++windows);
    if (c.tolerance < 0) {
      EXPECT_LE(MeanDifference(Current(), *picture), 10.0) << c.name;  // lossy
    } else {
      EXPECT_LE(MaxDifference(Current(), *picture), c.tolerance) << c.name;
    }
    EXPECT_EQ(ActiveDoc()->GetTitle(), QString::fromStdString(path.string()));
    EXPECT_FALSE(ActiveDoc()->IsModified());
  }
  EXPECT_TRUE(boxes_.texts.isEmpty());
}

TEST_F(DocTest, UnreadableFilesOpenNothingAndOnlyADocumentFileSaysSo) {
  WriteFile(files_ / "broken.jpg", "not a picture");
  WriteFile(files_ / "broken.kpf", std::string("\x40\x00\x00\x00\x40\x00\x00\x00\x03\x00\x00\x00", 12));
  EXPECT_FALSE(Open(files_ / "broken.jpg"));
  EXPECT_TRUE(boxes_.texts.isEmpty());
  EXPECT_FALSE(Open(files_ / "broken.kpf"));
  EXPECT_EQ(WindowCount(), 0);
  EXPECT_TRUE(app_->DocTemplate()->GetDocuments().empty());
  ASSERT_EQ(boxes_.texts.size(), 1);
  EXPECT_TRUE(boxes_.texts[0].contains(QStringLiteral("broken.kpf")));
}

TEST_F(DocTest, FileOpenOpensEverySelectedFileInOrder) {
  const auto picture = MakePicture(64, 64);
  const fs::path a = WritePicture("one.png", *picture);
  const fs::path b = WritePicture("two.kpf", *picture);
  WhenModal([&](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(d, nullptr);
    d->setDirectory(QString::fromStdString(files_.string()));
    d->selectFile(QStringLiteral("\"one.png\" \"two.kpf\""));
    QMetaObject::invokeMethod(d, "accept");
  });
  ASSERT_TRUE(Frame().Router().Execute(res::ID_FILE_OPEN));
  Pump();
  ASSERT_EQ(WindowCount(), 2);
  const auto windows = Frame().MdiArea()->subWindowList(QMdiArea::CreationOrder);
  EXPECT_EQ(windows[0]->windowTitle(), QString::fromStdString(a.string()));
  EXPECT_EQ(windows[1]->windowTitle(), QString::fromStdString(b.string()));
}

// Each command against the image-model function it must run, with the
// arguments the settings give by default.
TEST_F(DocTest, ImageCommandsMatchTheModelAndUndoRedo) {
  using Op = std::function<void(const CPlanarImage&, CPlanarImage&)>;
  const struct {
    int id;
    Op op;
  } cases[] = {
      {res::ID_ENHANCE_NEGATIVE, [](auto& s, auto& t) { kp::Negative(s, t); }},
      {res::ID_ENHANCE_MONOCHROME, [](auto& s, auto& t) { kp::Monochrome(s, t, 2); }},
      {res::ID_ENHANCE_MAX_CONTRAST, [](auto& s, auto& t) { kp::MaxContrast(s, t); }},
      {res::ID_ENHANCE_EQUALIZE, [](auto& s, auto& t) { kp::Equalize(s, t); }},
      {res::ID_ENHANCE_SKETCH, [](auto& s, auto& t) { kp::Sketch(s, t, 3, 0.5); }},
      {res::ID_ENHANCE_EDGE, [](auto& s, auto& t) { kp::EdgeEnhance(s, t, 1.0f); }},
      {res::ID_ENHANCE_FLATFIELD, [](auto& s, auto& t) { kp::FlatField(s, t, 31); }},
      {res::ID_ENHANCE_DENOISE, [](auto& s, auto& t) { kp::Denoise(s, t, 1, 1, 1); }},
      {res::ID_ENHANCE_BAD_PIXELS, [](auto& s, auto& t) { kp::RemoveBadPixels(s, t, 1, 26); }},
      {res::ID_ENHANCE_UNSHARP, [](auto& s, auto& t) { kp::Unsharp(s, t, 0.5f, 1.0f, 0.25f, 11); }},
      {res::ID_ENHANCE_DARKFIELD, [](auto& s, auto& t) { kp::Darkfield(s, t, 1); }},
      {res::ID_ENHANCE_AMPLITUDE, [](auto& s, auto& t) { kp::RevealTexture(s, t); }},
      {res::ID_ENHANCE_ABERRATION, [](auto& s, auto& t) { kp::Deblur(s, t, 4, 1.0f, 1.0f, 0.8f); }},
      {res::ID_ADJUST_MORE_INTENSITY, [](auto& s, auto& t) { kp::AdjustHsi(s, t, 16, 0, 0); }},
      {res::ID_ADJUST_LESS_SATURATION, [](auto& s, auto& t) { kp::AdjustHsi(s, t, 0, -16, 0); }},
      {res::ID_ADJUST_MORE_HUE, [](auto& s, auto& t) { kp::AdjustHsi(s, t, 0, 0, 16); }},
      {res::ID_ADJUST_MIRROR_VERT, [](auto& s, auto& t) { kp::FlipVertical(s, t); }},
      {res::ID_ADJUST_MIRROR_HORZ, [](auto& s, auto& t) { kp::FlipHorizontal(s, t); }},
      {res::ID_ADJUST_MIRROR_DIAG, [](auto& s, auto& t) { kp::FlipBoth(s, t); }},
      {res::ID_ADJUST_ROTATE_180, [](auto& s, auto& t) { kp::Rotate180(s, t); }},
  };
  app_->Settings().unsharp.combine = 0.25f;  // the command reads the live settings
  const auto picture = MakePicture(96, 64);
  ASSERT_TRUE(Open(WritePicture("ops.bmp", *picture)));
  EXPECT_FALSE(Enabled(res::ID_EDIT_UNDO));
  int changed = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const CPlanarImage before(Current());
    CPlanarImage expected(before);
    c.op(before, expected);
    // Some value-plane filters leave this fixture unchanged in the image
    // model (reported); the rest must change it for the check to mean much.
    if (MaxDifference(expected, before) > 0) ++changed;
    ASSERT_TRUE(Run(c.id));
    EXPECT_EQ(MaxDifference(Current(), expected), 0);
    EXPECT_TRUE(ActiveDoc()->IsModified());
    EXPECT_TRUE(ActiveDoc()->GetTitle().endsWith(QStringLiteral(" *")));
    EXPECT_FALSE(ActiveDoc()->GetTitle().endsWith(QStringLiteral(" * *")));
    // The view shows the new image.
    EXPECT_EQ(ActiveView()->ImageSize(), QSize(96, 64));
    ASSERT_TRUE(Run(res::ID_EDIT_UNDO));
    EXPECT_EQ(MaxDifference(Current(), before), 0);
    ASSERT_TRUE(Run(res::ID_EDIT_REDO));
    EXPECT_EQ(MaxDifference(Current(), expected), 0);
    EXPECT_FALSE(Enabled(res::ID_EDIT_REDO));
    ASSERT_TRUE(Run(res::ID_EDIT_UNDO));  // the next case starts from the picture
  }
  EXPECT_GE(changed, 17);
}

TEST_F(DocTest, RotationByNinetyDegreesOpensANewWindow) {
  const auto picture = MakePicture(64, 96);
  ASSERT_TRUE(Open(WritePicture("rot.png", *picture)));
  kp::CKp9Doc* source = ActiveDoc();
  const QString title = source->GetTitle();
  for (int id : {res::ID_ADJUST_ROTATE_LEFT, res::ID_ADJUST_ROTATE_RIGHT}) {
    Frame().MdiArea()->setActiveSubWindow(source->GetFirstView()->GetParentFrame());
    Pump();
    ASSERT_TRUE(Run(id));
    CPlanarImage expected;
    if (id == res::ID_ADJUST_ROTATE_LEFT)
      picture->RotateLeft(expected);
    else
      picture->RotateRight(expected);
    EXPECT_EQ(MaxDifference(Current(), expected), 0);
    EXPECT_EQ(ActiveDoc()->GetTitle(),
              title + (id == res::ID_ADJUST_ROTATE_LEFT ? QStringLiteral("L90 *") : QStringLiteral("R90 *")));
    EXPECT_TRUE(ActiveDoc()->IsModified());
  }
  EXPECT_EQ(WindowCount(), 3);
  EXPECT_FALSE(source->IsModified());
  EXPECT_FALSE(source->GetImageHistory()->CanUndo());
}

TEST_F(DocTest, SavesInEachFormatAndReadsBack) {
  const auto picture = MakePicture(101, 75);
  ASSERT_TRUE(Open(WritePicture("save.kpf", *picture)));
  ASSERT_TRUE(Run(res::ID_ENHANCE_NEGATIVE));
  const CPlanarImage negative(Current());
  for (const char* ext : {"kpf", "bmp", "jpg", "tif"}) {
    SCOPED_TRACE(ext);
    const QString path = QString::fromStdString((files_ / (std::string("out.") + ext)).string());
    ActiveDoc()->SetPathName(path);
    ActiveDoc()->MarkModified();
    ASSERT_TRUE(Run(res::ID_FILE_SAVE));
    EXPECT_FALSE(ActiveDoc()->IsModified());
    EXPECT_EQ(ActiveDoc()->GetTitle(), path);
    std::string title, docPath;
    auto back = kp::OpenImageFile(title, 6, path.toStdString(), docPath);
    if (std::string(ext) == "kpf") {
      // A document file keeps sides cut to multiples of 8.
      ASSERT_TRUE(back);
      EXPECT_EQ(MaxDifference(*back->GetCurrent(), *negative.Crop(0, 0, 96, 72)), 0);
      EXPECT_EQ(Current().GetWidth(), 101);
    } else {
      // Picture files are read back cut to multiples of 32; compare that part.
      CPlanarImage read;
      ASSERT_EQ(read.ReadPictureFile(path.toStdString()), 1);
      ASSERT_EQ(read.GetWidth(), 96);
      const auto part = negative.Crop(0, 0, read.GetWidth(), read.GetHeight());
      if (std::string(ext) == "jpg") {
        EXPECT_LE(MeanDifference(read, *part), 10.0);
      } else {
        EXPECT_EQ(MaxDifference(read, *part), 0);
      }
    }
  }
  EXPECT_TRUE(boxes_.texts.isEmpty());
}

TEST_F(DocTest, SaveWithoutPathRunsSaveAs) {
  const auto picture = MakePicture(64, 64);
  ASSERT_TRUE(Open(WritePicture("new.png", *picture)));
  ActiveDoc()->SetPathName(QString());
  ASSERT_TRUE(Run(res::ID_ENHANCE_NEGATIVE));
  const QString path = QString::fromStdString((files_ / "chosen.jpg").string());
  AnswerFileDialog(path, 3);
  ASSERT_TRUE(Run(res::ID_FILE_SAVE));
  EXPECT_TRUE(fs::exists(path.toStdString()));
  EXPECT_EQ(ActiveDoc()->GetPathName(), path);
  EXPECT_FALSE(ActiveDoc()->IsModified());
  EXPECT_EQ(ProfileInt("FILE_TYPE", "SAVE"), 3);  // JPEG is the next default
}

TEST_F(DocTest, FailedSaveSaysSoAndKeepsTheDocumentModified) {
  const auto picture = MakePicture(64, 64);
  ASSERT_TRUE(Open(WritePicture("fail.png", *picture)));
  ASSERT_TRUE(Run(res::ID_ENHANCE_NEGATIVE));
  fs::create_directories(files_ / "taken.kpf");
  const std::string targets[] = {(files_ / "taken.kpf").string(), (files_ / "missing" / "x.bmp").string(),
                                 (files_ / "missing" / "x.kpf").string()};
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    boxes_.texts.clear();
    ActiveDoc()->SetPathName(QString::fromStdString(target));
    Frame().Router().Execute(res::ID_FILE_SAVE);
    Pump();
    ASSERT_EQ(boxes_.texts.size(), 1);
    EXPECT_TRUE(boxes_.texts[0].startsWith(QStringLiteral("Failed to save document.")));
    EXPECT_TRUE(ActiveDoc()->IsModified());
    EXPECT_TRUE(ActiveDoc()->GetTitle().endsWith(QStringLiteral(" *")));
  }
  EXPECT_TRUE(fs::is_directory(files_ / "taken.kpf"));
  EXPECT_FALSE(fs::exists(files_ / "missing"));
}

TEST_F(DocTest, SavePromptYesNoAndCancel) {
  const auto picture = MakePicture(64, 64);
  const struct {
    int answer;
    bool closed;
    bool written;
  } cases[] = {{kp::ui::IDYES, true, true}, {kp::ui::IDNO, true, false}, {kp::ui::IDCANCEL, false, false}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    ASSERT_TRUE(Open(WritePicture("prompt" + std::to_string(n) + ".bmp", *picture)));
    const fs::path target = files_ / ("prompt" + std::to_string(n++) + ".kpf");
    ActiveDoc()->SetPathName(QString::fromStdString(target.string()));
    ASSERT_TRUE(Run(res::ID_ENHANCE_NEGATIVE));
    const QString title = ActiveDoc()->GetTitle();
    boxes_.texts.clear();
    boxes_.answers = {c.answer};
    const int before = WindowCount();
    Frame().MdiArea()->activeSubWindow()->close();
    Pump();
    ASSERT_EQ(boxes_.texts.size(), 1);
    EXPECT_EQ(boxes_.texts[0], title + QStringLiteral(" has been modified. Do you want to save it?"));
    EXPECT_EQ(boxes_.types[0] & 0xF, kp::ui::MB_YESNOCANCEL);
    EXPECT_EQ(WindowCount(), c.closed ? before - 1 : before);
    EXPECT_EQ(fs::exists(target), c.written);
    if (!c.closed) {
      EXPECT_TRUE(ActiveDoc()->IsModified());
      Frame().MdiArea()->activeSubWindow()->close();  // asks again
      Pump();
      EXPECT_EQ(boxes_.texts.size(), 2);
    }
  }
}

TEST_F(DocTest, CancelledSaveAsFromThePromptKeepsTheWindowAndChanges) {
  const auto picture = MakePicture(64, 64);
  ASSERT_TRUE(Open(WritePicture("keep.png", *picture)));
  ActiveDoc()->SetPathName(QString());
  ASSERT_TRUE(Run(res::ID_ENHANCE_NEGATIVE));
  boxes_.answers = {kp::ui::IDYES};
  AnswerFileDialog(QString());
  Frame().MdiArea()->activeSubWindow()->close();
  Pump();
  EXPECT_EQ(WindowCount(), 1);
  EXPECT_TRUE(ActiveDoc()->IsModified());
  EXPECT_TRUE(ActiveDoc()->GetImageHistory()->CanUndo());
}

TEST_F(DocTest, ClosingTheMainWindowStopsWhenAChangedImageIsKept) {
  const auto picture = MakePicture(64, 64);
  const struct {
    const char* what;
    std::string path;  // the document's path; empty runs Save As, which is cancelled
    int answer;
  } cases[] = {{"cancel", (files_ / "k.kpf").string(), kp::ui::IDCANCEL},
               {"save as cancelled", "", kp::ui::IDYES},
               {"save failed", (files_ / "missing" / "k.kpf").string(), kp::ui::IDYES}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Open(WritePicture("k.png", *picture)));
    ActiveDoc()->SetPathName(QString::fromStdString(c.path));
    ASSERT_TRUE(Run(res::ID_ENHANCE_NEGATIVE));
    boxes_.texts.clear();
    boxes_.answers = {c.answer};
    if (c.path.empty()) AnswerFileDialog(QString());
    EXPECT_FALSE(Frame().close());
    Pump();
    EXPECT_TRUE(Frame().isVisible());
    ASSERT_EQ(WindowCount(), 1);
    EXPECT_TRUE(ActiveDoc()->IsModified());
    EXPECT_TRUE(ActiveDoc()->GetImageHistory()->CanUndo());
    EXPECT_EQ(boxes_.texts.size(), c.path.empty() ? 1 : (c.answer == kp::ui::IDYES ? 2 : 1));
    ActiveDoc()->SetModifiedFlag(false);
    Frame().MdiArea()->closeAllSubWindows();
    Pump();
  }
  // With nothing left to keep, the window closes.
  ASSERT_TRUE(Open(WritePicture("k.png", *picture)));
  ASSERT_TRUE(Run(res::ID_ENHANCE_NEGATIVE));
  boxes_.answers = {kp::ui::IDNO};
  EXPECT_TRUE(Frame().close());
  Pump();
  EXPECT_EQ(WindowCount(), 0);
}

TEST_F(DocTest, CloseAllImagesClosesWithoutAsking) {
  const auto picture = MakePicture(64, 64);
  EXPECT_FALSE(Enabled(res::ID_FILE_CLOSE_ALL));
  ASSERT_TRUE(Open(WritePicture("c1.png", *picture)));
  ASSERT_TRUE(Run(res::ID_ENHANCE_NEGATIVE));
  ASSERT_TRUE(Open(WritePicture("c2.png", *picture)));
  boxes_.answers = {kp::ui::IDOK};
  ASSERT_TRUE(Run(res::ID_FILE_CLOSE_ALL));
  Pump();
  EXPECT_EQ(WindowCount(), 0);
  ASSERT_EQ(boxes_.texts.size(), 1);
  EXPECT_EQ(boxes_.texts[0], QStringLiteral("All images will be closed without being saved! "));
}

TEST_F(DocTest, ProcessingCommandsAreDisabledWithoutAnImageAndLaterCommandsStayDisabled) {
  EXPECT_FALSE(Enabled(res::ID_ENHANCE_NEGATIVE));
  const auto picture = MakePicture(64, 64);
  ASSERT_TRUE(Open(WritePicture("d.png", *picture)));
  EXPECT_TRUE(Enabled(res::ID_ENHANCE_NEGATIVE));
  for (int id : {res::ID_ADJUST_INTERACTIVE, res::ID_ADJUST_IMAGE_GAMMA, res::ID_FIELD_APPEND, res::ID_LUT_DEFINE}) {
    EXPECT_FALSE(Enabled(id)) << id;
  }
  // Colour composition needs only a still image.
  EXPECT_TRUE(Enabled(res::ID_FIELD_COLOR_COMPOSITION));
}

}  // namespace
}  // namespace kptest
