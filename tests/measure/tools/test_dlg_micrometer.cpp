// The micrometer dialog: its position arithmetic and what OK writes into the bar.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>

#include <QPushButton>

#include <filesystem>
#include <fstream>

#include "measure/tools/dlg_micrometer.h"
#include "platform/ui/dialog.h"
#include "support/test_env.h"
#include "workspace/controls/localisation.h"

namespace kp {
namespace {

// Pins down how the micrometer dialog converts between a bar's stored rectangle and its centre,
// width and height, and what accepting it writes into the bar. Input goes through the real
// controls, found by object name or control id, and results are read from the bar. The
// use-last-position flag and the language tables are shared by all dialogs, so the tests set and
// clear them. Stored y values point up: -20 and -60 give centre 40 and height -40, and the
// conversion back must return the same rectangle.
TEST(MicrometerPosition, StoredRectangleRoundTrips) {
  const DrawRect stored{10, -20, 110, -60};
  const MicrometerPosition p = PositionFromRect(stored);
  EXPECT_EQ(p, (MicrometerPosition{60, 40, 100, -40}));
  EXPECT_EQ(RectFromPosition(p), stored);
}

TEST(DlgMicrometer, LengthInTheUnitAndTheTextLine) {
  CDrawMicrometer bar({0, 0, 100, -50});
  // The bar keeps its length in base units and the dialog shows it divided by the factor passed
  // in: 50 / 1000.0 reads as 0.05 mm.
  bar.m_length = 50;
  // The flag is static and outlives each dialog, so it is cleared before construction, which is
  // when the position boxes are enabled or disabled.
  CDlgMicrometer::UseLastPosition() = false;
  CDlgMicrometer dialog(nullptr, bar, 1000.0, "mm", {10, -20, 110, -60});
  auto* length = dialog.findChild<QLineEdit*>(QStringLiteral("Length"));
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length->text(), QStringLiteral("0.05"));
  EXPECT_FALSE(dialog.findChild<QSpinBox*>(QStringLiteral("X"))->isEnabled());
  dialog.accept();
  ASSERT_EQ(bar.Lines().size(), 1u);
  EXPECT_EQ(bar.Lines()[0], "0.05 mm");
  EXPECT_DOUBLE_EQ(bar.m_length, 50);
  EXPECT_EQ(bar.m_rect, (DrawRect{0, 0, 100, -50}));  // placed where drawn

  CDlgMicrometer again(nullptr, bar, 1000.0, "mm", {10, -20, 110, -60});
  again.findChild<QCheckBox*>(QStringLiteral("UseLast"))->setChecked(true);
  EXPECT_TRUE(again.findChild<QSpinBox*>(QStringLiteral("X"))->isEnabled());
  // Accepting multiplies back by the factor: 0.2 * 1000 is stored as 200.
  again.findChild<QLineEdit*>(QStringLiteral("Length"))->setText(QStringLiteral("0.2"));
  again.findChild<QCheckBox*>(QStringLiteral("ShowText"))->setChecked(false);
  again.accept();
  EXPECT_EQ(bar.m_rect, (DrawRect{10, -20, 110, -60}));
  EXPECT_DOUBLE_EQ(bar.m_length, 200);
  EXPECT_EQ(bar.m_showText, 0);
  CDlgMicrometer::UseLastPosition() = false;
}

TEST(DlgMicrometer, IsTranslatedByItsDialogId) {
  namespace fs = std::filesystem;
  const fs::path dir = kp::test::TempRoot() / "micrometer-language";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The stream is a temporary that closes at the end of this statement, so the file is complete on
  // disk before the folder is scanned.
  std::ofstream(dir / "Kp9Deu.lng", std::ios::binary)
      << "[Info]\r\nLanguage=Deutsch\r\nLanguageID=$0407\r\nProduct=Kp9\r\n"
         "[DLG_227]\r\nCAPTION=Mikrometer\r\nID1582=Beschreibung zeigen\r\nID1583=Letzte Position\r\n"
         "ID1614=Linie && Schrift\r\n";
  ASSERT_TRUE(LangInitialize(32000, 64));
  ASSERT_EQ(LangScanFolder(dir.string(), "Kp9???.lng", "Kp9"), 1);
  ASSERT_TRUE(LangOnCommand(32000, false));
  CDrawMicrometer bar({0, 0, 100, -50});
  CDlgMicrometer dialog(nullptr, bar, 1.0, "um", {});
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Mikrometer"));
  EXPECT_EQ(qobject_cast<QCheckBox*>(ui::FindControl(&dialog, CDlgMicrometer::kShowText))->text(),
            QStringLiteral("Beschreibung zeigen"));
  EXPECT_EQ(qobject_cast<QCheckBox*>(ui::FindControl(&dialog, CDlgMicrometer::kUseLast))->text(),
            QStringLiteral("Letzte Position"));
  // Qt shows a doubled ampersand as one character, while text() returns both, so the expected
  // string keeps the pair.
  EXPECT_EQ(qobject_cast<QPushButton*>(ui::FindControl(&dialog, CDlgMicrometer::kLineFont))->text(),
            QStringLiteral("Linie && Schrift"));
  dialog.hide();
  LangRemoveAll();
  LangShutdown();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kp
