/*
 * Builds a three-page settings sheet and moves values between its controls, the profile and the
 * host. Opening fills the Operation page, while the other two are filled when their tab comes to
 * the front. On OK, the multispectral range is checked first, then the Operation values are
 * clamped, saved and partly passed to the camera, and the multispectral values are saved only if
 * that page was shown. Edits and check boxes are kept in maps by control id, so the pages must be
 * built before anything is loaded. Host callbacks and the camera may be absent and are tested
 * before use.
 */
#include "workspace/dialogs/sheet_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <vector>

#include "pellcam/pellcam.h"
#include "platform/ui/message_box.h"
#include "workspace/model/settings.h"

namespace kp {

using kp::ui::SetControlId;

// Runs on loading and on saving, so neither an odd profile entry nor a 0 from an empty box gets
// through: a field count of 0 becomes 1 and 300 becomes 256. The three on/off values pass
// unchanged.
OperationPageValues ClampOperationValues(OperationPageValues v) {
  v.field_count = std::clamp(v.field_count, 1, 256);
  v.field_space = std::clamp(v.field_space, 6, 1024);
  v.step_count = std::clamp(v.step_count, 1, 16);
  v.screen_gamma = std::clamp(v.screen_gamma, 1, 400);
  v.time_limit = std::max(v.time_limit, 1);
  return v;
}

// The defaults here repeat those of OperationPageValues, so the two sets must be changed together.
OperationPageValues LoadOperationValues(kp::sys::Profile& p) {
  OperationPageValues v;
  v.field_count = p.GetProfileInt("OPERATION", "FIELD_COUNT", 9);
  v.field_space = p.GetProfileInt("OPERATION", "FIELD_SPACE", 128);
  v.step_count = p.GetProfileInt("OPERATION", "STEP_COUNT", 6);
  v.screen_gamma = p.GetProfileInt("OPERATION", "SCREEN_GAMMA", 100);
  v.time_limit = p.GetProfileInt("OPERATION", "TIME_LIMIT", 500);
  v.live_on_top = p.GetProfileInt("OPERATION", "LIVE_PREVIEW_ON_TOP", 0);
  v.still_measure = p.GetProfileInt("OPERATION", "STILL_MEASURE", 1);
  v.quick = p.GetProfileInt("DRAW", "QUICK", 0);
  return ClampOperationValues(v);
}

void SaveOperationValues(const OperationPageValues& in, kp::sys::Profile& p) {
  const OperationPageValues v = ClampOperationValues(in);
  // The batch is opened before the first write and committed after the last. A return added in
  // between would skip the Commit.
  kp::sys::Profile::Batch batch(p);
  p.WriteProfileInt("OPERATION", "FIELD_COUNT", v.field_count);
  p.WriteProfileInt("OPERATION", "FIELD_SPACE", v.field_space);
  p.WriteProfileInt("OPERATION", "STEP_COUNT", v.step_count);
  p.WriteProfileInt("OPERATION", "SCREEN_GAMMA", v.screen_gamma);
  p.WriteProfileInt("OPERATION", "TIME_LIMIT", v.time_limit);
  p.WriteProfileInt("OPERATION", "LIVE_PREVIEW_ON_TOP", v.live_on_top);
  p.WriteProfileInt("OPERATION", "STILL_MEASURE", v.still_measure);
  p.WriteProfileInt("DRAW", "QUICK", v.quick);
  batch.Commit();
}

namespace {

QCheckBox* Check(const char* text, int id, QWidget* parent) {
  auto* c = new QCheckBox(QString::fromUtf8(text), parent);
  SetControlId(c, id);
  return c;
}

// Digits only, like the pages' number edits; huge entries saturate.
int DigitsValue(const QLineEdit* e) {
  // An empty box does not parse and counts as 0, which clamping then raises to the field's
  // minimum.
  bool ok = false;
  // The edits admit ten digits, more than an int can hold. Read as 64 bits, 9999999999 is still a
  // number and is cut to 2147483647; read as an int it would fail and count as 0.
  const qlonglong v = e->text().toLongLong(&ok);
  if (!ok) return 0;
  return static_cast<int>(std::clamp<qlonglong>(v, 0, 2147483647));
}

}  // namespace

// The profile is kept by reference and must outlive the sheet; the host struct is moved in, but
// the camera and encoder index it points to stay outside and must live as long.
CSheetSettings::CSheetSettings(SettingsSheetHost host, kp::sys::Profile& profile, QWidget* parent)
    : CDialog(kResourceId, parent), m_host(std::move(host)), m_profile(profile) {
  setWindowTitle(QStringLiteral("Settings"));
  auto* v = new QVBoxLayout(this);
  m_tabs = new QTabWidget(this);
  m_tabs->addTab(MakeOperationPage(), QStringLiteral("Operation"));
  m_tabs->addTab(MakeInterfacePage(), QStringLiteral("Interface"));
  m_tabs->addTab(MakeSpectralPage(), QStringLiteral("Multispectral Capture Wizard"));
  v->addWidget(m_tabs);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  SetControlId(box->button(QDialogButtonBox::Ok), 1);
  SetControlId(box->button(QDialogButtonBox::Cancel), 2);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  v->addWidget(box);
  // Connected after the tabs are added, so the index change caused by adding the first one is not
  // handled.
  connect(m_tabs, &QTabWidget::currentChanged, this, [this](int i) { OnTabChanged(i); });
}

CPageOperation::CPageOperation() { kp::ui::SetResourceId(this, kResourceId); }
CPageInterface::CPageInterface() { kp::ui::SetResourceId(this, kResourceId); }
CPageSpectrals::CPageSpectrals() { kp::ui::SetResourceId(this, kResourceId); }

QWidget* CSheetSettings::MakeOperationPage() {
  auto* page = new CPageOperation;
  auto* form = new QFormLayout(page);
  // Limits typing to ten digits without a sign. Ranges are not refused here; they are applied by
  // clamping on OK.
  auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), page);
  auto edit = [&](const char* label, int id) {
    auto* e = new QLineEdit(page);
    e->setValidator(digits);
    SetControlId(e, id);
    m_edits[id] = e;
    form->addRow(QString::fromUtf8(label), e);
  };
  edit("Number of Fields", kFields);
  edit("Preallocated Memory(MB)", kMemory);
  edit("Number of Undo Steps", kSteps);
  edit("Screen Gamma", kGamma);
  edit("Continuous AE upper limit (ms)", kTimeLimit);
  auto* note = new QLabel(QStringLiteral("NOTE: Effective After Restarting This Program!"), page);
  SetControlId(note, 1269);
  form->addRow(note);
  for (auto [text, id] : {std::pair{"Keep live preview image on top", int(kOnTop)},
                          std::pair{"Freeze live preview during measurement", int(kStillMeasure)},
                          std::pair{"Optimize live preview for frame rate", int(kQuick)}}) {
    m_checks[id] = Check(text, id, page);
    form->addRow(m_checks[id]);
  }
  m_encoder = new QComboBox(page);
  SetControlId(m_encoder, kEncoder);
  form->addRow(QStringLiteral("Video Encoder"), m_encoder);
  // The choice is the application's at once, whichever button closes the sheet.
  connect(m_encoder, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
    // activated is sent for the user's choices only, so filling the list in LoadOperation does not
    // come through here.
    if (m_host.camera && m_host.encoder_index) *m_host.encoder_index = i;
  });
  return page;
}

QWidget* CSheetSettings::MakeInterfacePage() {
  auto* page = new CPageInterface;
  auto* v = new QVBoxLayout(page);
  auto* tools = new QGroupBox(QStringLiteral("Toolbars"), page);
  auto* tv = new QVBoxLayout(tools);
  auto* aux = new QGroupBox(QStringLiteral("Auxilliary Windows"), page);
  auto* av = new QVBoxLayout(aux);
  const struct {
    const char* text;
    int id;
    QBoxLayout* into;
  } boxes[] = {{"Standard", 1519, tv},         {"Image Processing", 1520, tv},   {"Image Measurement", 1521, tv},
               {"Image Annotation", 1522, tv}, {"Control Panel", 1524, nullptr}, {"Help Desk", 1526, av},
               {"Database", 1527, av},         {"Measurement Result", 1528, av}, {"Photometry", 1529, av},
               {"Histogram", 1530, av}};
  // This group is added before the loop and the auxiliary one after it, so the box without a
  // group, Control Panel, lands between them.
  v->addWidget(tools);
  for (const auto& b : boxes) {
    QCheckBox* c = Check(b.text, b.id, page);
    m_checks[b.id] = c;
    if (b.into) {
      b.into->addWidget(c);
    } else {
      v->addWidget(c);
    }
    // clicked, unlike toggled, is not sent by setChecked. Loading the page or pressing one of the
    // two mode buttons therefore does not call show_bar for each box.
    connect(c, &QCheckBox::clicked, this, [this, id = b.id](bool on) {
      if (m_host.show_bar) m_host.show_bar(id, on);
    });
  }
  v->addWidget(aux);
  auto* simple = new QPushButton(QStringLiteral("Simple Mode"), page);
  SetControlId(simple, kSimpleMode);
  auto* all = new QPushButton(QStringLiteral("Enable All"), page);
  SetControlId(all, kEnableAll);
  connect(simple, &QPushButton::clicked, this, [this] {
    if (m_host.simple_mode) m_host.simple_mode();
    // Leaves only Control Panel (1524) checked. The loop just brings the boxes into line; the host
    // call above is what acts on the bars.
    for (int id : kInterfaceChecks) m_checks[id]->setChecked(id == 1524);
  });
  connect(all, &QPushButton::clicked, this, [this] {
    if (m_host.enable_all) m_host.enable_all();
    for (int id : kInterfaceChecks) m_checks[id]->setChecked(true);
  });
  v->addWidget(simple);
  v->addWidget(all);
  v->addStretch(1);
  return page;
}

QWidget* CSheetSettings::MakeSpectralPage() {
  auto* page = new CPageSpectrals;
  auto* form = new QFormLayout(page);
  m_bitDepth = new QComboBox(page);
  // The order matters: LoadSpectral and accept take index 0 as 16 bits and index 1 as 8 bits.
  m_bitDepth->addItems({QStringLiteral("16-bit per channel"), QStringLiteral("8-bit per channel")});
  SetControlId(m_bitDepth, kBitDepth);
  form->addRow(QStringLiteral("Image bit depth"), m_bitDepth);
  m_method = new QComboBox(page);
  // The item's index is the stored preview_method, so reordering these would change the meaning of
  // saved settings.
  m_method->addItems({QStringLiteral("Normal"), QStringLiteral("Unity Gain"), QStringLiteral("Exposure Simulation")});
  SetControlId(m_method, kPreviewMethod);
  form->addRow(QStringLiteral("Live update method"), m_method);
  auto* e = new QLineEdit(page);
  SetControlId(e, kExposureRange);
  m_edits[kExposureRange] = e;
  form->addRow(QStringLiteral("Max acutal exposure time (ms) in exposure simulation"), e);
  return page;
}

// OnTabChanged has no case for the Operation page, so it is loaded once here and keeps its edits
// while the user moves between tabs.
void CSheetSettings::OnInitDialog() {
  LoadOperation();
  OnTabChanged(m_tabs->currentIndex());
}

// Indices follow the addTab calls: 1 is Interface and 2 is multispectral. Each visit reads the
// page afresh, from the host's bars or from the profile.
void CSheetSettings::OnTabChanged(int index) {
  if (index == 1) LoadInterface();
  if (index == 2) LoadSpectral();
}

void CSheetSettings::LoadOperation() {
  const OperationPageValues v = LoadOperationValues(m_profile);
  m_edits[kFields]->setText(QString::number(v.field_count));
  m_edits[kMemory]->setText(QString::number(v.field_space));
  m_edits[kSteps]->setText(QString::number(v.step_count));
  m_edits[kGamma]->setText(QString::number(v.screen_gamma));
  m_edits[kTimeLimit]->setText(QString::number(v.time_limit));
  m_checks[kOnTop]->setChecked(v.live_on_top != 0);
  m_checks[kStillMeasure]->setChecked(v.still_measure != 0);
  m_checks[kQuick]->setChecked(v.quick != 0);
  // Shown only when a camera is present and reports its very fast mode. While hidden, the box
  // still holds the profile's value, so OK writes it back unchanged.
  m_checks[kQuick]->setVisible(m_host.camera && m_host.camera->GetVeryFast());
  m_encoder->clear();
  if (m_host.camera && m_host.encoder_index) {
    std::vector<std::string> list;
    int fallback = -1;
    m_host.camera->Encoders(&list, &fallback);
    for (const std::string& name : list) m_encoder->addItem(QString::fromStdString(name));
    // -1 stands for no choice yet and is replaced by the index the camera reports. This goes
    // straight into the application's variable, so it remains after Cancel.
    if (*m_host.encoder_index == -1) *m_host.encoder_index = fallback;
    m_encoder->setCurrentIndex(*m_host.encoder_index);
  }
}

void CSheetSettings::LoadInterface() {
  // Without a bar_visible callback the boxes are all unchecked.
  for (int id : kInterfaceChecks) m_checks[id]->setChecked(m_host.bar_visible && m_host.bar_visible(id));
}

void CSheetSettings::LoadSpectral() {
  // Tells accept that the page's controls hold real values. Without it, the range box of a page
  // never opened would be empty, fail the check and block OK.
  m_spectralShown = true;
  const MultispectralSettings s = LoadMultispectralSettings(m_profile);
  // A stored depth other than 16 is shown as 8-bit.
  m_bitDepth->setCurrentIndex(s.bit_depth == 16 ? 0 : 1);
  m_method->setCurrentIndex(std::clamp(s.preview_method, 0, 2));
  m_edits[kExposureRange]->setText(QString::number(s.preview_exposure_range));
}

void CSheetSettings::accept() {
  MultispectralSettings spectral;
  // This check comes before the first save, so a refused entry leaves the profile and the camera
  // untouched.
  if (m_spectralShown) {
    bool ok = false;
    const int range = m_edits[kExposureRange]->text().trimmed().toInt(&ok);
    // Both limits are accepted: 10 and 1000 pass, while 9, 1001, an empty box and "12.5" are
    // refused.
    if (!ok || range < 10 || range > 1000) {
      m_tabs->setCurrentIndex(2);
      kp::ui::MessageBox(this, QStringLiteral("Please enter an integer between 10 and 1000."), QString(),
                         kp::ui::MB_OK | kp::ui::MB_ICONWARNING);
      m_edits[kExposureRange]->setFocus();
      return;
    }
    spectral.preview_exposure_range = range;
    spectral.bit_depth = m_bitDepth->currentIndex() == 0 ? 16 : 8;
    spectral.preview_method = m_method->currentIndex();
  }
  OperationPageValues v;
  v.field_count = DigitsValue(m_edits[kFields]);
  v.field_space = DigitsValue(m_edits[kMemory]);
  v.step_count = DigitsValue(m_edits[kSteps]);
  v.screen_gamma = DigitsValue(m_edits[kGamma]);
  v.time_limit = DigitsValue(m_edits[kTimeLimit]);
  v.live_on_top = m_checks[kOnTop]->isChecked() ? 1 : 0;
  v.still_measure = m_checks[kStillMeasure]->isChecked() ? 1 : 0;
  v.quick = m_checks[kQuick]->isChecked() ? 1 : 0;
  // SaveOperationValues clamps its own copy, but the camera below is given this one: an empty time
  // limit must reach it as 1, not 0.
  v = ClampOperationValues(v);
  SaveOperationValues(v, m_profile);
  // The time limit and the quick flag go to the running camera at once; without a camera they are
  // only saved.
  if (m_host.camera) {
    m_host.camera->ae_time_limit.store(static_cast<float>(v.time_limit));
    m_host.camera->SetVeryFast(v.quick);
  }
  if (m_spectralShown) SaveMultispectralSettings(spectral, m_profile);
  CDialog::accept();
}

}  // namespace kp
