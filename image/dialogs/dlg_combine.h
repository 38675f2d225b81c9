#pragma once
// The "Color Composition" dialog (resource 222): builds a colour image from
// up to three Field Group planes. Each of the red, green and blue channels
// takes a plane of a field of the view image's size, or a constant grey
// value, and is shaped by tone curves (log, exp, span, invert, or a
// two-point curve drawn over the channel's histogram). The result shows in
// the view while the dialog is open; on OK the caller makes the image from
// the composed pixels.
//
// User-interface thread only.
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "image/compose/colour_composition.h"
#include "image/field_list.h"
#include "platform/ui/dialog.h"

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QSlider;

namespace pellcam {
class CHistogram;
}

namespace kp {

// What the view shows while the dialog is open: composed pixels (width x
// height x 3 bytes, blue, green, red, rows without padding, all 0 at first)
// and the display form of them.
struct CCombinePreview {
  CCombinePreview(int w, int h)
      : width(w), height(h), composed(static_cast<std::size_t>(w) * h * 3), display(composed.size()) {}
  int width, height;
  std::vector<std::uint8_t> composed;
  std::vector<std::uint8_t> display;
};

class CCurveArea;

class CDlgCombine : public kp::ui::CDialog {
 public:
  static constexpr int kResourceId = 222;
  enum Control {
    kSource = 1423,
    kReload = 1426,
    kSlider = 1424,
    kConstant = 1425,
    kSetConstant = 1418,
    kLog = 1420,
    kExp = 1421,
    kSpan = 1431,
    kInvert = 1419,
    kResetLut = 1433,
    kApplyLut = 1434,
    kSaveLut = 1432,
    kLoadLut = 1422,
    kRed = 1415,
    kGreen = 1416,
    kBlue = 1417,
    kComposite = 1428,
    kMonochrome = 1429,
    kChannelColor = 1430,
    kCurveArea = 1427,
  };

  // preview may be null and fields may be null: the dialog then opens
  // disabled. changed: called after every refresh (the view repaints).
  CDlgCombine(CCombinePreview* preview, CFieldList* fields, std::function<void()> changed, QWidget* parent = nullptr);
  ~CDlgCombine() override;

  // Where Save LUT and Load LUT ask for a file (empty: cancelled); the
  // default is a plain file dialog.
  void SetPathAsker(std::function<QString(bool save)> ask) { m_askPath = std::move(ask); }

  // Operations of the controls, for the buttons and for tests.
  QStringList SourceNames() const;
  void ChooseSource(int index);
  void SelectChannel(int channel);
  void SetDisplayMode(int mode);
  void SetConstant(int value);
  void SetAsConstant();
  void ApplyLog();
  void ApplyExp();
  void ApplySpan();
  void ApplyInvert();
  void ResetCurve();
  void ApplyCurve();
  bool SaveCurve(const QString& path);
  void LoadCurve(const QString& path);
  void Reload();

  const ToneCurve& Curve() const { return m_curve; }
  // The curve's two points in 0..127.
  QPoint FirstPoint() const { return m_p1; }
  QPoint SecondPoint() const { return m_p2; }
  int SelectedChannel() const { return m_channel; }
  CCurveArea* CurveArea() const { return m_area; }
  const pellcam::CHistogram& Histogram() const { return *m_histogram; }

 private:
  friend class CCurveArea;
  void Refresh();
  void ShowChannel();
  void DragTo(int which, QPoint delta);
  void CurveFromPoints();

  CCombinePreview* m_preview;
  CFieldList* m_fields;
  std::function<void()> m_changed;
  std::function<QString(bool)> m_askPath;
  std::unique_ptr<pellcam::CHistogram> m_histogram;

  struct Source {
    int field;
    int plane;
  };
  std::vector<Source> m_sources;  // entry i + 1 of the list
  QStringList m_names;
  std::array<int, 3> m_channelSource{0, 0, 0};  // list index per channel, 0 "<None>"
  std::array<int, 3> m_channelConstant{0, 0, 0};
  int m_channel = 0;
  int m_mode = 0;
  QPoint m_p1{0, 0}, m_p2{127, 127};
  ToneCurve m_curve;

  QComboBox* m_source = nullptr;
  QSlider* m_slider = nullptr;
  QLineEdit* m_constant = nullptr;
  QButtonGroup* m_channels = nullptr;
  QButtonGroup* m_modes = nullptr;
  CCurveArea* m_area = nullptr;
};

// The 128 x 128 histogram and curve area: the channel's histogram bars, the
// two curve points and the polyline from the bottom-left through both to the
// top-right corner. Dragging moves the point left of the click, the point
// right of it, or both.
class CCurveArea : public QWidget {
 public:
  explicit CCurveArea(CDlgCombine& dialog);
  // Top-left of the 128 x 128 square inside the control.
  QPoint Origin() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  CDlgCombine& m_dialog;
  int m_drag = 0;  // 0 none, 1 first, 2 second, 3 both
  QPoint m_last;
};

}  // namespace kp
