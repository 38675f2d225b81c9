#pragma once
// Toolbar resources of both programs: a toolbar is its resource id and its buttons by command id
// in order (0 a separator); the command icons are drawn in code on a 32 x 32 grid with one kit.
#include <QIcon>
#include <QPixmap>

#include <functional>
#include <vector>

class QColor;
class QPainter;

namespace kp::ui {

struct ToolbarTable {
  int id = 0;
  std::vector<int> buttons;

  std::vector<int>::const_iterator begin() const { return buttons.begin(); }
  std::vector<int>::const_iterator end() const { return buttons.end(); }
};

// The buttons of toolbar `id` among `tables`; an empty list for an unknown id.
const std::vector<int>& ToolbarButtons(const std::vector<ToolbarTable>& tables, int id);

namespace icons {

constexpr int kGrid = 32;
using Painter = std::function<void(QPainter&)>;

// The painter's drawing on a transparent square of `size` pixels, antialiased.
QPixmap Render(const Painter& paint, int size);
// An icon holding the drawing at 16, 24, 32 and 48 pixels.
QIcon Make(const Painter& paint);
// A pen with round caps and joins.
void Pen(QPainter& p, const QColor& colour, double width = 2.0);
// The common pictures: an open folder, a floppy disk, a camera body with its lens.
void Folder(QPainter& p, const QColor& ink, const QColor& fill, double width);
void Disk(QPainter& p, const QColor& ink, const QColor& body, const QColor& paper, double width);
void Camera(QPainter& p, const QColor& ink, const QColor& lens, double width);

}  // namespace icons
}  // namespace kp::ui
