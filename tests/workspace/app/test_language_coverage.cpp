// Every language file we ship translates every text of the annotation
// property pages, the camera panels, the multispectral wizard and the
// micrometer dialog: a control with an id and a text, and each caption.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <map>
#include <set>
#include <thread>

#include "acquire/multispectral/capture_wizard.h"
#include "measure/tools/dlg_micrometer.h"
#include "measure/tools/draw_property.h"
#include "platform/system/ini.h"
#include "platform/ui/dialog.h"
#include "resources/analysis/ids.h"
#include "test_app_fixture.h"
#include "workspace/bars/task_pane/task_pane.h"

namespace kptest {
namespace {

namespace res = kp::analysis::res;

// (dialog id, control id) -> the English text; control id 0 is the caption.
using Texts = std::map<std::pair<int, int>, QString>;

QString TextOf(const QWidget* w) {
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
  return {};
}

// The texts of every window with a dialog id inside `root` (and of root itself).
void Collect(QWidget* root, Texts& out) {
  std::vector<QWidget*> all{root};
  for (QWidget* w : root->findChildren<QWidget*>()) all.push_back(w);
  for (QWidget* w : all) {
    const int dialog = kp::ui::ResourceId(w);
    if (dialog != 0 && !w->windowTitle().isEmpty()) out[{dialog, 0}] = w->windowTitle();
    const int control = kp::ui::ControlId(w);
    const QString text = TextOf(w);
    // OK and Cancel are the framework's; numbers and shown values ("Max: 1000")
    // are not words to translate.
    if (control <= 2 || text.trimmed().isEmpty() || text.contains(QRegularExpression(QStringLiteral("[0-9]"))) ||
        !text.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) {
      continue;
    }
    int owner = 0;
    for (QWidget* p = w->parentWidget(); p && !owner; p = p->parentWidget()) owner = kp::ui::ResourceId(p);
    if (owner) out[{owner, control}] = text;
  }
}

class LanguageCoverageTest : public AppTest {};

TEST_F(LanguageCoverageTest, EveryLanguageFileTranslatesTheNewestWindows) {
  // The multispectral wizard with one channel, on a camera.
  SetProfileInt("COLOCALIZATION", "CHANNEL_COUNT", 1);
  kp::sys::Profile(kProfileName).WriteProfileString("COLOCALIZATION", "FLUOROPHORE-0", "F0");
  SetProfileInt("COLOCALIZATION", "USE-0", 1);
  ASSERT_TRUE(korcam_sim::set_cameras("colour1m:noise=0:stage=0"));
  ASSERT_TRUE(Start());
  Texts texts;
  Collect(Frame().ControlPanel(), texts);
  ASSERT_TRUE(Frame().Router().Execute(res::ID_MULTISPECTRAL_CAPTURE));
  auto* wizard = qobject_cast<QWidget*>(app_->MultispectralSheet());
  ASSERT_NE(wizard, nullptr);
  Collect(wizard, texts);
  kp::CLineProperty graphics;
  kp::CTextProperty text;
  Collect(&graphics, texts);
  Collect(&text, texts);
  kp::CDrawMicrometer bar({0, 0, 100, -50});
  kp::CDlgMicrometer micrometer(nullptr, bar, 1.0, "um", {});
  Collect(&micrometer, texts);
  ASSERT_GT(texts.size(), 50u) << "the windows were not found";

  const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/Language"));
  const QStringList files = folder.entryList({QStringLiteral("Kp9???.lng")}, QDir::Files);
  ASSERT_FALSE(files.isEmpty()) << "no language file in " << folder.path().toStdString();
  for (const QString& name : files) {
    const std::string path = folder.filePath(name).toStdString();
    QStringList missing;
    for (const auto& [key, english] : texts) {
      const std::string section = "DLG_" + std::to_string(key.first);
      const std::string item = key.second == 0 ? "CAPTION" : "ID" + std::to_string(key.second);
      std::string found = kp::sys::GetPrivateProfileString(section, item, "", path);
      if (found.empty() && key.second != 0) found = kp::sys::GetPrivateProfileString("DLG_COMMON_ID", item, "", path);
      if (found.empty()) {
        missing << QStringLiteral("[%1] %2=%3").arg(QString::fromStdString(section), QString::fromStdString(item),
                                                    english);
      }
    }
    EXPECT_TRUE(missing.isEmpty()) << name.toStdString() << " lacks:\n" << missing.join('\n').toStdString();
  }
  EXPECT_TRUE(static_cast<kp::CCoolPropertySheet*>(wizard)->OnCancelWizard());
}

}  // namespace
}  // namespace kptest
