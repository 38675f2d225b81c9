/*
 * Fills the one process-wide record of product texts, folder prefixes and resource ids that the
 * console's windows read. EditionStrings() creates it on first use with empty texts and zero ids,
 * so Init() has to run before a window takes a title, icon or path from it.
 */
#include "capture/main/edition_strings.h"

#include "platform/system/folders.h"
#include "resources/capture/ids.h"

namespace kp::capture {

CEditionStrings& EditionStrings() {
  static CEditionStrings strings;
  return strings;
}

// The number is stored but selects nothing: whatever edition is passed, the same texts are filled
// in.
void CEditionStrings::Init(int edition) {
  editionNumber = edition;
  productTitle = QStringLiteral("PELLIX CAPTURE");
  versionText = QStringLiteral("Version 1.0.0");
  legalNotice = QStringLiteral("Copyright (C) PELLIX DADAVAV. All rights reserved.");
  // The common application-data folder stands in for the shell's; "." when it cannot be named.
  QString base = QString::fromStdString(kp::sys::CommonAppDataFolder());
  // With an empty base the two prefixes below would start at "/", the root of the file system.
  if (base.isEmpty()) base = QStringLiteral(".");
  settingsFolderPrefix = base + QStringLiteral("/TWAIN_32/PELLIX/PellixLastSettings");
  settingsTitle = QStringLiteral("PELLIX Camera Settings");
  flatFieldFolderPrefix = base + QStringLiteral("/TWAIN_32/PELLIX/FlatFieldCorrection");
  companyName = QStringLiteral("PELLIX DADAVAV");
  deviceTitle = QStringLiteral("PELLIX USB Cameras");
  // Copies productTitle, so it has to come after that assignment.
  applicationTitle = productTitle;
  windowIconId = res::IDI_MAIN;
  aboutLogoControlId = res::IDC_ABOUT_LOGO_SOURCE;
  menuId = res::IDR_MAIN_MENU;
  toolbarId = res::IDR_MAIN_TOOLBAR;
  modelName1Colour = QStringLiteral("PELLIX 3.2 MP Color");
  modelName1Mono = QStringLiteral("PELLIX 3.2 MP Mono");
  modelName2Colour = QStringLiteral("PELLIX 1.3 MP Color");
  modelName2Mono = QStringLiteral("PELLIX 1.3 MP Mono");
  supportAddress = QStringLiteral("support@pellix-dadavav.example");
}

}  // namespace kp::capture
