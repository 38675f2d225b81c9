// Builds the user manual (a PDF) from the help pages, so the two never
// disagree: the welcome page first, then every other page in the order given,
// each starting a new sheet.
//   kp_make_manual OUT.pdf PAGE.htm...
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextDocument>

#include <cstdio>

namespace {

QString BodyOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QString html = QString::fromUtf8(file.readAll());
  static const QRegularExpression body(QStringLiteral("<body[^>]*>(.*)</body>"),
                                       QRegularExpression::DotMatchesEverythingOption |
                                           QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = body.match(html);
  return m.hasMatch() ? m.captured(1) : html;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QStringList args = app.arguments();
  if (args.size() < 3) {
    std::fputs("usage: kp_make_manual OUT.pdf PAGE.htm...\n", stderr);
    return 2;
  }
  const QString out = args[1];
  QStringList pages = args.mid(2);
  for (qsizetype i = 0; i < pages.size(); ++i) {
    if (QFileInfo(pages[i]).fileName() == QLatin1String("Welcome.htm")) pages.move(i, 0);
  }

  QString html = QStringLiteral("<h1>Kp9 Manual</h1>");
  for (const QString& page : pages) {
    const QString body = BodyOf(page);
    if (body.isEmpty()) {
      std::fprintf(stderr, "kp_make_manual: cannot read %s\n", qPrintable(page));
      return 1;
    }
    html += QStringLiteral("<div style=\"page-break-before: always\">") + body + QStringLiteral("</div>");
  }

  // Written beside the target and renamed, so a failed run leaves no half manual.
  QSaveFile file(out);
  if (!file.open(QIODevice::WriteOnly)) return 1;
  {
    QPdfWriter pdf(&file);
    pdf.setTitle(QStringLiteral("Kp9 Manual"));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setResolution(300);
    QTextDocument doc;
    doc.setHtml(html);
    doc.print(&pdf);
  }
  return file.commit() ? 0 : 1;
}
