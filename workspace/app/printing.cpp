/*
 * Lays out and paints images on a QPrinter, either as a contact sheet of the still images or as
 * one picture at real size or fitted to the page. Print gathers PrintItems from the open
 * documents, counts the pages, and hands both to PrintItems directly or through the preview
 * dialog. Layout is done in 0.01 mm and converted to device pixels only when drawing. Printing,
 * preview and page setup share the one printer from ApplicationPrinter, so a changed page takes
 * effect at the next layout.
 */
#include "workspace/app/printing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <memory>

#include "image/image_history.h"
#include "image/planar_image.h"
#include "platform/ui/message_box.h"
#include "resources/analysis/ids.h"
#include "workspace/app/app.h"
#include "workspace/app/main_frame.h"
#include "workspace/dialogs/dlg_option_print.h"
#include "workspace/doc/doc_template.h"
#include "workspace/doc/kp9_view.h"
#include "workspace/model/print_layout.h"

namespace kp {

namespace res = kp::analysis::res;

namespace {

// The printable area in 0.01 mm and its device pixels.
struct Page {
  int width = 0, height = 0;  // 0.01 mm
  int device_width = 0, device_height = 0;
  // Example: with a page 20000 wide on 4000 device pixels, x = 5000 and width = 10000 give left
  // 1000 and right 3000 - 1 = 2999, which is 2000 pixels. The -1 is needed because a QRect built
  // from two corners includes both. Width and height must not be zero; PrintItems checks this
  // first.
  QRect ToDevice(const PrintRect& r) const {
    // The product is formed in 64 bits because it can pass the int range: 84000 * 40000 is
    // 3,360,000,000.
    auto x = [&](long long v) { return static_cast<int>(v * device_width / width); };
    auto y = [&](long long v) { return static_cast<int>(v * device_height / height); };
    return QRect(QPoint(x(r.x), y(r.y)), QPoint(x(r.x + r.width) - 1, y(r.y + r.height) - 1));
  }
};

// Read afresh for each count and each print, so a changed paper size or orientation is followed. A
// printable width of 190 mm becomes 19000.
Page PageOf(QPrinter& printer) {
  const QRectF mm = printer.pageLayout().paintRect(QPageLayout::Millimeter);
  Page p;
  p.width = static_cast<int>(mm.width() * 100);
  p.height = static_cast<int>(mm.height() * 100);
  p.device_width = printer.width();
  p.device_height = printer.height();
  return p;
}

// Keeps the order of the items, so a cell's index from the layout refers to the same entry in both
// lists.
std::vector<PrintSize> SizesOf(const std::vector<PrintItem>& items, double zoom) {
  std::vector<PrintSize> sizes;
  for (const PrintItem& i : items) sizes.push_back(PrintedSize(i.magnification, i.phys_width, i.phys_height, zoom));
  return sizes;
}

void PrintImage(QPainter& painter, const Page& page, const PrintItem& item, const PrintRect& where) {
  const QRect target = page.ToDevice(where);
  if (target.isEmpty() || item.image.isNull()) return;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(target, item.image);
  // The overlay draws in image pixels. When no separate size is given, the picture's own size
  // serves, and that is not zero because null images have returned above.
  const QSize image = item.image_size.isEmpty() ? item.image.size() : item.image_size;
  if (item.overlay) {
    // The inner save and restore confine the clip, shift and scale to the overlay.
    painter.save();
    painter.setClipRect(target);
    painter.translate(target.topLeft());
    // Example: an image 2000 pixels wide on a target 1000 wide scales by 0.5, so a mark at x = 400
    // lands 200 device pixels from the target's left edge.
    painter.scale(double(target.width()) / image.width(), double(target.height()) / image.height());
    item.overlay(painter);
    painter.restore();
  }
  painter.restore();
}

}  // namespace

int PrintPageCount(QPrinter& printer, const PrintOptions& options, const std::vector<PrintItem>& stills) {
  if (options.alignment != 0) return 1;
  const Page page = PageOf(printer);
  const auto sheet = ContactSheetLayout(SizesOf(stills, options.zoom), page.width, page.height);
  return sheet ? sheet->pages : 0;
}

bool PrintItems(QPrinter& printer, const PrintOptions& options, const PrintItem* current,
                const std::vector<PrintItem>& stills, int from, int to) {
  const Page page = PageOf(printer);
  if (page.width <= 0 || page.height <= 0) return false;
  if (options.alignment == 0) {
    const std::vector<PrintSize> sizes = SizesOf(stills, options.zoom);
    const auto sheet = ContactSheetLayout(sizes, page.width, page.height);
    if (!sheet) return false;
    // Limits the requested range to the sheet. With 5 pages, 2 to 9 prints 2 to 5, and 0 to 0
    // prints all; starting at 6 leaves nothing and returns false.
    const int first = from > 0 ? std::max(1, from) : 1;
    const int last = to > 0 ? std::min(sheet->pages, to) : sheet->pages;
    if (first > last) return false;
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(12);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int p = first; p <= last; ++p) {
      // Beginning the painter already opens the first page, so a new one is requested only between
      // pages. Doing it for the first as well would put out a blank sheet.
      if (p > first) printer.newPage();
      for (const ContactCell& c : ContactSheetPage(*sheet, sizes, p)) {
        PrintImage(painter, page, stills[static_cast<size_t>(c.index)], c.image);
        // A title wider than its caption cell is drawn in full past the edges instead of being
        // cut.
        painter.drawText(page.ToDevice(c.caption), Qt::AlignCenter | Qt::TextDontClip | Qt::TextSingleLine,
                         stills[static_cast<size_t>(c.index)].title);
      }
    }
    return painter.end();
  }
  if (!current || current->image.isNull()) return false;
  PrintRect where;
  if (options.alignment == 1) {
    where = RealSizeAt(options.x, options.y, options.unit,
                       PrintedSize(current->magnification, current->phys_width, current->phys_height, options.zoom));
  } else {
    // Fitting uses only the physical width and height; the magnification and the zoom option do
    // not enter.
    const auto fit = FitToPage(page.width, page.height, current->phys_width, current->phys_height);
    if (!fit) return false;
    where = *fit;
  }
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  PrintImage(painter, page, *current, where);
  return painter.end();
}

namespace {

// Fills the item from a still document's history, or from what the view shows when there is no
// history. False means there is no picture to print.
bool ItemOf(CDocument* doc, PrintItem& item) {
  CView* view = doc ? doc->GetFirstView() : nullptr;
  auto* kview = dynamic_cast<CKp9View*>(view);
  item.title = doc ? doc->GetTitle() : QString();
  if (kview) {
    item.image_size = kview->ImageSize();
    // The closure holds a plain view pointer, so the item must be used while that view exists.
    item.overlay = [kview](QPainter& painter) { kview->PaintPrintOverlay(painter); };
  }
  if (CImageHistory* history = doc ? doc->GetImageHistory() : nullptr) {
    history->GetPhysicalSize(item.magnification, item.phys_width, item.phys_height);
    item.image = kview ? kview->DisplayImage() : QImage();
    return !item.image.isNull();
  }
  // A live window prints what it shows.
  if (!kview) return false;
  item.image = kview->DisplayImage();
  // With no picture to fetch, the widget itself is captured. The overlay is then cleared, or the
  // marks would be drawn twice.
  if (item.image.isNull()) {
    item.image = kview->grab().toImage();  // marks and objects included
    item.overlay = {};
    item.image_size = {};
  }
  // Without a physical size the pixel counts take its place, which keeps the picture's proportions
  // when fitting to the page.
  item.magnification = 1;
  item.phys_width = item.image.width();
  item.phys_height = item.image.height();
  return !item.image.isNull();
}

}  // namespace

std::vector<PrintItem> CollectStillItems(CKp9App& app) {
  std::vector<PrintItem> items;
  if (!app.DocTemplate()) return items;
  for (CDocument* doc : app.DocTemplate()->GetDocuments()) {
    PrintItem item;
    // The history test comes first because ItemOf would also accept a live window. Stills without
    // a picture are left out.
    if (doc->GetImageHistory() && ItemOf(doc, item)) items.push_back(std::move(item));
  }
  return items;
}

bool CollectActiveItem(CKp9App& app, PrintItem& item) {
  CView* view = app.GetActiveImageView();
  if (!view) return false;
  return ItemOf(view->GetDocument(), item);
}

namespace {

// The printer of the run: Print Setup edits it, printing uses it.
std::unique_ptr<QPrinter> g_printer;

void Print(CKp9App& app, bool preview) {
  CMainFrame* frame = app.MainFrame();
  const PrintOptions& options = app.Settings().print_options;
  PrintItem current;
  const bool haveCurrent = CollectActiveItem(app, current);
  // The open stills are gathered only for a contact sheet; the other layouts use just the active
  // item.
  const std::vector<PrintItem> stills = options.alignment == 0 ? CollectStillItems(app) : std::vector<PrintItem>{};
  QPrinter& printer = ApplicationPrinter();
  const int pages = PrintPageCount(printer, options, stills);
  if (pages == 0 || (options.alignment != 0 && !haveCurrent)) return;
  auto run = [&](QPrinter* p) {
    // Page numbers count only when the user chose a range. Otherwise 0 and 0 ask for the whole
    // print.
    const bool range = p->printRange() == QPrinter::PageRange;
    PrintItems(*p, options, haveCurrent ? &current : nullptr, stills, range ? p->fromPage() : 0,
               range ? p->toPage() : 0);
  };
  if (preview) {
    QPrintPreviewDialog dlg(&printer, frame);
    // The preview can ask for painting repeatedly, for instance after a change of orientation, and
    // each request lays the pages out again on the printer it passes.
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [&](QPrinter* p) { run(p); });
    dlg.exec();
    return;
  }
  QPrintDialog dlg(&printer, frame);
  dlg.setMinMax(1, pages);
  if (dlg.exec() != QDialog::Accepted) return;
  run(&printer);
}

void OnPrintSetup(CKp9App& app) {
  // The dialog edits the shared printer in place, so there is nothing to copy back afterwards.
  QPageSetupDialog dlg(&ApplicationPrinter(), app.MainFrame());
  dlg.exec();
}

void OnPrintLayout(CKp9App& app) {
  CDlgOptionPrint dlg(app.MainFrame());
  dlg.m_options = app.Settings().print_options;
  if (dlg.exec() == QDialog::Accepted) app.Settings().print_options = dlg.m_options;
}

}  // namespace

QPrinter& ApplicationPrinter() {
  if (!g_printer) {
    g_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // Freed with the application object, not after it.
    qAddPostRoutine([] { g_printer.reset(); });
    QPrinter& printer = *g_printer;
    // An empty printable area counts as no usable printer as well, because PrintItems refuses a
    // page without width or height.
    if (!printer.isValid() || printer.pageLayout().paintRect(QPageLayout::Millimeter).isEmpty()) {
      // No printer here: print to a PDF file.
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setPageSize(QPageSize(QPageSize::A4));
      printer.setOutputFileName(QFileInfo(QDir::homePath(), QStringLiteral("print.pdf")).filePath());
    }
  }
  return *g_printer;
}

void RegisterPrintCommands(CKp9App& app) {
  app.OnCommand(res::ID_FILE_PRINT_SETUP, [&app] { OnPrintSetup(app); });
  app.OnUpdateCommandUI(res::ID_FILE_PRINT_SETUP, [](kp::ui::CCmdUI& ui) { ui.Enable(true); });
  app.OnCommand(res::ID_FILE_PRINT, [&app] { Print(app, false); });
  app.OnCommand(res::ID_FILE_PRINT_PREVIEW, [&app] { Print(app, true); });
  app.OnCommand(res::ID_FILE_PRINT_LAYOUT, [&app] { OnPrintLayout(app); });
  // Tests only for an active image view. Print may still return without output when the item has
  // no picture or the sheet cannot be laid out.
  auto anyImage = [&app](kp::ui::CCmdUI& ui) { ui.Enable(app.GetActiveImageView() != nullptr); };
  app.OnUpdateCommandUI(res::ID_FILE_PRINT, anyImage);
  app.OnUpdateCommandUI(res::ID_FILE_PRINT_PREVIEW, anyImage);
  app.OnUpdateCommandUI(res::ID_FILE_PRINT_LAYOUT, [](kp::ui::CCmdUI& ui) { ui.Enable(true); });
}

}  // namespace kp
