#pragma once
// The colour pop-up of the channel grid and the wizard's colour picker: a
// default entry that stands for a given colour ("Use EM Color"), a palette,
// and "More..." (the colour dialog). Colours are COLORREF values 0x00BBGGRR.
#include <QMenu>
#include <QToolButton>

#include <cstdint>
#include <functional>

namespace kp {

QColor FromColorRef(uint32_t colour);
uint32_t ToColorRef(const QColor& colour);

class CColourPopup : public QMenu {
 public:
  // accepted(colour) when a colour is chosen; cancelled(start) when the
  // pop-up closes without one.
  CColourPopup(uint32_t current, uint32_t defaultColour, QWidget* parent = nullptr);
  std::function<void(uint32_t)> accepted;
  std::function<void(uint32_t)> cancelled;
  // The default entry and the palette entries, for tests.
  QAction* DefaultAction() const { return m_default; }
  QAction* MoreAction() const { return m_more; }

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void Choose(uint32_t colour);
  uint32_t m_current;
  bool m_chosen = false;
  QAction* m_default = nullptr;
  QAction* m_more = nullptr;
};

// A colour drop-down button: shows its colour, opens the pop-up on a click.
class CChannelColourButton : public QToolButton {
 public:
  explicit CChannelColourButton(QWidget* parent = nullptr);
  void SetColour(uint32_t colour);
  uint32_t Colour() const { return m_colour; }
  void SetDefaultColour(uint32_t colour) { m_defaultColour = colour; }
  // Called after the user accepted a colour (the pop-up's cancel is ignored).
  std::function<void(uint32_t)> selected;
  // Opens the pop-up (the button's click).
  CColourPopup* OpenPopup();

 private:
  uint32_t m_colour = 0xFFFFFF;
  uint32_t m_defaultColour = 0;
};

}  // namespace kp
