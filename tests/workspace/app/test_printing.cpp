#include <gtest/gtest.h>

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

#include <vector>

#include "workspace/app/printing.h"

namespace kp {
namespace {

constexpr int kDpi = 100;  // rasterising resolution
constexpr double kMmPerPixel = 25.4 / kDpi;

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
  if (x1 < 0) return {};
  return {x0 * kMmPerPixel, y0 * kMmPerPixel, (x1 - x0 + 1) * kMmPerPixel, (y1 - y0 + 1) * kMmPerPixel, true};
}

class PdfPrint : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  // An A4 portrait PDF with no margins: the printable area is 210 x 297 mm.
  void Setup(QPrinter& printer, const QString& name) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(name));
    printer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    printer.setFullPage(true);
  }
  // The pages of a PDF as images at kDpi.
  std::vector<QImage> Rasterise(const QString& name) {
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(kDpi), QStringLiteral("-png"),
                                         dir.filePath(name), dir.filePath(QStringLiteral("page"))});
    EXPECT_TRUE(p.waitForFinished(30000)) << "pdftoppm (poppler-utils) must be installed";
    EXPECT_EQ(p.exitCode(), 0);
    std::vector<QImage> pages;
    for (int i = 1; i < 10; ++i) {
      QImage img(dir.filePath(QStringLiteral("page-%1.png").arg(i)));
      if (img.isNull()) break;
      pages.push_back(img);
    }
    return pages;
  }
  QTemporaryDir dir;
};

void ExpectBox(const Box& b, double x, double y, double w, double h) {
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
  options.alignment = 0;
  options.zoom = 1.0;
  QPrinter printer(QPrinter::HighResolution);
  Setup(printer, "sheet.pdf");
  EXPECT_EQ(PrintPageCount(printer, options, stills), 1);
  ASSERT_TRUE(PrintItems(printer, options, nullptr, stills));
  const std::vector<QImage> pages = Rasterise("sheet.pdf");
  ASSERT_EQ(pages.size(), 1u);
  ExpectBox(Find(pages[0], Qt::red), 0, 0, 60, 40);
  ExpectBox(Find(pages[0], Qt::green), 75 + 15, 10, 30, 20);
  ExpectBox(Find(pages[0], Qt::blue), 150, 0, 60, 40);
  // Captions: dark text in the band under the first cell (40..52 mm).
  const QImage band = pages[0].copy(0, int(40 / kMmPerPixel), int(60 / kMmPerPixel), int(12 / kMmPerPixel));
  const Box text = Find(band, Qt::black);
  ASSERT_TRUE(text.found) << "caption under the first image";
  EXPECT_NEAR(text.x + text.w / 2, 30, 3) << "centred under its cell";
}

TEST_F(PdfPrint, RealSizeStartsAtThePositionInTheChosenUnit) {
  const PrintItem item = Solid(Qt::red, 4, 10000, 5000, "real");  // 40 x 20 mm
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
  options.alignment = 2;
  QPrinter printer(QPrinter::HighResolution);
  Setup(printer, "fit.pdf");
  ASSERT_TRUE(PrintItems(printer, options, &item, {}));
  const std::vector<QImage> pages = Rasterise("fit.pdf");
  ASSERT_EQ(pages.size(), 1u);
  ExpectBox(Find(pages[0], Qt::blue), 0, 96, 210, 105);
}

TEST_F(PdfPrint, NothingPrintsWhenTheLayoutFailsOrASizeIsZero) {
  PrintOptions options;
  options.alignment = 0;
  QPrinter printer(QPrinter::HighResolution);
  Setup(printer, "none.pdf");
  EXPECT_EQ(PrintPageCount(printer, options, {}), 0);
  EXPECT_FALSE(PrintItems(printer, options, nullptr, {}));
  EXPECT_FALSE(PrintItems(printer, options, nullptr, {Solid(Qt::red, 10, 0, 4000, "flat")}));
  options.alignment = 2;
  const PrintItem flat = Solid(Qt::red, 10, 0, 0, "zero");
  EXPECT_FALSE(PrintItems(printer, options, &flat, {}));
}

}  // namespace
}  // namespace kp
