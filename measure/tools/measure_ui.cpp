/*
 * Supplies the callbacks through which an image view opens the measuring tools and dialogs, plus
 * two option commands for the application. Dialogs with a values member are filled with a copy of
 * the settings, which goes back on OK, or for the grid dialog in either case. Drawing tools get a
 * second set of callbacks, which keeps a scale bar's position and length in the profile. The
 * callbacks hold no state: what must outlast a call lives in the host, the profile or the
 * documents.
 */
#include "measure/tools/measure_ui.h"

#include <cstdio>

#include "image/field_list.h"
#include "image/image_history.h"
#include "image/render.h"
#include "measure/tools/annotate_tool.h"
#include "measure/tools/dlg_micrometer.h"
#include "measure/tools/dlg_project.h"
#include "measure/tools/draw_property.h"
#include "measure/tools/measure_dialogs.h"
#include "measure/tools/measure_tool.h"
#include "platform/system/profile.h"
#include "workspace/doc/annotation_settings.h"
#include "workspace/doc/doc_template.h"
#include "workspace/doc/kp9_doc.h"
#include "workspace/doc/workspace_host.h"

namespace kp {

namespace {

// The dialog edits a copy, so entered keeps its old values when the user cancels.
bool PromptCalibration(QWidget* parent, TwoClickCalibration& entered) {
  CDlgScalerTest dialog(parent);
  dialog.values = entered;
  if (dialog.exec() != QDialog::Accepted) return false;
  entered = dialog.values;
  return true;
}

// Changes the host's calibration block in place. The magnification comes first because the later
// steps pass on the interval it leaves in the block. Those steps follow their flags on every OK,
// even when ChangeMagnification returns false.
void MagnificationAndUnits(CKp9View& view) {
  CWorkspaceHost* host = view.Host();
  if (!host) return;
  CalibrationBlock& block = host->Calibration();
  CDlgScaler dialog(&view);
  dialog.values = block;
  if (dialog.exec() != QDialog::Accepted) return;
  // The new magnification scales the interval, and the capture panel offers
  // to keep it in the camera's preset.
  if (ChangeMagnification(block, dialog.values.magnification)) {
    if (CCameraPanelsSink* panels = host->CameraPanels()) panels->EnableUpdatePreset();
  }
  block.apply_to_open_images = dialog.values.apply_to_open_images;
  block.apply_to_field_group = dialog.values.apply_to_field_group;
  if (block.apply_to_field_group) {
    if (CFieldList* fields = host->FieldList()) {
      fields->SetCalibrationAll(block.sampling_interval, block.sampling_interval, block.magnification);
    }
  }
  if (!block.apply_to_open_images || !host->DocTemplate()) return;
  for (CDocument* doc : host->DocTemplate()->GetDocuments()) {
    // Documents of the template without an image history are passed over.
    CImageHistory* history = doc->GetImageHistory();
    if (!history) continue;
    history->SetCalibration(block.sampling_interval, block.sampling_interval, block.magnification);
    if (auto* kdoc = dynamic_cast<CKp9Doc*>(doc)) kdoc->MarkModified();
  }
}

// The magnification and micrometres per pixel a new bar is made for: the
// still image's own calibration, else the application's.
void BarCalibration(CKp9View& view, double& magnification, double& scale) {
  CWorkspaceHost* host = view.Host();
  // Without a host the bar starts from 100x and 1 micrometre per pixel; a document with an image
  // history is asked afterwards, so its values win.
  magnification = host ? host->Calibration().magnification : 100.0;
  scale = host ? host->Calibration().sampling_interval : 1.0;
  if (CDocument* doc = view.GetDocument(); doc && doc->GetImageHistory()) {
    // Only the first interval is used for the bar; the second goes into y and is dropped.
    double y = 0;
    doc->GetImageHistory()->GetCalibration(scale, y, magnification);
  }
}

// Builds the profile key for a bar length: 40 gives M40X, 2.5 gives M2.5X. %g prints six
// significant digits, so magnifications that agree in those share one entry. Loading and saving
// must both use this key, or a saved length is not found again.
std::string LengthKey(double magnification) {
  char key[64];
  std::snprintf(key, sizeof key, "M%gX", magnification);
  return key;
}

AnnotateUi MakeAnnotateUi() {
  AnnotateUi ui;
  ui.edit = [](CKp9View& v, CDrawObj& obj) {
    const bool ok = EditObjectProperties(&v, obj);
    // The object's look became its style entry: the profile keeps it.
    if (ok && v.Host()) StoreAnnotationSettings(v.Host()->Settings());
    return ok;
  };
  ui.prepare_bar = [](CKp9View& v, CDrawMicrometer& bar) {
    double magnification = 100, scale = 1;
    BarCalibration(v, magnification, scale);
    // 100 is the length for a magnification that has no entry yet.
    bar.m_length = kp::sys::AppProfile().GetProfileInt("MICROMETER_LENGTH", LengthKey(magnification), 100);
    bar.m_scale = scale;
  };
  ui.run_bar = [](CKp9View& v, CDrawMicrometer& bar) {
    kp::sys::Profile& profile = kp::sys::AppProfile();
    // With no saved position all four edges are 0, and the dialog is handed that empty rectangle.
    const DrawRect stored{
        profile.GetProfileInt("MICROMETER_POSITION", "L", 0), profile.GetProfileInt("MICROMETER_POSITION", "T", 0),
        profile.GetProfileInt("MICROMETER_POSITION", "R", 0), profile.GetProfileInt("MICROMETER_POSITION", "B", 0)};
    CWorkspaceHost* host = v.Host();
    const double perUnit = host ? host->Calibration().microns_per_unit : 1.0;
    const std::string unit = host ? host->Calibration().linear_unit : std::string("um");
    CDlgMicrometer dialog(&v, bar, perUnit, unit, stored);
    if (dialog.exec() != QDialog::Accepted) return false;
    // The position has one entry for all magnifications, unlike the length below.
    profile.WriteProfileInt("MICROMETER_POSITION", "L", bar.m_rect.left);
    profile.WriteProfileInt("MICROMETER_POSITION", "T", bar.m_rect.top);
    profile.WriteProfileInt("MICROMETER_POSITION", "R", bar.m_rect.right);
    profile.WriteProfileInt("MICROMETER_POSITION", "B", bar.m_rect.bottom);
    double magnification = 100, scale = 1;
    BarCalibration(v, magnification, scale);
    // The cast drops the fraction: a length of 12.5 is stored as 12.
    profile.WriteProfileInt("MICROMETER_LENGTH", LengthKey(magnification), static_cast<int>(bar.m_length));
    return true;
  };
  return ui;
}

}  // namespace

CKp9View::MeasureUi MakeMeasureUi() {
  CKp9View::MeasureUi ui;
  ui.make_tool = [](CKp9View& view, int code) { return MakeMeasureTool(view, code, PromptCalibration); };
  ui.grid_options = [](CKp9View& view, GridOptions& options) {
    CDlgGrid dialog(&view);
    dialog.values = options;
    const bool ok = dialog.exec() == QDialog::Accepted;
    // The dialog's fields are the live settings: what a type switch or an
    // origin button read stays, also when the dialog is cancelled.
    options = dialog.values;
    return ok;
  };
  ui.magnification_and_units = MagnificationAndUnits;
  ui.make_draw_tool = [](CKp9View& view, int shape) -> std::unique_ptr<CViewTool> {
    return std::make_unique<CDrawTool>(view, shape, MakeAnnotateUi());
  };
  ui.default_draw_properties = [](CKp9View& view) { return EditDefaultDrawProperties(&view); };
  ui.project = [](CKp9View& view, ProjectSettings& project) {
    CProject dialog(&view, project);
    if (dialog.exec() != QDialog::Accepted) return false;
    project = dialog.values;
    return true;
  };
  return ui;
}

void RunMeasureOptions(CWorkspaceHost& host, QWidget* parent) {
  CDlgMeasureOptions dialog(parent);
  dialog.values = host.Settings().measure_options;
  if (dialog.exec() == QDialog::Accepted) host.Settings().measure_options = dialog.values;
}

void RunCellCountOptions(QWidget* parent) {
  kp::sys::Profile& profile = kp::sys::AppProfile();
  CDlgEnterCellCount dialog(parent);
  dialog.values = CellCountOptions::Load(profile);
  if (dialog.exec() != QDialog::Accepted) return;
  // The dialog's colours 0, 1 and 2 belong to the count colour entries 1, 3 and 4, in that order.
  const int entries[3] = {1, 3, 4};
  for (int i = 0; i < 3; ++i) {
    const QColor c = dialog.colours[i];
    // Red goes in the low byte, then green, then blue: red 255, green 128, blue 0 gives 0x0080FF.
    SetCountColor(entries[i], std::uint32_t(c.red()) | std::uint32_t(c.green()) << 8 | std::uint32_t(c.blue()) << 16);
  }
  dialog.values.Save(profile);
}

}  // namespace kp
