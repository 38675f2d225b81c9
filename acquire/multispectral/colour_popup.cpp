/*
 * Lets the user pick a colour from a drop-down menu holding a default entry, a fixed grid and a
 * colour dialog. Colours travel as integers with red in the low byte and become QColor for drawing
 * and for the dialog. Choose and hideEvent share m_chosen, so a popup reports either accepted or
 * cancelled, not both. The popup deletes itself after hiding, so the button creates a new one for
 * each opening.
 */
#include "acquire/multispectral/colour_popup.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QPainter>
#include <QPixmap>
#include <QWidgetAction>

#include "workspace/controls/localisation.h"

namespace kp {

// Red is the low byte: 0x0080FF gives red 255, green 128, blue 0, an orange.
QColor FromColorRef(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
uint32_t ToColorRef(const QColor& c) {
  return static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 | static_cast<uint32_t>(c.blue()) << 16;
}

namespace {

QIcon Swatch(uint32_t colour) {
  QPixmap pm(16, 16);
  pm.fill(FromColorRef(colour));
  QPainter p(&pm);
  p.setPen(Qt::gray);
  // A one-pixel outline extends one pixel past the given size, so 15 reaches the last row and
  // column of the 16-pixel swatch.
  p.drawRect(0, 0, 15, 15);
  return QIcon(pm);
}

QString Text(unsigned id, const char* fallback) {
  QString s;
  return LangLoadString(id, s) ? s : QString::fromLatin1(fallback);
}

constexpr uint32_t kPalette[] = {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF,
                                 0xFF00FF, 0xFFFF00, 0x000080, 0x008000, 0x800000, 0x0080FF, 0xFF8000, 0x8000FF};

}  // namespace

CColourPopup::CColourPopup(uint32_t current, uint32_t defaultColour, QWidget* parent)
    : QMenu(parent), m_current(current) {
  m_default = addAction(Swatch(defaultColour), Text(43131, "Use EM Color"));
  connect(m_default, &QAction::triggered, this, [this, defaultColour] { Choose(defaultColour); });
  auto* grid = new QWidget(this);
  auto* layout = new QGridLayout(grid);
  layout->setSpacing(2);
  layout->setContentsMargins(4, 2, 4, 2);
  int k = 0;
  for (uint32_t c : kPalette) {
    auto* b = new QToolButton(grid);
    b->setIcon(Swatch(c));
    b->setAutoRaise(true);
    b->setToolTip(FromColorRef(c).name());
    b->setChecked(c == current);
    connect(b, &QToolButton::clicked, this, [this, c] {
      // Chosen before closing, so the check queued by hideEvent finds m_chosen set and does not
      // report a cancel.
      Choose(c);
      close();
    });
    // Eight swatches to a row: k = 9 lands in row 1, column 1.
    layout->addWidget(b, k / 8, k % 8);
    ++k;
  }
  auto* gridAction = new QWidgetAction(this);
  gridAction->setDefaultWidget(grid);
  addAction(gridAction);
  m_more = addAction(Text(43130, "More..."));
  connect(m_more, &QAction::triggered, this, [this] {
    const QColor c = QColorDialog::getColor(FromColorRef(m_current), parentWidget());
    if (c.isValid()) Choose(ToColorRef(c));
  });
}

void CColourPopup::Choose(uint32_t colour) {
  // The first choice wins; later calls are ignored.
  if (m_chosen) return;
  m_chosen = true;
  if (accepted) accepted(colour);
}

void CColourPopup::hideEvent(QHideEvent* event) {
  QMenu::hideEvent(event);
  // A chosen action fires after the menu hides: decide once it had its turn.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!m_chosen) {
          m_chosen = true;
          if (cancelled) cancelled(m_current);
        }
        deleteLater();
      },
      Qt::QueuedConnection);
}

CChannelColourButton::CChannelColourButton(QWidget* parent) : QToolButton(parent) {
  setMinimumSize(64, 22);
  SetColour(m_colour);
  connect(this, &QToolButton::clicked, this, [this] { OpenPopup(); });
}

void CChannelColourButton::SetColour(uint32_t colour) {
  m_colour = colour;
  QPixmap pm(48, 14);
  pm.fill(FromColorRef(colour));
  setIcon(QIcon(pm));
  setIconSize(pm.size());
}

CColourPopup* CChannelColourButton::OpenPopup() {
  auto* popup = new CColourPopup(m_colour, m_defaultColour, this);
  // Only accepted is set, so dismissing the menu leaves the button's colour unchanged.
  popup->accepted = [this](uint32_t c) {
    SetColour(c);
    // Called for picks from the popup only; SetColour called from code does not trigger it.
    if (selected) selected(c);
  };
  // Returns at once, so the choice arrives later through accepted.
  popup->popup(mapToGlobal(QPoint(0, height())));
  return popup;
}

}  // namespace kp
