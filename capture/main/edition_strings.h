#pragma once
// Product texts of the capture console, filled once at start-up before the main dialog exists.
#include <QString>

namespace kp::capture {

struct CEditionStrings {
  int editionNumber = 0;
  QString productTitle;
  QString versionText;
  QString legalNotice;
  QString settingsFolderPrefix;  // settings files are this + model id + ".ptw"
  QString settingsTitle;
  QString flatFieldFolderPrefix;  // flat-field files are this + model id + ".ffc"
  QString companyName;
  QString deviceTitle;
  QString applicationTitle;
  int windowIconId = 0;
  int aboutLogoControlId = 0;
  int menuId = 0;
  int toolbarId = 0;
  QString modelName1Colour, modelName1Mono, modelName2Colour, modelName2Mono;
  QString supportAddress;

  // Only edition 0 exists.
  void Init(int edition);
};

// The one instance of the process.
CEditionStrings& EditionStrings();

}  // namespace kp::capture
