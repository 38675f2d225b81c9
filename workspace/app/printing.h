#pragma once
// Printing of still images by the print options: fit to page, real size at a
// position, or a contact sheet of all still images with their titles. Works
// on any QPrinter (a printer, a PDF file, the print preview).
//
// User-interface thread only.
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

#include "workspace/model/settings.h"

class QPainter;
class QPrinter;

namespace kp {

class CKp9App;

struct PrintItem {
  QImage image;  // what the window shows
  double magnification = 1;
  double phys_width = 0, phys_height = 0;  // micrometres
  QString title;
  // The marks and annotation objects, drawn over the picture with the
  // painter mapped to image pixels of image_size (empty: the picture's size,
  // which is smaller than the image in a decimated live window). May be empty.
  std::function<void(QPainter&)> overlay;
  QSize image_size;
};

// Page count of a print: 1, or the contact sheet's; 0 when a contact sheet
// cannot be laid out (then nothing prints).
int PrintPageCount(QPrinter& printer, const PrintOptions& options, const std::vector<PrintItem>& stills);

// Prints: the current item (ALIGNMENT 1 and 2) or every still (ALIGNMENT 0),
// pages from..to of the print (1-based; 0, 0 for all). False when nothing
// could be printed.
bool PrintItems(QPrinter& printer, const PrintOptions& options, const PrintItem* current,
                const std::vector<PrintItem>& stills, int from = 0, int to = 0);

// The items of the application's documents: the still images in the
// template's order, and the active window's (live or still) item.
std::vector<PrintItem> CollectStillItems(CKp9App& app);
bool CollectActiveItem(CKp9App& app, PrintItem& item);

// The printer of the run, made on first use (a PDF file in the home folder
// when no printer is installed): Print Setup edits its page, Print and Print
// Preview print on it.
QPrinter& ApplicationPrinter();

// Registers Print Setup, Print, Print Preview and Print Image Layout.
void RegisterPrintCommands(CKp9App& app);

}  // namespace kp
