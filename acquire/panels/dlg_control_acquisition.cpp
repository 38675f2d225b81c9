/*
 * Edits the still capture options and the alternate exposure and gain pair, both held in the
 * host's settings rather than in the panel. Data flows two ways: ShowControls copies settings to
 * controls, and ReadControls copies controls to settings. UpdateOptionStates begins with
 * ReadControls, so the controls must already show the settings when it is called, or stale control
 * values would overwrite them. Changes that affect which options can be combined go on through
 * ApplyOptionStates, whose outcome is shown in the boxes and their enabled states. Alternate edits
 * take a separate path, where they are clamped and, for long exposures, confirmed before being
 * stored.
 */
#include "acquire/panels/dlg_control_acquisition.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "acquire/model/alternates.h"
#include "acquire/model/capture_option_rules.h"
#include "pellcam/pellcam.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "workspace/controls/file_dialog.h"

namespace kp::acquire {

namespace {

// Builds a row of radio buttons whose group id is the position in texts, separate from the dialog
// control id. The group id is what gets stored in the options: for averaging, the button "8" has
// id 3, so average_level becomes 3, not 8.
QButtonGroup* Radios(QWidget* owner, QLayout* layout, int firstId, const QStringList& texts, int idStep = 1) {
  auto* group = new QButtonGroup(owner);
  for (int i = 0; i < texts.size(); ++i) {
    auto* radio = new QRadioButton(texts[i], owner);
    kp::ui::SetControlId(radio, firstId + i * idStep);
    group->addButton(radio, i);
    layout->addWidget(radio);
  }
  return group;
}

// Checks the button with the given index. An index without a button clears the group instead, so
// the panel then shows no choice.
void SetRadio(QButtonGroup* group, int index) {
  if (QAbstractButton* b = group->button(index)) {
    b->setChecked(true);
  } else if (QAbstractButton* checked = group->checkedButton()) {
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for that
    // one step and then restored.
    group->setExclusive(false);
    checked->setChecked(false);
    group->setExclusive(true);
  }
}

int Box(const QCheckBox* box) { return box->isChecked() ? 1 : 0; }

// Signals are blocked so that showing a stored value is not taken for a change to it. Any nonzero
// value counts as checked.
void SetBox(QCheckBox* box, int value) {
  const QSignalBlocker block(box);
  box->setChecked(value != 0);
}

}  // namespace

CDlgControlAcquisition::CDlgControlAcquisition(CWorkspaceHost& host, QWidget* parent)
    : CCameraPanel(host, 178, parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);

  auto* averageBox = new QGroupBox(QStringLiteral("Averaging"), this);
  auto* averageRow = new QHBoxLayout(averageBox);
  m_average = Radios(averageBox, averageRow, kAverage1, {"1", "2", "4", "8"});
  m_levelGroup = new QGroupBox(this);
  kp::ui::SetControlId(m_levelGroup, kLevelGroup);
  auto* resampleRow = new QHBoxLayout(m_levelGroup);
  m_resample = Radios(m_levelGroup, resampleRow, kResample1, {"1", "2", "3", "4"});
  layout->addWidget(averageBox);
  layout->addWidget(m_levelGroup);

  auto* toBox = new QGroupBox(QStringLiteral("To"), this);
  auto* toRow = new QVBoxLayout(toBox);
  m_to = new QButtonGroup(this);
  // These control ids are listed one by one because they are not evenly spaced; the group ids are
  // still 0, 1 and 2, the values kept in the option.
  const int toIds[3] = {kToFile, kToFieldGroup, kToBoth};
  const char* toTexts[3] = {"File", "Field Group", "Both"};
  for (int i = 0; i < 3; ++i) {
    auto* radio = new QRadioButton(QString::fromLatin1(toTexts[i]), toBox);
    kp::ui::SetControlId(radio, toIds[i]);
    m_to->addButton(radio, i);
    toRow->addWidget(radio);
  }
  layout->addWidget(toBox);

  auto* fileRow = new QHBoxLayout;
  m_fileName = MakeEdit(kFileName, true);
  m_choose = MakeButton(kChoose, QStringLiteral("..."));
  m_choose->setMaximumWidth(32);
  fileRow->addWidget(m_fileName, 1);
  fileRow->addWidget(m_choose);
  layout->addLayout(fileRow);

  auto box = [this, layout](int id, const char* text) {
    QCheckBox* b = MakeCheckBox(id, QString::fromLatin1(text));
    layout->addWidget(b);
    return b;
  };
  m_fullField = box(kFullField, "Capture full field");
  m_preview = box(kPreview, "Preview captured image");
  m_verify = box(kVerify, "Verify file name");
  m_increment = box(kIncrement, "Auto increment file name");
  m_bit16 = box(kBit16, "Capture 16-bit file format");
  m_snapshot = box(kSnapshot, "Use snapshot mode");
  // The doubled ampersand shows as a single one; a lone ampersand would mark a shortcut key
  // instead.
  m_alternate = box(kAlternate, "Use alternate exposure && gain");

  auto* alt = new QGridLayout;
  m_alternates = new QComboBox(this);
  kp::ui::SetControlId(m_alternates, kAlternateList);
  m_alternates->setEditable(true);
  // Enter in the editable list does not add the typed text as a row; rows come from the settings
  // through FillAlternates.
  m_alternates->setInsertPolicy(QComboBox::NoInsert);
  m_alternateExposure = MakeEdit(kAlternateExposure);
  m_alternateGain = MakeEdit(kAlternateGain);
  m_maxExposure = MakeEdit(kMaxExposure, true);
  m_maxGain = MakeEdit(kMaxGain, true);
  m_addAlternate = MakeButton(kAddAlternate, QStringLiteral("Add"));
  m_removeAlternate = MakeButton(kRemoveAlternate, QStringLiteral("Remove"));
  for (QLineEdit* e : {m_alternateExposure, m_alternateGain, m_maxExposure, m_maxGain}) e->setFixedWidth(64);
  alt->addWidget(m_alternates, 0, 0, 1, 3);
  alt->addWidget(m_alternateExposure, 1, 0);
  alt->addWidget(new QLabel(QStringLiteral("ms x"), this), 1, 1, Qt::AlignCenter);
  alt->addWidget(m_alternateGain, 1, 2);
  alt->addWidget(m_maxExposure, 2, 0);
  alt->addWidget(m_maxGain, 2, 2);
  alt->addWidget(m_addAlternate, 3, 0);
  alt->addWidget(m_removeAlternate, 3, 2);
  layout->addLayout(alt);

  // Averaging, resampling, destination and full field can affect what else is possible, so their
  // handlers also refresh the option states. idClicked reports user clicks, so SetRadio does not
  // trigger these handlers.
  connect(m_average, &QButtonGroup::idClicked, this, [this](int) {
    if (!Camera()) return;
    ReadControls();
    UpdateOptionStates();
  });
  connect(m_resample, &QButtonGroup::idClicked, this, [this](int) {
    if (!Camera()) return;
    ReadControls();
    UpdateOptionStates();
  });
  connect(m_to, &QButtonGroup::idClicked, this, [this](int) {
    if (!Camera()) return;
    ReadControls();
    UpdateOptionStates();
  });
  connect(m_fullField, &QCheckBox::clicked, this, [this] {
    if (!Camera()) return;
    ReadControls();
    UpdateOptionStates();
  });
  // These switches are simply stored; no other control's state is recomputed when one is clicked.
  for (QCheckBox* b : {m_preview, m_verify, m_increment, m_bit16, m_snapshot, m_alternate}) {
    connect(b, &QCheckBox::clicked, this, [this] {
      if (Camera()) ReadControls();
    });
  }
  connect(m_choose, &QPushButton::clicked, this, [this] { OnChooseFile(); });
  connect(m_addAlternate, &QPushButton::clicked, this, [this] { OnAddAlternate(); });
  connect(m_removeAlternate, &QPushButton::clicked, this, [this] { OnRemoveAlternate(); });
  connect(m_alternates, &QComboBox::activated, this, [this](int index) { OnSelectAlternate(index); });
  // editingFinished arrives on Enter and on loss of focus, so moving from the exposure edit to the
  // gain edit already applies the pair.
  connect(m_alternateExposure, &QLineEdit::editingFinished, this, [this] { ApplyAlternateEdits(); });
  connect(m_alternateGain, &QLineEdit::editingFinished, this, [this] { ApplyAlternateEdits(); });
}

CaptureOptions& CDlgControlAcquisition::Options() const { return Host().Settings().capture_options; }

void CDlgControlAcquisition::OnInitDialog() {
  Translate();
  Refresh();
}

// The limits are read back from the two read-only fields, so they are valid only after Refresh has
// filled those with a camera present, and they have the precision of the displayed text.
float CDlgControlAcquisition::MaxAlternateExposure() const { return static_cast<float>(ReadNumber(m_maxExposure)); }
float CDlgControlAcquisition::MaxAlternateGain() const { return static_cast<float>(ReadNumber(m_maxGain)); }

// Loads the whole panel from the settings and the camera. ShowControls has to come before
// UpdateOptionStates, which reads the controls back into the settings. The group title is updated
// even without a camera.
void CDlgControlAcquisition::Refresh() {
  pellcam::CPellixVision* cam = Camera();
  if (!cam) {
    setEnabled(false);
  } else {
    setEnabled(true);
    ShowControls();
    ShowAlternate();
    FillAlternates();
    ShowText(m_maxExposure, FloatText(cam->model_max_exposure));
    ShowText(m_maxGain, FloatText(cam->maximum.gain));
    MakeFileName(false);
    UpdateOptionStates();
  }
  UpdateModeLabel();
}

void CDlgControlAcquisition::ShowControls() {
  const CaptureOptions& o = Options();
  SetRadio(m_average, o.average_level);
  SetRadio(m_resample, o.resample_level);
  SetRadio(m_to, o.to);
  SetBox(m_fullField, o.full_field);
  SetBox(m_preview, o.preview);
  SetBox(m_verify, o.verify_file_name);
  SetBox(m_increment, o.increment_file_name);
  SetBox(m_bit16, o.bit16);
  SetBox(m_snapshot, o.snapshot);
  SetBox(m_alternate, o.alternate);
}

// Copies every option control into the settings. checkedId is -1 when no radio button is checked,
// and max turns that into 0, so a stored index that matched no button becomes the first choice
// here.
void CDlgControlAcquisition::ReadControls() {
  CaptureOptions& o = Options();
  o.average_level = std::max(m_average->checkedId(), 0);
  o.resample_level = std::max(m_resample->checkedId(), 0);
  o.to = std::max(m_to->checkedId(), 0);
  o.full_field = Box(m_fullField);
  o.preview = Box(m_preview);
  o.verify_file_name = Box(m_verify);
  o.increment_file_name = Box(m_increment);
  o.bit16 = Box(m_bit16);
  o.snapshot = Box(m_snapshot);
  o.alternate = Box(m_alternate);
}

// Builds both names in one call, using m_exists to test for existing files. Even for a recording
// the field shows the still name, while the video name is returned.
std::string CDlgControlAcquisition::MakeFileName(bool video) {
  const CaptureFileNames names = MakeCaptureFileNames(Options(), video, m_exists);
  ShowText(m_fileName, QString::fromStdString(names.still));
  return video ? names.video : names.still;
}

void CDlgControlAcquisition::UpdateModeLabel() {
  const pellcam::CPellixVision* cam = Camera();
  // Without a camera the title is the same as for a camera whose shift_kind is 0.
  m_levelGroup->setTitle(LoadText(cam && cam->shift_kind != 0 ? 61151 : 61152));
}

// Brings the options and the controls into agreement with what the camera's shift_kind permits. It
// does nothing without a camera.
void CDlgControlAcquisition::UpdateOptionStates() {
  pellcam::CPellixVision* cam = Camera();
  if (!cam) return;
  // The latest clicks must be in the options before ApplyOptionStates judges them.
  ReadControls();
  CaptureOptions& o = Options();
  const OptionStates s = ApplyOptionStates(o, cam->shift_kind);
  // The three switches are shown again from the options, so that a value changed by
  // ApplyOptionStates does not linger in its box and get read back by the next ReadControls.
  SetBox(m_bit16, o.bit16);
  m_bit16->setEnabled(s.bit16_possible);
  SetBox(m_alternate, o.alternate);
  m_alternate->setEnabled(s.alternate_possible);
  SetBox(m_snapshot, o.snapshot);
  m_snapshot->setEnabled(s.snapshot_possible);
  for (QAbstractButton* b : m_average->buttons()) b->setEnabled(s.levels_enabled);
  for (QAbstractButton* b : m_resample->buttons()) b->setEnabled(s.levels_enabled);
  for (QAbstractButton* b : m_to->buttons()) b->setEnabled(true);
  m_choose->setEnabled(true);
  m_verify->setEnabled(true);
  m_increment->setEnabled(true);
  m_fileName->show();
}

// Offers the current folder, name and extension in the file dialog, and passes the result to
// AcceptChosenFile. Cancelling changes nothing.
void CDlgControlAcquisition::OnChooseFile() {
  if (!Camera()) return;
  const CaptureOptions& o = Options();
  const bool sixteen = o.bit16 != 0;
  const QString ext = QString::fromStdString(o.extension);
  QString filter = sixteen ? QStringLiteral("TIFF (*.tif)|*.tif||")
                           : QStringLiteral("PELLIX DADAVAV (*.kpf)|*.kpf|Windows Bitmap (*.bmp)|*.bmp|"
                                            "JPEG (*.jpg)|*.jpg|TIFF (*.tif)|*.tif||");
  // Filter indexes count from 1. In 16-bit mode the single TIFF entry is index 1.
  int index = 1;
  if (!sixteen) {
    const QStringList order = {"kpf", "bmp", "jpg", "tif", "raw"};
    // The order follows the filter entries: "bmp" is at position 1 and gives index 2, "tif" gives
    // 4. An extension not in the list yields -1 + 1 = 0, which max raises to the first entry.
    index = std::max(1, static_cast<int>(order.indexOf(ext)) + 1);
  }
  CFileDialogEx dialog(false, ext, QString::fromStdString(o.name), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter,
                       this);
  dialog.m_ofn.nFilterIndex = index;
  dialog.m_ofn.lpstrInitialDir = QString::fromStdString(o.folder);
  if (dialog.DoModal() != kp::ui::IDOK) return;
  AcceptChosenFile(dialog.GetPathName());
}

// Splits a path into the folder, name and extension options. For "/data/run.a.tif" the folder is
// "/data/", the name "run.a" and the extension "tif", as only the last dot separates the suffix.
void CDlgControlAcquisition::AcceptChosenFile(const QString& path) {
  const QFileInfo info(path);
  const std::string ext = info.suffix().toStdString();
  // An extension that is not a capture extension rejects the whole path before any option is
  // touched.
  if (!IsCaptureExtension(ext)) return;
  CaptureOptions& o = Options();
  QString folder = info.absolutePath();
  // absolutePath normally has no slash at its end, but does for a root folder, so one is added
  // only where it is missing.
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  o.folder = folder.toStdString();
  o.name = info.completeBaseName().toStdString();
  o.extension = ext;
  o.count = 1000000;
  // The name is rebuilt after all its parts are stored, so the field shows the new choice.
  MakeFileName(false);
  UpdateOptionStates();
}

void CDlgControlAcquisition::ShowAlternate() {
  const CameraSettings& c = Host().Settings().camera;
  ShowText(m_alternateExposure, FloatText(c.alternate_exposure_time));
  ShowText(m_alternateGain, FloatText(c.alternate_gain));
}

// Refills the list from the stored pairs and leaves it with no selection and an empty edit text.
// Adding the first item can select it, so the selection is cleared explicitly at the end.
void CDlgControlAcquisition::FillAlternates() {
  const QSignalBlocker block(m_alternates);
  m_alternates->clear();
  for (const CAlternate& p : Host().Settings().camera.alternates)
    m_alternates->addItem(QString::fromStdString(p.title));
  m_alternates->setCurrentIndex(-1);
  m_alternates->setEditText(QString());
}

// Hands the typed title and values to AddAlternate together with the current limits, then reloads
// the edits and the list from the settings.
void CDlgControlAcquisition::OnAddAlternate() {
  if (!Camera()) return;
  CameraSettings& c = Host().Settings().camera;
  const std::string name = m_alternates->currentText().toStdString();
  AddAlternate(c, name, static_cast<float>(ReadNumber(m_alternateExposure)),
               static_cast<float>(ReadNumber(m_alternateGain)), {MaxAlternateExposure(), MaxAlternateGain()});
  ShowAlternate();
  FillAlternates();
  const QSignalBlocker block(m_alternates);
  // FillAlternates has just cleared the selection, so the last row is selected afterwards; an
  // empty list gives -1, which means none.
  m_alternates->setCurrentIndex(m_alternates->count() - 1);
}

// Acts on the selected row and does nothing without one. The exposure and gain edits keep their
// values, since only the list is refilled.
void CDlgControlAcquisition::OnRemoveAlternate() {
  if (!Camera()) return;
  const int index = m_alternates->currentIndex();
  if (index < 0) return;
  RemoveAlternate(Host().Settings().camera, index);
  FillAlternates();
}

void CDlgControlAcquisition::OnSelectAlternate(int index) {
  if (!Camera()) return;
  // The edits are reloaded only when SelectAlternate reports success; otherwise they stay as they
  // were.
  if (SelectAlternate(Host().Settings().camera, index)) ShowAlternate();
}

// Takes both edits as one pair, limits them to the camera's maximums and stores them. OnOk and
// OnCancel come here too, so cancelling also applies what was typed.
void CDlgControlAcquisition::ApplyAlternateEdits() {
  if (!Camera()) return;
  float exposure = static_cast<float>(ReadNumber(m_alternateExposure));
  float gain = static_cast<float>(ReadNumber(m_alternateGain));
  ClampAlternate(exposure, gain, {MaxAlternateExposure(), MaxAlternateGain()});
  CameraSettings& c = Host().Settings().camera;
  // Enter in an edit ends its editing and then reaches the panel: a value
  // already confirmed is not asked about twice.
  if (exposure > kLongExposureMs && exposure != c.alternate_exposure_time) {
    // The question states the exposure in seconds, so 90000 ms reads "90.0s, ". Any answer but Yes
    // replaces the exposure with kFallbackExposureMs; the gain is kept.
    const QString text = LoadText(62046) + QString::asprintf("%.1fs, ", exposure / 1000.0) + LoadText(62047);
    if (kp::ui::MessageBox(this, text, QString(), kp::ui::MB_YESNO) != kp::ui::IDYES) exposure = kFallbackExposureMs;
  }
  c.alternate_exposure_time = exposure;
  c.alternate_gain = gain;
  // Showing the stored pair replaces the typed text, so a clamped or replaced value becomes
  // visible.
  ShowAlternate();
  const QSignalBlocker block(m_alternates);
  m_alternates->setEditText(QString());
}

}  // namespace kp::acquire
