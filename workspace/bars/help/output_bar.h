#pragma once
// The Help Desk pane: a browser on the local help pages of the active
// language. It shows only files inside its help folder; links that lead
// elsewhere (other folders, the web) are not followed.
//
// User-interface thread only.
#include <QString>
#include <QWidget>

class QTextBrowser;
class QUrl;

namespace kp {

class COutputBar : public QWidget {
 public:
  // helpFolder: the language's help folder; the pane opens its
  // "Welcome.htm" at once, whether or not the file is there.
  explicit COutputBar(const QString& helpFolder, QWidget* parent = nullptr);

  // Shows a page by its path; false (and nothing shown) for a path outside
  // the help folder.
  bool Navigate(const QString& path);
  // The folder pages must lie in; the language may change it.
  void SetHelpFolder(const QString& helpFolder) { m_folder = helpFolder; }
  QTextBrowser* Browser() const { return m_browser; }
  // The page shown last (empty before any).
  QString CurrentPage() const { return m_current; }

  // Whether a path names a file within folder (after resolving ".." and links).
  static bool IsInsideFolder(const QString& folder, const QString& path);

 private:
  void OnLink(const QUrl& url);
  QString m_folder;
  QString m_current;
  QTextBrowser* m_browser;
};

}  // namespace kp
