/*
 * Shows local help pages in a text browser whose own link following is off, so a click comes to
 * OnLink, which resolves it against m_current and hands the path to Navigate. Navigate loads a
 * page after the folder check and makes it the new base for relative links.
 */
#include "workspace/bars/help/output_bar.h"

#include <QDir>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/ui/dialog.h"

namespace kp {

COutputBar::COutputBar(const QString& helpFolder, QWidget* parent) : QWidget(parent), m_folder(helpFolder) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_browser = new QTextBrowser(this);
  kp::ui::SetControlId(m_browser, 2);
  // Links are checked here, never followed by the browser on its own.
  m_browser->setOpenLinks(false);
  m_browser->setOpenExternalLinks(false);
  connect(m_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { OnLink(url); });
  layout->addWidget(m_browser);
  const QString welcome = QDir(m_folder).filePath(QStringLiteral("Welcome.htm"));
  m_current = welcome;
  if (QFileInfo(welcome).isFile()) m_browser->setSource(QUrl::fromLocalFile(welcome));
}

bool COutputBar::IsInsideFolder(const QString& folder, const QString& path) {
  const QString root = QFileInfo(folder).canonicalFilePath();
  const QFileInfo file(path);
  const QString target = file.canonicalFilePath();  // empty when missing
  if (root.isEmpty() || target.isEmpty() || !file.isFile()) return false;
  // Both paths are canonical, so a plain prefix test is enough. The added slash keeps a sibling
  // out: /help/en does not match /help/en2/a.htm.
  return target.startsWith(root + QLatin1Char('/'));
}

bool COutputBar::Navigate(const QString& path) {
  if (!IsInsideFolder(m_folder, path)) return false;
  m_current = QFileInfo(path).absoluteFilePath();
  m_browser->setSource(QUrl::fromLocalFile(m_current));
  return true;
}

void COutputBar::OnLink(const QUrl& url) {
  if (url.scheme().isEmpty() && url.path().isEmpty() && url.hasFragment()) {
    m_browser->scrollToAnchor(url.fragment());
    return;
  }
  // On page /help/en/a.htm the link b.htm#x gives /help/en/b.htm; toLocalFile drops the fragment,
  // hence the separate scroll.
  const QUrl resolved = QUrl::fromLocalFile(m_current).resolved(url);
  if (!resolved.isLocalFile()) return;
  if (Navigate(resolved.toLocalFile()) && url.hasFragment()) m_browser->scrollToAnchor(url.fragment());
}

}  // namespace kp
