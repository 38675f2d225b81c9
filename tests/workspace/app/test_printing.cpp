/*
 * Prints pictures of known colour and size to PDF and measures where they land on the paper. A
 * PrintItem goes through PrintItems into a file, pdftoppm turns that file into page images, and
 * Find turns a colour on a page into a box in millimetres, which is compared with the layout
 * expected for an A4 sheet. The printer has to be set up before PrintItems, and the PDF is read
 * only after it returns. The cases at the end run the same path, and the page setup command,
 * inside the started application.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

#include <vector>

#include "measure/model/draw_obj.h"
#include "measure/model/draw_obj_list.h"
#include "resources/analysis/ids.h"
#include "test_app_fixture.h"
#include "workspace/app/printing.h"
#include "workspace/doc/kp9_doc.h"
#include "workspace/doc/kp9_view.h"

namespace kp {
namespace {

constexpr int kDpi = 100;  // rasterising resolution
// 0.254 mm a pixel at 100 dpi, so the 1 mm tolerance used on boxes is about four pixels.
constexpr double kMmPerPixel = 25.4 / kDpi;

// Physical sizes are in micrometres on the specimen; the size on paper at zoom 1 is that times the
// magnification, e.g. 6000 um x 10 = 60 mm. The 64 x 48 pixels have another aspect ratio than 6000
// x 4000 um, so a layout taken from the pixel count would miss the expected boxes.
PrintItem Solid(QColor colour, double magnification, double wUm, double hUm, const char* title) {
  PrintItem item;
  item.image = QImage(64, 48, QImage::Format_RGB888);
  item.image.fill(colour);
  item.magnification = magnification;
  item.phys_width = wUm;
  item.phys_height = hUm;
  item.title = QString::fromUtf8(title);
  return item;
}

// The bounding box of a colour on a page, in millimetres.
struct Box {
  double x = 0, y = 0, w = 0, h = 0;
  bool found = false;
};

// Scans every pixel and keeps the outermost matches, so one stray pixel of a similar colour widens
// the box. Each channel may differ by up to 39, which absorbs small shifts from rendering.
Box Find(const QImage& page, QColor colour) {
  int x0 = page.width(), y0 = page.height(), x1 = -1, y1 = -1;
  for (int y = 0; y < page.height(); ++y) {
    for (int x = 0; x < page.width(); ++x) {
      const QColor c = page.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
          std::abs(c.blue() - colour.blue()) < 40) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    }
  }
  // x1 keeps its start value of -1 only when nothing matched; the default Box then reports found
  // as false.
  if (x1 < 0) return {};
  // Both edges are inclusive, hence the + 1: columns 0 to 235 are 236 pixels, 59.9 mm.
  return {x0 * kMmPerPixel, y0 * kMmPerPixel, (x1 - x0 + 1) * kMmPerPixel, (y1 - y0 + 1) * kMmPerPixel, true};
}

// The pages of a PDF as images at kDpi.
std::vector<QImage> RasterisePdf(const QString& pdf) {
  const QString prefix = pdf + QStringLiteral("-page");
  QProcess p;
  p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(kDpi), QStringLiteral("-png"), pdf, prefix});
  // These are EXPECTs because the function returns a value; on failure the callers stop at their
  // own check of the page count.
  EXPECT_TRUE(p.waitForFinished(30000)) << "pdftoppm (poppler-utils) must be installed";
  EXPECT_EQ(p.exitCode(), 0);
  std::vector<QImage> pages;
  for (int i = 1; i < 10; ++i) {
    // pdftoppm counts pages from 1 and pads the number to the width of the page count, so these
    // names fit PDFs of up to nine pages. The first name that does not load ends the list.
    QImage img(prefix + QStringLiteral("-%1.png").arg(i));
    if (img.isNull()) break;
    pages.push_back(img);
  }
  return pages;
}

// An A4 portrait PDF with no margins: the printable area is 210 x 297 mm.
void SetupPdf(QPrinter& printer, const QString& path) {
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
  printer.setPageLayout(
      QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
  // Puts the painter's origin at the corner of the paper, so that measured positions need no
  // margin offset.
  printer.setFullPage(true);
}

// Gives each test a temporary folder of its own, removed with the fixture, so file names need to
// be unique only within one test.
class PdfPrint : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  void Setup(QPrinter& printer, const QString& name) { SetupPdf(printer, dir.filePath(name)); }
  std::vector<QImage> Rasterise(const QString& name) { return RasterisePdf(dir.filePath(name)); }
  QTemporaryDir dir;
};

void ExpectBox(const Box& b, double x, double y, double w, double h) {
  // Ends this helper only, not the calling test, and keeps the zeros of an empty box from being
  // compared.
  ASSERT_TRUE(b.found);
  EXPECT_NEAR(b.x, x, 1.0);
  EXPECT_NEAR(b.y, y, 1.0);
  EXPECT_NEAR(b.w, w, 1.0);
  EXPECT_NEAR(b.h, h, 1.0);
}

TEST_F(PdfPrint, ContactSheetPlacesEveryImageInItsCell) {
  // Printed sizes 60 x 40, 30 x 20 and 60 x 40 mm on 210 x 297: cells of
  // 60 x 40 (+12 mm caption), 3 columns with 15 mm gaps, 5 rows.
  const std::vector<PrintItem> stills = {Solid(Qt::red, 10, 6000, 4000, "first"),
                                         Solid(Qt::green, 5, 6000, 4000, "second"),
                                         Solid(Qt::blue, 10, 6000, 4000, "third")};
  PrintOptions options;
  // Alignment 0 lays out the list as a contact sheet, so PrintItems gets no single item; 1 and 2
  // below print the single item and pass an empty list.
  options.alignment = 0;
  options.zoom = 1.0;
  QPrinter printer(QPrinter::HighResolution);
  Setup(printer, "sheet.pdf");
  // Five rows of three give 15 cells, so three pictures fill one page.
  EXPECT_EQ(PrintPageCount(printer, options, stills), 1);
  ASSERT_TRUE(PrintItems(printer, options, nullptr, stills));
  const std::vector<QImage> pages = Rasterise("sheet.pdf");
  ASSERT_EQ(pages.size(), 1u);
  ExpectBox(Find(pages[0], Qt::red), 0, 0, 60, 40);
  // Columns start at 0, 75 and 150 mm. The 30 x 20 picture is centred in its 60 x 40 cell: 75 +
  // (60 - 30) / 2 = 90 across and (40 - 20) / 2 = 10 down.
  ExpectBox(Find(pages[0], Qt::green), 75 + 15, 10, 30, 20);
  ExpectBox(Find(pages[0], Qt::blue), 150, 0, 60, 40);
  // Captions: dark text in the band under the first cell (40..52 mm).
  const QImage band = pages[0].copy(0, int(40 / kMmPerPixel), int(60 / kMmPerPixel), int(12 / kMmPerPixel));
  // Coordinates are relative to the band; as it starts at the left edge of the page, x is still
  // the position on paper.
  const Box text = Find(band, Qt::black);
  ASSERT_TRUE(text.found) << "caption under the first image";
  EXPECT_NEAR(text.x + text.w / 2, 30, 3) << "centred under its cell";
}

TEST_F(PdfPrint, RealSizeStartsAtThePositionInTheChosenUnit) {
  const PrintItem item = Solid(Qt::red, 4, 10000, 5000, "real");  // 40 x 20 mm
  // Unit 0 takes x and y as millimetres, unit 1 as inches: 1 and 2 become 25.4 and 50.8 mm. The
  // printed size stays 40 x 20 mm in both.
  const struct {
    int x, y, unit;
    double mmX, mmY;
  } cases[] = {{30, 50, 0, 30, 50}, {1, 2, 1, 25.4, 50.8}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit);
    PrintOptions options;
    options.alignment = 1;
    options.x = c.x;
    options.y = c.y;
    options.unit = c.unit;
    // A separate file for each case, so that one case cannot read the pages of the other.
    const QString name = QStringLiteral("real%1.pdf").arg(n++);
    QPrinter printer(QPrinter::HighResolution);
    Setup(printer, name);
    ASSERT_TRUE(PrintItems(printer, options, &item, {}));
    const std::vector<QImage> pages = Rasterise(name);
    ASSERT_EQ(pages.size(), 1u);
    ExpectBox(Find(pages[0], Qt::red), c.mmX, c.mmY, 40, 20);
  }
}

TEST_F(PdfPrint, FitToPageCentresTheImage) {
  // 2000 x 1000 um on 210 x 297 mm: 210 x 105 mm, 96 mm from the top.
  const PrintItem item = Solid(Qt::blue, 10, 2000, 1000, "fit");
  PrintOptions options;
  // Alignment 2 scales to the paper and ignores the magnification, which would give 20 x 10 mm
  // here. The width is the limit: 210 mm wide makes 105 mm high, and (297 - 105) / 2 = 96 mm is
  // left above.
  options.alignment = 2;
  QPrinter printer(QPrinter::HighResolution);
  Setup(printer, "fit.pdf");
  ASSERT_TRUE(PrintItems(printer, options, &item, {}));
  const std::vector<QImage> pages = Rasterise("fit.pdf");
  ASSERT_EQ(pages.size(), 1u);
  ExpectBox(Find(pages[0], Qt::blue), 0, 96, 210, 105);
}

TEST_F(PdfPrint, OverlaysAreDrawnInImagePixelsOverThePicture) {
  // A 32 x 24 picture of a 64 x 48 image (a decimated live window) at real
  // size 40 x 30 mm from (30, 50) mm: image pixels (16, 12)-(32, 24) are
  // (40, 57.5) mm, 10 x 7.5 mm. What the overlay draws outside the image
  // stays off the paper.
  PrintItem item = Solid(Qt::white, 4, 10000, 7500, "marks");
  item.image = item.image.scaled(32, 24);
  // Overlay coordinates count in this size, not in that of the smaller picture: 40 mm / 64 = 0.625
  // mm a pixel, so x = 16 falls at 30 + 10 = 40 mm.
  item.image_size = QSize(64, 48);
  item.overlay = [](QPainter& p) {
    p.fillRect(QRectF(16, 12, 16, 12), Qt::magenta);
    // Without clipping this would land at 5 to 23.75 mm, still on the paper, and stretch the
    // magenta box to the left.
    p.fillRect(QRectF(-40, 0, 30, 48), Qt::magenta);
  };
  PrintOptions options;
  options.alignment = 1;
  options.x = 30;
  options.y = 50;
  QPrinter printer(QPrinter::HighResolution);
  Setup(printer, "overlay.pdf");
  ASSERT_TRUE(PrintItems(printer, options, &item, {}));
  const std::vector<QImage> pages = Rasterise("overlay.pdf");
  ASSERT_EQ(pages.size(), 1u);
  ExpectBox(Find(pages[0], Qt::magenta), 40, 57.5, 10, 7.5);
}

TEST_F(PdfPrint, NothingPrintsWhenTheLayoutFailsOrASizeIsZero) {
  PrintOptions options;
  options.alignment = 0;
  QPrinter printer(QPrinter::HighResolution);
  Setup(printer, "none.pdf");
  EXPECT_EQ(PrintPageCount(printer, options, {}), 0);
  EXPECT_FALSE(PrintItems(printer, options, nullptr, {}));
  // A zero width alone is enough to refuse the sheet, although the height is valid.
  EXPECT_FALSE(PrintItems(printer, options, nullptr, {Solid(Qt::red, 10, 0, 4000, "flat")}));
  options.alignment = 2;
  const PrintItem flat = Solid(Qt::red, 10, 0, 0, "zero");
  EXPECT_FALSE(PrintItems(printer, options, &flat, {}));
}

}  // namespace
}  // namespace kp

namespace kptest {
namespace {

class PrintCommands : public AppTest {
 protected:
  // Returns null when the picture cannot be saved or opened, or when the active view is of another
  // type; callers check before use.
  kp::CKp9View* OpenGrey() {
    // 64 x 64: opened pictures keep whole multiples of 32 rows and columns.
    QImage grey(64, 64, QImage::Format_RGB888);
    grey.fill(QColor(128, 128, 128));
    const QString path = QString::fromStdString((root_ / "grey.png").string());
    if (!grey.save(path) || !app_->OpenFileByExtension(path)) return nullptr;
    Pump();
    return dynamic_cast<kp::CKp9View*>(app_->GetActiveImageView());
  }
};

TEST_F(PrintCommands, TheActiveWindowPrintsWithItsAnnotationObjects) {
  SetProfileInt("Settings", "FirstInstance", 0);
  ASSERT_TRUE(Start());
  kp::CKp9View* view = OpenGrey();
  ASSERT_NE(view, nullptr);
  // A solid red box over image pixels x 10..29, y 10..24 (objects keep y upwards).
  kp::DrawStyles()[0].shine = 0;
  kp::DrawStyles()[0].line_width = 0;
  // Red is in the low byte of these colours, so 0x0000FF is the red that Find looks for.
  kp::DrawStyles()[0].fill_color = 0x0000FF;
  kp::DrawStyles()[0].line_color = 0x0000FF;
  auto* doc = dynamic_cast<kp::CKp9Doc*>(view->GetDocument());
  ASSERT_NE(doc, nullptr);
  // Image rows become negative y: rows 10 to 24 are the span from -10 to -25. The list takes over
  // ownership of the object.
  doc->Annotations().Add(std::make_unique<kp::CDrawRect>(kp::DrawRect{10, -10, 30, -25}, 0), false);
  kp::PrintItem item;
  ASSERT_TRUE(kp::CollectActiveItem(*app_, item));
  ASSERT_TRUE(item.overlay);
  ASSERT_EQ(item.image_size, QSize(64, 64));
  // Fit to page, 64 x 64 on 210 x 297 mm: 3.28125 mm a pixel, 43.5 mm from the top.
  item.phys_width = 64;
  // Only the ratio of the two sizes matters when fitting to the page; equal values keep the
  // picture square.
  item.phys_height = 64;
  kp::PrintOptions options;
  options.alignment = 2;
  const QString pdf = QString::fromStdString((root_ / "objects.pdf").string());
  {
    QPrinter printer(QPrinter::HighResolution);
    kp::SetupPdf(printer, pdf);
    ASSERT_TRUE(kp::PrintItems(printer, options, &item, {}));
  }
  const std::vector<QImage> pages = kp::RasterisePdf(pdf);
  ASSERT_EQ(pages.size(), 1u);
  const kp::Box box = kp::Find(pages[0], Qt::red);
  ASSERT_TRUE(box.found) << "the object is printed";
  // Where the same objects fall on the picture itself, one pixel a millimetre.
  QImage flat(64, 64, QImage::Format_RGB32);
  flat.fill(Qt::gray);
  {
    // The block ends the painting before Find reads the image.
    QPainter p(&flat);
    item.overlay(p);
  }
  const kp::Box own = kp::Find(flat, Qt::red);
  ASSERT_TRUE(own.found);
  // Find reports the flat picture at 0.254 mm a pixel; dividing by that gives image pixels again,
  // and 210 / 64 turns them into paper millimetres. Pixel 10 is 2.54 in own.x and 32.8 mm on the
  // page.
  const double perPixel = 210.0 / 64 / kp::kMmPerPixel;  // image pixels to millimetres on paper
  EXPECT_NEAR(own.x / kp::kMmPerPixel, 10, 1) << "the box drawn where the object is";
  EXPECT_NEAR(box.x, own.x * perPixel, 1);
  EXPECT_NEAR(box.y, 43.5 + own.y * perPixel, 1);
  EXPECT_NEAR(box.w, own.w * perPixel, 1);
  EXPECT_NEAR(box.h, own.h * perPixel, 1);
  // The styles are shared by the whole process, so they go back to their defaults for the tests
  // that follow.
  kp::DrawStyles() = {};
}

TEST_F(PrintCommands, PrintSetupEditsThePrinterThatPrintingUses) {
  SetProfileInt("Settings", "FirstInstance", 0);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Enabled(kp::analysis::res::ID_FILE_PRINT_SETUP));
  QPrinter* shown = nullptr;
  // Has to be arranged before Execute, which does not return while the modal dialog is open;
  // rejecting the dialog lets it go on.
  WhenModal([&](QWidget* dlg) {
    if (auto* setup = qobject_cast<QPageSetupDialog*>(dlg)) shown = setup->printer();
    qobject_cast<QDialog*>(dlg)->reject();
  });
  ASSERT_TRUE(Frame().Router().Execute(kp::analysis::res::ID_FILE_PRINT_SETUP));
  // Compares addresses: the dialog must hold the application's own printer, not a copy with equal
  // settings. If another dialog came up, shown is still null and this fails.
  EXPECT_EQ(shown, &kp::ApplicationPrinter());
}

}  // namespace
}  // namespace kptest
