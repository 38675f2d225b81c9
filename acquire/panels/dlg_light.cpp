/*
 * Offers the light source as radio buttons, once as a panel and once as a modal dialog, with the
 * button's id doubling as the number stored in the camera's light_source. Both write a click to
 * the camera at once. The panel then enables the preset update, while the dialog waits for OK to
 * do so and on Cancel restores the source it found on opening.
 */
#include "acquire/panels/dlg_light.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

#include "pellcam/pellcam.h"
#include "resources/analysis/dialog_buttons.h"
#include "platform/ui/dialog.h"
#include "resources/analysis/ids.h"
#include "workspace/controls/localisation.h"

namespace kp::acquire {

namespace res = kp::analysis::res;

namespace {
// A name's index is the stored number, Daylight being 1, and also selects the control id;
// reordering the names would change what stored values mean.
constexpr const char* kLightNames[kLightSources] = {"Fluorescent", "Daylight", "Incandescent", "Xenon", "Halogen",
                                                    "LED"};

QButtonGroup* MakeRadios(QWidget* owner, QVBoxLayout* layout) {
  auto* group = new QButtonGroup(owner);
  for (int i = 0; i < kLightSources; ++i) {
    auto* radio = new QRadioButton(QString::fromLatin1(kLightNames[i]), owner);
    kp::ui::SetControlId(radio, kLightControlIds[i]);
    group->addButton(radio, i);
    layout->addWidget(radio);
  }
  return group;
}

// A number without a button leaves the current choice as it is. setChecked does not emit
// idClicked, so showing a value never writes it back.
void Check(QButtonGroup* group, int source) {
  if (QAbstractButton* b = group->button(source)) b->setChecked(true);
}
}  // namespace

CDlgLight::CDlgLight(CWorkspaceHost& host, QWidget* parent) : CCameraPanel(host, res::IDD_LIGHT, parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  m_group = MakeRadios(this, layout);
  connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { OnClicked(id); });
}

void CDlgLight::OnInitDialog() {
  Translate();
  RefreshFromCamera();
}

void CDlgLight::RefreshFromCamera() {
  setEnabled(Camera() != nullptr);
  RefreshValues();
}

void CDlgLight::RefreshValues() {
  pellcam::CPellixVision* cam = Camera();
  if (!cam) return;
  Check(m_group, LoadField(cam->parameters.light_source));
}

// Gives -1 while no button is checked.
int CDlgLight::Selection() const { return m_group->checkedId(); }

void CDlgLight::OnClicked(int source) {
  pellcam::CPellixVision* cam = Camera();
  if (!cam) return;
  StoreField(cam->parameters.light_source, source);
  EnableUpdatePreset();
}

CDlgKelvin::CDlgKelvin(CWorkspaceHost& host, std::function<void()> refreshPanel,
                       std::function<void()> enableUpdatePreset, QWidget* parent)
    : QDialog(parent),
      m_host(host),
      m_refreshPanel(std::move(refreshPanel)),
      m_enableUpdatePreset(std::move(enableUpdatePreset)) {
  kp::ui::SetResourceId(this, 182);
  setWindowTitle(QStringLiteral("Light Source"));
  auto* layout = new QVBoxLayout(this);
  m_group = MakeRadios(this, layout);
  connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { OnClicked(id); });
  layout->addLayout(res::MakeOkCancelRow(this));
}

int CDlgKelvin::exec() {
  LangTranslateDialog(this, 182);
  if (pellcam::CPellixVision* cam = m_host.Camera()) {
    // Both start equal, so OK without a click counts as no change.
    selection = initial = LoadField(cam->parameters.light_source);
    Check(m_group, selection);
  }
  return QDialog::exec();
}

void CDlgKelvin::OnClicked(int source) {
  selection = source;
  pellcam::CPellixVision* cam = m_host.Camera();
  if (!cam) return;
  // The camera follows each click while the dialog is still open; the callback lets the panel
  // behind it show the same source.
  StoreField(cam->parameters.light_source, selection);
  if (m_refreshPanel) m_refreshPanel();
}

void CDlgKelvin::accept() {
  // Only the end result counts: going from 1 to 3 and back to 1 does not enable the preset update.
  if (selection != initial && m_enableUpdatePreset) m_enableUpdatePreset();
  QDialog::accept();
}

// Escape and closing the window also end here, so they restore the initial source just as Cancel
// does.
void CDlgKelvin::reject() {
  if (pellcam::CPellixVision* cam = m_host.Camera()) {
    StoreField(cam->parameters.light_source, initial);
    if (m_refreshPanel) m_refreshPanel();
  }
  QDialog::reject();
}

}  // namespace kp::acquire
