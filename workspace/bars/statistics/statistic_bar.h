#pragma once
// The Photometry bar: per colour channel the mean, minimum, maximum and
// standard deviation of the masked pixels of the active still image, and
// their 256-level histogram, in two tabs: "Overlay" shows the first record
// (over the segment mask: the regions of the measurement marks), "Segment"
// the second (over the overlay mask: the cell-tool selection).
#include <QWidget>

#include <functional>

class QTabWidget;
class QTableWidget;

namespace kp {

struct MaskStatistics;
struct MaskStatisticsRecord;

class CStatisticBar : public QWidget {
 public:
  // decimals: the measure options' number of decimal places.
  explicit CStatisticBar(std::function<int()> decimals, QWidget* parent = nullptr);

  void ShowStatistics(const MaskStatistics& statistics);
  void ClearStatistics();
  // Caption and tab labels from the active language.
  void Retranslate();

  // The grid of the overlay mask and of the segment mask.
  QTableWidget* OverlayGrid() const { return m_overlay; }
  QTableWidget* SegmentGrid() const { return m_segment; }
  QTabWidget* Tabs() const { return m_tabs; }

 private:
  void Fill(QTableWidget* grid, const MaskStatisticsRecord& record, int decimals);

  std::function<int()> m_decimals;
  QTabWidget* m_tabs;
  QTableWidget* m_overlay;
  QTableWidget* m_segment;
};

}  // namespace kp
