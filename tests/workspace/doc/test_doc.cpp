// Image documents in the running application: opening each file kind,
// processing commands against the image model, undo and redo, saving and
// the save prompt.
#include <QTest>

#include <FreeImage.h>

#include <deque>
#include <fstream>
#include <functional>

#include "image/colour_ops.h"
#include "image/filters.h"
#include "image/geometry.h"
#include "image/image_files.h"
#include "resources/analysis/ids.h"
#include "workspace/app/status_bar.h"
#include "workspace/doc/test_doc_fixture.h"

namespace kptest {
namespace {

namespace res = kp::analysis::res;
using kp::CPlanarImage;

TEST_F(DocTest, OpensEachPictureFormatAndDocumentFiles) {
  // Both sides are multiples of 32, so opening cuts nothing off and the whole picture can be
  // compared.
  const auto picture = MakePicture(96, 64);
  struct Case {
    const char* name;
    // The largest difference allowed in any sample; a negative value stands for a lossy format,
    // which is checked by its mean difference instead.
    int tolerance;
  } cases[] = {{"a.bmp", 0}, {"a.png", 0}, {"a.tif", 0}, {"a.jpg", -1}, {"a.kpf", 0}, {"b.KPF", 0}};
  // Every file opens a window of its own and the earlier ones stay open, so the count grows by one
  // per case.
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

TEST_F(DocTest, UnreadableFilesOpenNothingAndSaySo) {
  WriteFile(files_ / "broken.jpg", "not a picture");
  // The length is passed because the text contains zero bytes: without it the string would end
  // after the first byte. Nothing follows these 12 bytes, so the file has no picture data.
  WriteFile(files_ / "broken.kpf", std::string("\x40\x00\x00\x00\x40\x00\x00\x00\x03\x00\x00\x00", 12));
  EXPECT_FALSE(Open(files_ / "broken.jpg"));
  ASSERT_EQ(boxes_.texts.size(), 1);
  EXPECT_TRUE(boxes_.texts[0].contains(QStringLiteral("broken.jpg")));
  EXPECT_FALSE(Open(files_ / "broken.kpf"));
  // Checked after both attempts: a failed open must leave neither a window nor a document without
  // one.
  EXPECT_EQ(WindowCount(), 0);
  EXPECT_TRUE(app_->DocTemplate()->GetDocuments().empty());
  ASSERT_EQ(boxes_.texts.size(), 2);
  EXPECT_TRUE(boxes_.texts[1].contains(QStringLiteral("broken.kpf")));
}

// Each file that does not open is named with the reason, one message each.
TEST_F(DocTest, OpenFailuresNameTheFileAndItsReason) {
  WriteFile(files_ / ".tif", std::string(200, 't'));  // a text file named ".tif"
  ASSERT_EQ(MakePicture(20, 20)->WriteImageFile((files_ / "tiny.png").string()), 1);
  ASSERT_EQ(MakePicture(64, 64)->WriteImageFile((files_ / "whole.png").string()), 1);
  std::ifstream in(files_ / "whole.png", std::ios::binary);
  const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The first half keeps the start of the file intact, so it is still recognised as PNG and fails
  // only when the picture is read. That is why its reason differs from that of the text file.
  WriteFile(files_ / "half.png", png.substr(0, png.size() / 2));
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {
      {".tif", "It is not a picture in a format this program reads (BMP, JPEG, TIFF, PNG)."},
      {"tiny.png", "The picture is too small (20 x 20 pixels): both sides need at least 32 pixels."},
      {"half.png", "The file is damaged: its picture cannot be read."},
      {"gone.bmp", "The file is missing or cannot be read."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case, so the count of 1 below means one message for this file.
    boxes_.texts.clear();
    const QString path = QString::fromStdString((files_ / c.name).string());
    // Calls the application directly and compares the whole text, so the path and the reason must
    // each stand on a line of their own.
    EXPECT_FALSE(app_->OpenFileByExtension(path));
    ASSERT_EQ(boxes_.texts.size(), 1);
    EXPECT_EQ(boxes_.texts[0],
              QStringLiteral("Failed to open image.\n") + path + QStringLiteral("\n") + QString::fromLatin1(c.reason));
    EXPECT_EQ(WindowCount(), 0);
  }
}

TEST_F(DocTest, FileOpenOpensEverySelectedFileInOrder) {
  const auto picture = MakePicture(64, 64);
  const fs::path a = WritePicture("one.png", *picture);
  const fs::path b = WritePicture("two.kpf", *picture);
  // Prepared before the command runs, because the file dialog is modal and holds up Execute()
  // until it is accepted.
  WhenModal([&](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(d, nullptr);
    d->setDirectory(QString::fromStdString(files_.string()));
    // Quoted names separated by a space are how the dialog's name field takes several files; they
    // are relative to the directory set just before.
    d->selectFile(QStringLiteral("\"one.png\" \"two.kpf\""));
    // QFileDialog declares accept() as protected, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(d, "accept");
  });
  ASSERT_TRUE(Frame().Router().Execute(res::ID_FILE_OPEN));
  Pump();
  ASSERT_EQ(WindowCount(), 2);
  // In creation order the list shows which file was opened first, whichever window is active now.
  const auto windows = Frame().MdiArea()->subWindowList(QMdiArea::CreationOrder);
  EXPECT_EQ(windows[0]->windowTitle(), QString::fromStdString(a.string()));
  EXPECT_EQ(windows[1]->windowTitle(), QString::fromStdString(b.string()));
}

// Each command against the image-model function it must run, with the
// arguments the settings give by default.
TEST_F(DocTest, ImageCommandsMatchTheModelAndUndoRedo) {
  using Op = std::function<void(const CPlanarImage&, CPlanarImage&)>;
  // Pairs each command with the direct call that has to give the same pixels. The numbers passed
  // are the default settings, so changing a default means changing its row here.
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
  // Matches the third argument of the Unsharp row, 0.25; it must be set before that command runs.
  app_->Settings().unsharp.combine = 0.25f;  // the command reads the live settings
  const auto picture = MakePicture(96, 64);
  ASSERT_TRUE(Open(WritePicture("ops.bmp", *picture)));
  EXPECT_FALSE(Enabled(res::ID_EDIT_UNDO));
  int changed = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Both are full copies, because Current() shows a different image as soon as the command has
    // run. The target starts as a copy so that it already has the right size.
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
    // A document that is marked as changed again must not collect a second star.
    EXPECT_FALSE(ActiveDoc()->GetTitle().endsWith(QStringLiteral(" * *")));
    // The view shows the new image.
    EXPECT_EQ(ActiveView()->ImageSize(), QSize(96, 64));
    // Undo has to bring back the exact pixels and redo the exact result. After the redo there is
    // nothing further to redo, so that command must be off.
    ASSERT_TRUE(Run(res::ID_EDIT_UNDO));
    EXPECT_EQ(MaxDifference(Current(), before), 0);
    ASSERT_TRUE(Run(res::ID_EDIT_REDO));
    EXPECT_EQ(MaxDifference(Current(), expected), 0);
    EXPECT_FALSE(Enabled(res::ID_EDIT_REDO));
    ASSERT_TRUE(Run(res::ID_EDIT_UNDO));  // the next case starts from the picture
  }
  // At least 17 of the 20 commands must alter the picture; a picture that most of them left alone
  // would make the comparison pass without proving anything.
  EXPECT_GE(changed, 17);
}

TEST_F(DocTest, RotationByNinetyDegreesOpensANewWindow) {
  const auto picture = MakePicture(64, 96);
  ASSERT_TRUE(Open(WritePicture("rot.png", *picture)));
  kp::CKp9Doc* source = ActiveDoc();
  const QString title = source->GetTitle();
  for (int id : {res::ID_ADJUST_ROTATE_LEFT, res::ID_ADJUST_ROTATE_RIGHT}) {
    // The first rotation leaves its new window active, so the source is brought back to the front;
    // otherwise the second command would turn the turned picture.
    Frame().MdiArea()->setActiveSubWindow(source->GetFirstView()->GetParentFrame());
    Pump();
    ASSERT_TRUE(Run(id));
    // Counter-clockwise, the source's right column becomes the top row;
    // clockwise, its bottom row becomes the left column.
    const bool left = id == res::ID_ADJUST_ROTATE_LEFT;
    const CPlanarImage& rotated = Current();
    ASSERT_EQ(rotated.GetWidth(), 96);
    ASSERT_EQ(rotated.GetHeight(), 64);
    // Mismatches are counted and checked once, so a wrong turn gives one failure instead of up to
    // 18432.
    int wrong = 0;
    for (int c = 0; c < 3; ++c) {
      for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 96; ++x) {
          // Maps a result pixel back to its source. For a left turn, result (0, 0) comes from
          // source (63, 0), the top right corner; for a right turn it comes from (0, 95), the
          // bottom left corner.
          const int sx = left ? 63 - y : y;
          const int sy = left ? x : 95 - x;
          if (rotated.GetPlane(c)[y * 96 + x] != picture->GetPlane(c)[sy * 64 + sx]) ++wrong;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(ActiveDoc()->GetTitle(), title + (left ? QStringLiteral("L90 *") : QStringLiteral("R90 *")));
    EXPECT_TRUE(ActiveDoc()->IsModified());
  }
  // The source window and one new window per rotation.
  EXPECT_EQ(WindowCount(), 3);
  // The rotation belongs to the new document, so the source stays unchanged and gets no undo step.
  EXPECT_FALSE(source->IsModified());
  EXPECT_FALSE(source->GetImageHistory()->CanUndo());
}

// A 3 x 2 picture whose pixels are all different, so that any wrong turn,
// mirror or size shows; its planes differ too, so that planes stay apart.
TEST_F(DocTest, RotationTurnsASmallPicturePixelByPixel) {
  const uint8_t source[2][3] = {{10, 20, 30}, {40, 50, 60}};
  const struct {
    int id;
    const char* suffix;
    uint8_t expected[3][2];  // 2 wide, 3 high
  } cases[] = {
      {res::ID_ADJUST_ROTATE_LEFT, "L90 *", {{30, 60}, {20, 50}, {10, 40}}},
      {res::ID_ADJUST_ROTATE_RIGHT, "R90 *", {{40, 10}, {50, 20}, {60, 30}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suffix);
    auto image = std::make_unique<CPlanarImage>();
    // Files need at least 32 pixels a side, so a picture this small is built in memory and opened
    // without a file.
    image->Create(3, 2, 3);
    for (int plane = 0; plane < 3; ++plane) {
      for (int y = 0; y < 2; ++y) {
        // Adding the plane number makes the first pixel 10, 11 and 12 in the three planes, so
        // swapped or repeated planes show up.
        for (int x = 0; x < 3; ++x) image->GetPlane(plane)[y * 3 + x] = static_cast<uint8_t>(source[y][x] + plane);
      }
    }
    // A changed source: its " *" stays out of the new title.
    ASSERT_NE(
        app_->OpenImageAsDocument(std::make_unique<kp::CImageHistory>(6, std::move(image)), QStringLiteral("small")),
        nullptr);
    // The star is part of the title here, and the rotated document must be called "smallL90 *" and
    // not "small *L90 *".
    ASSERT_EQ(ActiveDoc()->GetTitle(), "small *");
    ASSERT_TRUE(Run(c.id));
    const CPlanarImage& rotated = Current();
    ASSERT_EQ(rotated.GetWidth(), 2);
    ASSERT_EQ(rotated.GetHeight(), 3);
    for (int plane = 0; plane < 3; ++plane) {
      for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 2; ++x) {
          EXPECT_EQ(rotated.GetPlane(plane)[y * 2 + x], c.expected[y][x] + plane)
              << "plane " << plane << " x " << x << " y " << y;
        }
      }
    }
    EXPECT_EQ(ActiveDoc()->GetTitle(), QStringLiteral("small") + c.suffix);
  }
}

TEST_F(DocTest, SavesInEachFormatAndReadsBack) {
  // Neither side is a multiple of 8 or 32, so each file kind has to cut something and the two cuts
  // can be told apart: 96 x 72 for a document file and 96 x 64 for a picture file.
  const auto picture = MakePicture(101, 75);
  ASSERT_TRUE(Open(WritePicture("save.kpf", *picture)));
  ASSERT_TRUE(Run(res::ID_ENHANCE_NEGATIVE));
  // Copied once as the reference for every format, since each pass of the loop must save the same
  // image.
  const CPlanarImage negative(Current());
  for (const char* ext : {"kpf", "bmp", "jpg", "tif"}) {
    SCOPED_TRACE(ext);
    const QString path = QString::fromStdString((files_ / (std::string("out.") + ext)).string());
    ActiveDoc()->SetPathName(path);
    // The save before has cleared the flag, so it is set again to let the check after this save
    // mean something.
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
      // Only the file is cut; the image in the window keeps its full width after the save.
      EXPECT_EQ(Current().GetWidth(), 101);
    } else {
      // Picture files are read back cut to multiples of 32; compare that part.
      CPlanarImage read;
      ASSERT_EQ(read.ReadPictureFile(path.toStdString()), 1);
      // Asserted before the crop below, which takes its size from the picture read back.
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

TEST_F(DocTest, LookUpTableFilesThatCannotBeSavedOrLoadedAreReported) {
  const QString saved = QString::fromStdString((files_ / "curves.LUT").string());
  AnswerFileDialog(saved);
  ASSERT_TRUE(Run(res::ID_LUT_SAVE));
  // The fixed size of a table file; the 10-byte file further down is refused as too short.
  EXPECT_EQ(fs::file_size(saved.toStdString()), 68u);
  EXPECT_TRUE(boxes_.texts.isEmpty());

  // Beneath a plain file nobody may write, not even root: the save fails. (A system folder such as
  // /proc would do too, but the file dialog then reads its files and can block.)
  std::ofstream(files_ / "plain") << "x";
  const QString taken = QString::fromStdString((files_ / "plain" / "curves.LUT").string());
  AnswerFileDialog(taken);
  // The command itself counts as run although the save fails, so the failure can be seen only in
  // the message.
  ASSERT_TRUE(Run(res::ID_LUT_SAVE));
  ASSERT_EQ(boxes_.texts.size(), 1);
  EXPECT_EQ(boxes_.texts[0], "Failed to save look-up table.\n" + taken);

  // 10 bytes are no table: the load fails.
  std::ofstream(files_ / "short.LUT", std::ios::binary) << "0123456789";
  const QString shortFile = QString::fromStdString((files_ / "short.LUT").string());
  AnswerFileDialog(shortFile);
  ASSERT_TRUE(Run(res::ID_LUT_LOAD));
  ASSERT_EQ(boxes_.texts.size(), 2);
  EXPECT_EQ(boxes_.texts[1], "Failed to load look-up table.\n" + shortFile);
  boxes_.texts.clear();
}

// Pictures open cut to multiples of 32 and with 8 bits per sample: Save does
// not write that over the file until the user says so.
TEST_F(DocTest, SaveOfACutPictureLeavesItsFileAloneUntilTheUserConfirms) {
  // 100 x 70 is cut to 96 x 64, the next lower multiples of 32. The picture already has 8 bits per
  // sample, so its message speaks of the cut alone.
  ASSERT_EQ(MakePicture(100, 70)->WriteImageFile((files_ / "cut.png").string()), 1);
  {
    // 16 bits per sample, 64 x 40: cut to 64 x 32 and reduced.
    FIBITMAP* dib = FreeImage_AllocateT(FIT_RGB16, 64, 40, 48);
    ASSERT_NE(dib, nullptr);
    for (int y = 0; y < 40; ++y) {
      auto* line = reinterpret_cast<WORD*>(FreeImage_GetScanLine(dib, y));
      // The largest value is 191 * 300 + 39 = 57339, which fits in 16 bits, so the samples rise
      // along the row without wrapping round.
      for (int i = 0; i < 64 * 3; ++i) line[i] = static_cast<WORD>(i * 300 + y);
    }
    ASSERT_TRUE(FreeImage_Save(FIF_TIFF, dib, (files_ / "deep.tif").string().c_str(), 0));
    // FreeImage leaves the bitmap to its caller, so it is released here once the file is written.
    FreeImage_Unload(dib);
  }
  const struct {
    const char* name;
    const char* loss;
    int width, height;
  } cases[] = {
      {"cut.png", "cut from 100 x 70 to 96 x 64 pixels", 96, 64},
      {"deep.tif", "cut from 64 x 40 to 64 x 32 pixels and reduced from 16 to 8 bits per sample", 64, 32},
  };
  // Compares files byte by byte, because a file that was rewritten with the same picture would
  // pass a comparison of pixels.
  auto bytesOf = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = files_ / c.name;
    const QString path = QString::fromStdString(file.string());
    const std::string original = bytesOf(file);
    ASSERT_TRUE(Open(file));
    // The loss is reported on opening already, in the status bar and without a message box.
    EXPECT_EQ(Frame().StatusBar()->currentMessage(),
              QString::fromLatin1(c.name) + QStringLiteral(": opened ") + QString::fromLatin1(c.loss) + ".");
    // Gives the document a change to save; the question must come even though the path is known.
    ASSERT_TRUE(Run(res::ID_ENHANCE_NEGATIVE));
    const QString question = path + QStringLiteral("\nwas opened ") + QString::fromLatin1(c.loss) +
                             QStringLiteral(
                                 ". Saving over it replaces the picture in the file with this smaller one for good.\n\n"
                                 "Save over the file anyway? Choose No to save under another name.");

    // Cancel, and No with the other name's dialog cancelled: nothing written.
    boxes_.texts.clear();
    // One answer for each of the two saves. Only No goes on to the file dialog, where the empty
    // name prepared next stands for Cancel.
    boxes_.answers = {kp::ui::IDCANCEL, kp::ui::IDNO};
    AnswerFileDialog(QString());
    Run(res::ID_FILE_SAVE);
    Run(res::ID_FILE_SAVE);
    // The second save asks the same question again: neither Cancel nor No counts as consent for
    // later.
    EXPECT_EQ(boxes_.texts, QStringList({question, question}));
    EXPECT_EQ(bytesOf(file), original);
    EXPECT_TRUE(ActiveDoc()->IsModified());

    // Yes: written over, and the file is what the window shows.
    boxes_.answers = {kp::ui::IDYES};
    ASSERT_TRUE(Run(res::ID_FILE_SAVE));
    // The texts were not cleared, so 3 means the two questions from before and this one.
    EXPECT_EQ(boxes_.texts.size(), 3);
    EXPECT_FALSE(ActiveDoc()->IsModified());
    EXPECT_NE(bytesOf(file), original);
    CPlanarImage back;
    ASSERT_EQ(back.ReadPictureFile(file.string()), 1);
    EXPECT_EQ(back.GetWidth(), c.width);
    EXPECT_EQ(back.GetHeight(), c.height);
    // The deep file now holds 8 bits per sample, and so nothing is left that another save could
    // lose.
    EXPECT_EQ(kp::ProbePictureFile(file.string()).bitsPerSample, 8);

    // The file now holds the whole window: no more questions.
    ActiveDoc()->MarkModified();
    // The flag is set again because the last save cleared it; the count stays at 3, so this save
    // asks nothing.
    ASSERT_TRUE(Run(res::ID_FILE_SAVE));
    EXPECT_EQ(boxes_.texts.size(), 3);
  }

  // No, then a name of its own: the source stays as it was.
  ASSERT_EQ(MakePicture(100, 70)->WriteImageFile((files_ / "again.png").string()), 1);
  const std::string original = bytesOf(files_ / "again.png");
  ASSERT_TRUE(Open(files_ / "again.png"));
  boxes_.texts.clear();
  boxes_.answers = {kp::ui::IDNO};
  const QString other = QString::fromStdString((files_ / "other.bmp").string());
  // The answered name gets the second file type, which fits its .bmp ending.
  AnswerFileDialog(other, 2);
  ASSERT_TRUE(Run(res::ID_FILE_SAVE));
  EXPECT_EQ(boxes_.texts.size(), 1);
  EXPECT_EQ(bytesOf(files_ / "again.png"), original);
  EXPECT_TRUE(fs::exists(other.toStdString()));
  // The document moves to the new file, so the next save goes there and not to the source.
  EXPECT_EQ(ActiveDoc()->GetPathName(), other);
}

TEST_F(DocTest, SaveWithoutPathRunsSaveAs) {
  const auto picture = MakePicture(64, 64);
  ASSERT_TRUE(Open(WritePicture("new.png", *picture)));
  // Without a path the document has no file to save to, and Save has to ask for a name.
  ActiveDoc()->SetPathName(QString());
  ASSERT_TRUE(Run(res::ID_ENHANCE_NEGATIVE));
  const QString path = QString::fromStdString((files_ / "chosen.jpg").string());
  // The 3 picks the third file type in the dialog; the check at the end finds the same number in
  // the profile.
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
  // A folder that already has the target's name makes writing fail without relying on file
  // permissions. The other two targets fail because their parent folder does not exist.
  fs::create_directories(files_ / "taken.kpf");
  const std::string targets[] = {(files_ / "taken.kpf").string(), (files_ / "missing" / "x.bmp").string(),
                                 (files_ / "missing" / "x.kpf").string()};
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    boxes_.texts.clear();
    ActiveDoc()->SetPathName(QString::fromStdString(target));
    // Sends the command straight to the router and does not test the result, since here the
    // message and the flag decide.
    Frame().Router().Execute(res::ID_FILE_SAVE);
    Pump();
    ASSERT_EQ(boxes_.texts.size(), 1);
    // Only the start of the text is compared, as the rest depends on the target.
    EXPECT_TRUE(boxes_.texts[0].startsWith(QStringLiteral("Failed to save document.")));
    EXPECT_TRUE(ActiveDoc()->IsModified());
    EXPECT_TRUE(ActiveDoc()->GetTitle().endsWith(QStringLiteral(" *")));
  }
  // A failed save must leave the disk as it was: the folder is not replaced, and the missing
  // parent is not created.
  EXPECT_TRUE(fs::is_directory(files_ / "taken.kpf"));
  EXPECT_FALSE(fs::exists(files_ / "missing"));
}

TEST_F(DocTest, SavePromptYesNoAndCancel) {
  const auto picture = MakePicture(64, 64);
  const struct {
    int answer;
    bool closed;
    // Whether the target exists afterwards. It has a new name for each case, so an existing file
    // can only come from this answer.
    bool written;
  } cases[] = {{kp::ui::IDYES, true, true}, {kp::ui::IDNO, true, false}, {kp::ui::IDCANCEL, false, false}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    ASSERT_TRUE(Open(WritePicture("prompt" + std::to_string(n) + ".bmp", *picture)));
    const fs::path target = files_ / ("prompt" + std::to_string(n++) + ".kpf");
    ActiveDoc()->SetPathName(QString::fromStdString(target.string()));
    ASSERT_TRUE(Run(res::ID_ENHANCE_NEGATIVE));
    // Taken before closing, since the document may be gone afterwards; it includes the star, which
    // the question shows too.
    const QString title = ActiveDoc()->GetTitle();
    boxes_.texts.clear();
    boxes_.answers = {c.answer};
    const int before = WindowCount();
    Frame().MdiArea()->activeSubWindow()->close();
    Pump();
    ASSERT_EQ(boxes_.texts.size(), 1);
    EXPECT_EQ(boxes_.texts[0], title + QStringLiteral(" has been modified. Do you want to save it?"));
    // The low four bits hold the set of buttons; masking them leaves out the icon and other flags.
    EXPECT_EQ(boxes_.types[0] & 0xF, kp::ui::MB_YESNOCANCEL);
    EXPECT_EQ(WindowCount(), c.closed ? before - 1 : before);
    EXPECT_EQ(fs::exists(target), c.written);
    if (!c.closed) {
      EXPECT_TRUE(ActiveDoc()->IsModified());
      // The Cancel was used up by the first close. A second question shows that the refusal left
      // the document changed and the window able to close later.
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
  // Yes to the question leads to Save As because the path is empty, and the empty file name
  // cancels that. Nothing was saved, so the window must not close, or the change would be lost.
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
    // Three ways for a close to fail: the user cancels, the user gives no file name, or the file
    // cannot be written. Each must stop the main window from closing.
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
    // A cancelled question or a cancelled Save As leaves one message. With the path in the missing
    // folder it is two: the question and then the report of the failed save.
    EXPECT_EQ(boxes_.texts.size(), c.path.empty() ? 1 : (c.answer == kp::ui::IDYES ? 2 : 1));
    // Clearing the flag first lets the windows close without a question, so the next case starts
    // with none open.
    ActiveDoc()->SetModifiedFlag(false);
    Frame().MdiArea()->closeAllSubWindows();
    Pump();
  }
  // With nothing left to keep, the window closes.
  ASSERT_TRUE(Open(WritePicture("k.png", *picture)));
  ASSERT_TRUE(Run(res::ID_ENHANCE_NEGATIVE));
  // No gives up the change, so nothing stands in the way of closing any more.
  boxes_.answers = {kp::ui::IDNO};
  EXPECT_TRUE(Frame().close());
  Pump();
  EXPECT_EQ(WindowCount(), 0);
}

// Exit with five image windows: every changed one is asked about before any
// window closes, so Cancel at any question keeps all five and their changes.
TEST_F(DocTest, ExitAsksAboutEveryChangedImageBeforeClosingAnyWindow) {
  const auto picture = MakePicture(64, 64);
  const struct {
    const char* what;
    // The numbers are in window order, because the questions are expected in that order.
    std::vector<int> changed;  // windows 0..4
    std::deque<int> answers;
    int windowsLeft;
  } cases[] = {
      {"cancel", {2}, {kp::ui::IDCANCEL}, 5},
      {"no, then cancel", {1, 3}, {kp::ui::IDNO, kp::ui::IDCANCEL}, 5},
      {"no to both", {1, 3}, {kp::ui::IDNO, kp::ui::IDNO}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The pointers are read again after the exit, which is valid only when the exit was stopped
    // and all five documents are still there.
    std::vector<kp::CKp9Doc*> docs;
    for (int i = 0; i < 5; ++i) {
      ASSERT_TRUE(Open(WritePicture("exit" + std::to_string(i) + ".png", *picture)));
      docs.push_back(ActiveDoc());
    }
    QStringList expectedQuestions;
    for (int i : c.changed) {
      // Commands work on the active window, so each document to be changed is activated first.
      Frame().MdiArea()->setActiveSubWindow(docs[i]->GetFirstView()->GetParentFrame());
      ASSERT_TRUE(Run(res::ID_ENHANCE_NEGATIVE));
      // The title is taken after the change, so the expected question includes the star.
      expectedQuestions << docs[i]->GetTitle() + QStringLiteral(" has been modified. Do you want to save it?");
    }
    boxes_.texts.clear();
    boxes_.answers = c.answers;
    Frame().Router().Execute(res::ID_APP_EXIT);
    Pump();
    // In the second case No for window 1 is followed by Cancel for window 3. Both questions must
    // have come, and window 1 must still be open although it was given up.
    EXPECT_EQ(boxes_.texts, expectedQuestions);
    ASSERT_EQ(WindowCount(), c.windowsLeft);
    if (c.windowsLeft == 0) {
      EXPECT_FALSE(Frame().isVisible());
      // The main window is closed now and cannot serve another case, so the case that exits has to
      // be the last row.
      break;
    }
    EXPECT_TRUE(Frame().isVisible());
    for (int i : c.changed) {
      EXPECT_TRUE(docs[i]->IsModified()) << i;
      EXPECT_TRUE(docs[i]->GetImageHistory()->CanUndo()) << i;
    }
    // Resets every document, not just the changed ones listed, so that closing them asks nothing
    // and the next case opens its own five.
    for (kp::CDocument* doc : app_->DocTemplate()->GetDocuments()) doc->SetModifiedFlag(false);
    Frame().MdiArea()->closeAllSubWindows();
    Pump();
  }
}

TEST_F(DocTest, CloseAllImagesClosesWithoutAsking) {
  const auto picture = MakePicture(64, 64);
  EXPECT_FALSE(Enabled(res::ID_FILE_CLOSE_ALL));
  ASSERT_TRUE(Open(WritePicture("c1.png", *picture)));
  // The changed document is left in the background, so the command must reach further than the
  // active window.
  ASSERT_TRUE(Run(res::ID_ENHANCE_NEGATIVE));
  ASSERT_TRUE(Open(WritePicture("c2.png", *picture)));
  boxes_.answers = {kp::ui::IDOK};
  ASSERT_TRUE(Run(res::ID_FILE_CLOSE_ALL));
  Pump();
  EXPECT_EQ(WindowCount(), 0);
  // One warning covers all windows; no separate save question follows for the changed one.
  ASSERT_EQ(boxes_.texts.size(), 1);
  EXPECT_EQ(boxes_.texts[0], QStringLiteral("All images will be closed without being saved! "));
}

TEST_F(DocTest, ProcessingCommandsAreDisabledWithoutAnImage) {
  // With no window open there is no document to act on. The same commands are queried again after
  // opening, so a command that is always off would fail.
  EXPECT_FALSE(Enabled(res::ID_ENHANCE_NEGATIVE));
  EXPECT_FALSE(Enabled(res::ID_FIELD_APPEND));
  const auto picture = MakePicture(64, 64);
  ASSERT_TRUE(Open(WritePicture("d.png", *picture)));
  EXPECT_TRUE(Enabled(res::ID_ENHANCE_NEGATIVE));
  // The Field Group takes any picture.
  EXPECT_TRUE(Enabled(res::ID_FIELD_APPEND));
  // Colour composition needs only a still image.
  EXPECT_TRUE(Enabled(res::ID_FIELD_COLOR_COMPOSITION));
}

}  // namespace
}  // namespace kptest
