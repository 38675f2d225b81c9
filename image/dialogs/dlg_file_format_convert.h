#pragma once
// The "Convert File Format" dialog (resource 285): converts a batch of
// document files into picture files beside them on a worker thread, which
// the dialog can abort between files. It cannot close while a conversion
// runs.
//
// The worker posts kConvertStatus (wParam 0: lParam the file number now
// converting; 1 done; -1 aborted) to the dialog; the file list and the
// failures are read by the dialog only after the worker has ended.
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <thread>

#include "image/document_convert.h"
#include "platform/ui/dialog.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kp {

class CDlgFileFormatConvert : public kp::ui::CDialog {
 public:
  static constexpr int kResourceId = 285;
  enum Control {
    kBmp = 1648,
    kJpg = 1649,
    kTif = 1650,
    kRaw = 1651,
    kAnnotations = 1653,
    kStatus = 1294,
    kSelect = 1652,
    kConvert = 1655,
    kAbort = 1656,
    kCancel = 2,
  };
  static constexpr unsigned kConvertStatus = 0x0400 + 213;

  explicit CDlgFileFormatConvert(QWidget* parent = nullptr);
  ~CDlgFileFormatConvert() override;

  // Where "Select files..." asks (empty: cancelled); default a file dialog.
  void SetFileChooser(std::function<QStringList()> choose) { m_choose = std::move(choose); }
  // Draws marks and annotations into the pictures; none by default.
  void SetAnnotationPainter(AnnotationPainter painter) { m_painter = std::move(painter); }

  void SelectFiles();
  void StartConversion();
  void Abort() { m_running = false; }
  bool IsConverting() const { return m_worker.joinable(); }
  QString StatusText() const;
  QPushButton* Button(int id) const;

  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void OnStatus(long long code, long long file);
  void EnableIdle(bool filesChosen);

  std::function<QStringList()> m_choose;
  AnnotationPainter m_painter;
  QButtonGroup* m_format = nullptr;
  QCheckBox* m_annotations = nullptr;
  QLineEdit* m_status = nullptr;
  QStringList m_files;     // read by the worker while it runs
  QStringList m_failures;  // written by the worker, read after it ended
  int m_total = 0;
  std::atomic<int> m_current{0};
  std::atomic<bool> m_running{false};
  int m_chosenFormat = 0;
  bool m_chosenAnnotations = true;
  std::thread m_worker;
};

}  // namespace kp
