/*
 * Connects the overlay controls to the engine the dialog owns. A click runs a handler that copies
 * the state of the controls into the engine's switches, starts or stops the engine, and then
 * raises events with the state that resulted. File choices pass through chooseFile to the engine's
 * loaders, and a path is stored only after its bitmap has loaded. SetSettings works the other way
 * round: it fills the engine first, then the controls, and ends in EnableOverlay, which reads the
 * controls again.
 */
#include "capture/tools/bitmap_overlay_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "capture/tools/files/start_folder.h"
#include "platform/ui/message_box.h"

namespace kp::capture {

using kp::ui::MessageBox;

// The engine is built in the initializer list, so it exists before a control or a connection can
// reach it.
CBitmapOverlayDlg::CBitmapOverlayDlg(QWidget* parent, KORCAM_HANDLE camera, EngineSdk* sdk, EngineEnv env)
    : kp::ui::CDialog(IDD, parent), m_engine(std::make_unique<CBitmapOverlayEngine>(camera, sdk, std::move(env))) {
  setWindowTitle(QStringLiteral("Overlay"));
  setObjectName(QStringLiteral("bitmapOverlayDialog"));
  // Overlay pixels of this colour are skipped by the engine's blending, so white areas of the
  // bitmap show the camera image.
  m_engine->SetKeyColour(255, 255, 255);
  // A cancelled file dialog returns an empty string, which OnOpenOverlay and OnOpenAlpha take as
  // "nothing chosen".
  chooseFile = [this](const QString& filter) {
    return QFileDialog::getOpenFileName(this, QString(), StartFolder(QString(), QStandardPaths::PicturesLocation),
                                        filter, nullptr, QFileDialog::ReadOnly);
  };

  auto* layout = new QVBoxLayout(this);
  auto* use = kp::ui::MakeControl<QCheckBox>(this, "Use bitmap overlay", IDC_USE_OVERLAY);
  layout->addWidget(use);
  auto* fileRow = new QHBoxLayout;
  auto* open = kp::ui::MakeControl<QPushButton>(this, "Open File", IDC_OVERLAY_OPEN);
  m_overlayPathLabel = new QLabel(this);
  kp::ui::SetControlId(m_overlayPathLabel, IDC_OVERLAY_PATH);
  m_overlayPathLabel->setMinimumWidth(260);
  fileRow->addWidget(open);
  fileRow->addWidget(m_overlayPathLabel, 1);
  layout->addLayout(fileRow);
  auto* where = new QHBoxLayout;
  auto* onPreview = kp::ui::MakeControl<QCheckBox>(this, "On Preview", IDC_ON_PREVIEW);
  auto* onCapture = kp::ui::MakeControl<QCheckBox>(this, "On Capture", IDC_ON_CAPTURE);
  where->addWidget(onPreview);
  where->addWidget(onCapture);
  layout->addLayout(where);
  auto* position = new QGroupBox(QStringLiteral("Position:"), this);
  auto* grid = new QGridLayout(position);
  auto* positions = new QButtonGroup(this);
  // The button's index carries its place: i / 3 is the row and i % 3 the column, so index 5 sits
  // in the middle row on the right. OnPosition and SetSettings rely on the same order of
  // kPositionIds.
  for (int i = 0; i < 9; ++i) {
    auto* b = new QRadioButton(position);
    kp::ui::SetControlId(b, kPositionIds[i]);
    positions->addButton(b);
    grid->addWidget(b, i / 3, i % 3);
    connect(b, &QRadioButton::clicked, this, [this] { OnPosition(); });
  }
  layout->addWidget(position);
  auto* alpha = kp::ui::MakeControl<QCheckBox>(this, "Use alpha blending", IDC_USE_ALPHA);
  layout->addWidget(alpha);
  auto* valueRow = new QHBoxLayout;
  auto* byValue = kp::ui::MakeControl<QRadioButton>(this, "Value :", IDC_ALPHA_VALUE);
  m_alphaEdit = new QLineEdit(this);
  kp::ui::SetControlId(m_alphaEdit, IDC_ALPHA_EDIT);
  auto* apply = kp::ui::MakeControl<QPushButton>(this, "Apply", IDC_APPLY);
  valueRow->addWidget(byValue);
  valueRow->addWidget(m_alphaEdit);
  valueRow->addWidget(apply);
  layout->addLayout(valueRow);
  auto* bitmapRow = new QHBoxLayout;
  auto* byBitmap = kp::ui::MakeControl<QRadioButton>(this, "From Bitmap", IDC_ALPHA_BITMAP);
  auto* alphaOpen = kp::ui::MakeControl<QPushButton>(this, "Open File", IDC_ALPHA_OPEN);
  m_alphaPathLabel = new QLabel(this);
  kp::ui::SetControlId(m_alphaPathLabel, IDC_ALPHA_PATH);
  bitmapRow->addWidget(byBitmap);
  bitmapRow->addWidget(alphaOpen);
  bitmapRow->addWidget(m_alphaPathLabel, 1);
  layout->addLayout(bitmapRow);
  auto* close = kp::ui::MakeControl<QPushButton>(this, "Close", IDC_CLOSE);
  layout->addWidget(close, 0, Qt::AlignRight);
  // With autoDefault off, a focused button ignores Enter and the key reaches keyPressEvent, which
  // applies the alpha value.
  for (QPushButton* b : {open, alphaOpen, apply, close}) b->setAutoDefault(false);

  // The connections use clicked and not toggled: setChecked emits toggled but not clicked, so
  // SetCheck can change a box from code without running these handlers again.
  connect(use, &QCheckBox::clicked, this, [this] { OnUseOverlay(); });
  connect(onPreview, &QCheckBox::clicked, this, [this](bool on) {
    EnableOverlay(1);
    // The box is read again instead of using the signal's argument, because EnableOverlay ticks it
    // again when the engine could not be stopped.
    EventMenuItemCheckPreview.Raise(IsChecked(IDC_ON_PREVIEW) ? 1 : 0);
    (void)on;
  });
  connect(onCapture, &QCheckBox::clicked, this, [this] {
    EnableOverlay(1);
    EventMenuItemCheckCapture.Raise(IsChecked(IDC_ON_CAPTURE) ? 1 : 0);
  });
  connect(alpha, &QCheckBox::clicked, this, [this] {
    ApplyAlpha();
    // Raised after ApplyAlpha, which clears the box when no alpha bitmap has been chosen; the menu
    // then gets 0.
    EventMenuItemCheckAlpha.Raise(IsChecked(IDC_USE_ALPHA) ? 1 : 0);
  });
  connect(byValue, &QRadioButton::clicked, this, [this] { ApplyAlpha(); });
  connect(byBitmap, &QRadioButton::clicked, this, [this] { ApplyAlpha(); });
  connect(open, &QPushButton::clicked, this, [this] { OnOpenOverlay(); });
  connect(alphaOpen, &QPushButton::clicked, this, [this] { OnOpenAlpha(); });
  connect(apply, &QPushButton::clicked, this, [this] { OnApply(); });
  connect(close, &QPushButton::clicked, this, [this] {
    // A refused value shows its message and puts the engine's value back into the edit, and the
    // dialog is hidden all the same.
    OnApply();
    hide();
  });
}

CBitmapOverlayDlg::~CBitmapOverlayDlg() {
  // When Detach returns 0 the engine is given up and not deleted, so it outlives the dialog and
  // pointers to it stay valid. Otherwise the unique_ptr deletes it as usual.
  if (m_engine && m_engine->Detach() == 0) (void)m_engine.release();
}

void CBitmapOverlayDlg::OnInitDialog() { m_alphaEdit->setFocus(); }

void CBitmapOverlayDlg::keyPressEvent(QKeyEvent* event) {
  // Both Enter keys end here, and so does Esc below; passing them on would start the base dialog's
  // own handling of these keys.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    OnApply();
    return;
  }
  if (event->key() == Qt::Key_Escape) return;
  kp::ui::CDialog::keyPressEvent(event);
}

bool CBitmapOverlayDlg::UseOverlayChecked() const { return IsChecked(IDC_USE_OVERLAY); }

void CBitmapOverlayDlg::SetCheck(int id, bool on) {
  // The cast gives null for an id that is missing or is not a button, and the call then does
  // nothing; IsChecked reports such an id as not checked.
  if (auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(id))) b->setChecked(on);
}

bool CBitmapOverlayDlg::IsChecked(int id) const {
  const auto* b = qobject_cast<const QAbstractButton*>(GetDlgItem(id));
  return b && b->isChecked();
}

QString CBitmapOverlayDlg::AlphaText() const { return QString::asprintf("%.2f", m_engine->GetAlpha()); }

void CBitmapOverlayDlg::ShowPath(QLabel* label, const std::string& path) {
  const QString text = QString::fromStdString(path);
  label->setToolTip(text);
  // Before the first layout the label can be narrower than its minimum width, and the path would
  // be shortened too much. The tooltip keeps the full path.
  const int width = std::max(label->width(), label->minimumWidth());
  label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, width));
}

void CBitmapOverlayDlg::EnableControls(bool used) {
  for (int id : {IDC_ON_PREVIEW, IDC_ON_CAPTURE, IDC_USE_ALPHA})
    if (QWidget* w = GetDlgItem(id)) w->setEnabled(used);
}

// Brings the engine in line with the three check boxes. The engine runs only when both the overlay
// and "On Preview" are ticked; in the other cases Stop is called, and "On Capture" is merely
// recorded.
void CBitmapOverlayDlg::EnableOverlay(int askForBitmap) {
  bool use = IsChecked(IDC_USE_OVERLAY);
  if (use && askForBitmap && m_engine->overlayPath.empty()) {
    OnOpenOverlay();
    // The path is still empty when the choice was cancelled or the bitmap failed to load; the
    // overlay is then switched off again.
    if (m_engine->overlayPath.empty()) {
      use = false;
      SetCheck(IDC_USE_OVERLAY, false);
    }
  }
  // The switches are stored before Start, so the engine starts with the current choices.
  m_engine->useOverlay = use ? 1 : 0;
  m_engine->onPreview = IsChecked(IDC_ON_PREVIEW) ? 1 : 0;
  m_engine->onCapture = IsChecked(IDC_ON_CAPTURE) ? 1 : 0;
  if (use && m_engine->onPreview.load()) {
    m_engine->Start();
  } else if (m_engine->Stop() == -2) {
    // The preview callback is still registered and running: show it as on.
    m_engine->onPreview = 1;
    SetCheck(IDC_ON_PREVIEW, true);
  }
}

void CBitmapOverlayDlg::OnUseOverlay() {
  EnableOverlay(1);
  // Read after EnableOverlay, which may have removed the tick.
  const bool used = IsChecked(IDC_USE_OVERLAY);
  // The Enable events carry the inverse of the box: 0 while the overlay is used and 1 while it is
  // not. SetSettings follows the same convention.
  EventMenuItemEnablePreview.Raise(!used);
  EventMenuItemEnableCapture.Raise(!used);
  EventMenuItemEnableAlpha.Raise(!used);
  EnableControls(used);
  EventMenuItemCheckOverlay.Raise(used ? 1 : 0);
  m_alphaEdit->setFocus();
}

// Chooses between three states: alpha off, one value for the whole bitmap, or one value per pixel
// from the alpha bitmap. The box and the engine's alphaBlendingOn must agree on return, since
// callers read the box for the menu.
void CBitmapOverlayDlg::ApplyAlpha() {
  const bool on = IsChecked(IDC_USE_ALPHA);
  const bool byValue = IsChecked(IDC_ALPHA_VALUE);
  m_engine->alphaBlendingOn = on ? 1 : 0;
  m_engine->alphaFromValue = byValue ? 1 : 0;
  if (!on) {
    m_engine->AlphaOff();
  } else if (byValue) {
    // Shows the value the engine holds; a number typed but not applied is dropped, because only
    // OnApply passes the edit's text on.
    m_alphaEdit->setText(AlphaText());
    m_engine->SetAlphaMode(1);
  } else if (m_engine->alphaPath.empty()) {
    MessageBox(nullptr, QStringLiteral("Cannot apply bitmap alpha blending since no bitmap file selected"),
               QStringLiteral("Error - Alpha blending"));
    // Without an alpha bitmap the request is undone in the box, the switch and the engine.
    SetCheck(IDC_USE_ALPHA, false);
    m_engine->alphaBlendingOn = 0;
    m_engine->AlphaOff();
  } else {
    m_engine->SetAlphaMode(0);
  }
}

void CBitmapOverlayDlg::OnApply() {
  const QString text = m_alphaEdit->text().trimmed();
  bool ok = false;
  const double value = text.toDouble(&ok);
  // Empty text fails the conversion; 0 and 100 themselves are accepted.
  if (!ok || value < 0.0 || value > 100.0) {
    MessageBox(this, QStringLiteral("Please enter a alpha blending value between 0.0 and 100.0."),
               QStringLiteral("ERROR"));
    m_alphaEdit->setText(AlphaText());
    return;
  }
  m_engine->SetAlpha(static_cast<float>(value));
}

void CBitmapOverlayDlg::OnOpenOverlay() {
  const QString chosen = chooseFile ? chooseFile(QStringLiteral("Overlay Bitmap file (*.bmp)")) : QString();
  std::string path;
  if (!chosen.isEmpty()) {
    path = chosen.toStdString();
    // A negative result leaves the earlier bitmap, label and path in place. 0 is accepted: the
    // overlay did load, and only the alpha bitmap no longer matches its size.
    if (m_engine->LoadOverlayBitmap(path) < 0) return;
    ShowPath(m_overlayPathLabel, path);
    m_engine->overlayPath = path;
  }
  if (setSharedOverlayPath) setSharedOverlayPath(path);
  EventLoadedBitmapPath.Raise(1);
}

void CBitmapOverlayDlg::OnOpenAlpha() {
  const QString chosen = chooseFile ? chooseFile(QStringLiteral("Alpha Blending Bitmap file (*.bmp)")) : QString();
  if (chosen.isEmpty()) return;
  const std::string path = chosen.toStdString();
  const int32_t r = m_engine->LoadAlphaBitmap(path);
  // -2 means the engine did not become idle in time; nothing was loaded and the choices stay as
  // they are.
  if (r == -2) return;
  if (r == 1) {
    m_engine->alphaPath = path;
    ShowPath(m_alphaPathLabel, path);
    return;
  }
  // 0 also comes back when no overlay bitmap is loaded yet, as there is no size to match.
  MessageBox(this,
             r == 0 ? QStringLiteral("Cannot load alpha blending bitmap since it has different dimension from the "
                                     "overlay bitmap")
                    : QStringLiteral("Wrong bitmap format"),
             QStringLiteral("Error - Load Bitmap"));
  SetCheck(IDC_ALPHA_VALUE, true);
  SetCheck(IDC_ALPHA_BITMAP, false);
  // Called directly because SetCheck emits no clicked signal.
  ApplyAlpha();
}

void CBitmapOverlayDlg::OnPosition() {
  // Index 5 (id 1067) gives SetPlacement(2, 1): right, middle.
  for (int i = 0; i < 9; ++i)
    if (IsChecked(kPositionIds[i])) m_engine->SetPlacement(i % 3, i / 3);
}

// The order matters: engine values first, since AlphaText and the ticks are taken from them; then
// the ticks, since EnableOverlay reads them at the end.
void CBitmapOverlayDlg::SetSettings(int useOverlay, int alphaFromValue, float alphaPercent, int horizontal,
                                    int vertical, int alphaBlending, int onPreview, int onCapture,
                                    const std::string& overlayPath, const std::string& alphaPath) {
  CBitmapOverlayEngine& e = *m_engine;
  e.useOverlay = useOverlay ? 1 : 0;
  e.alphaFromValue = alphaFromValue ? 1 : 0;
  e.SetAlpha(alphaPercent);
  e.SetPlacement(horizontal, vertical);
  e.alphaBlendingOn = alphaBlending ? 1 : 0;
  e.onPreview = onPreview ? 1 : 0;
  e.onCapture = onCapture ? 1 : 0;
  e.overlayPath = overlayPath;
  e.alphaPath = alphaPath;
  // Stopped while the settings change; EnableOverlay below starts it again if the preview overlay
  // is wanted.
  e.Stop();
  m_alphaEdit->setText(AlphaText());
  const bool used = e.useOverlay.load() != 0;
  EventMenuItemEnablePreview.Raise(!used);
  EventMenuItemEnableCapture.Raise(!used);
  EventMenuItemEnableAlpha.Raise(!used);
  SetCheck(IDC_USE_OVERLAY, used);
  EnableControls(used);
  SetCheck(IDC_ON_PREVIEW, e.onPreview.load() != 0);
  SetCheck(IDC_ON_CAPTURE, e.onCapture.load() != 0);
  SetCheck(IDC_USE_ALPHA, e.alphaBlendingOn.load() != 0);
  EventMenuItemCheckOverlay.Raise(used);
  EventMenuItemCheckOverlay.Raise(used);
  EventMenuItemCheckPreview.Raise(e.onPreview.load());
  EventMenuItemCheckCapture.Raise(e.onCapture.load());
  EventMenuItemCheckAlpha.Raise(e.alphaBlendingOn.load());
  SetCheck(e.alphaFromValue.load() ? IDC_ALPHA_VALUE : IDC_ALPHA_BITMAP, true);
  // The same limits as in SetPlacement keep the index within 0 to 8: horizontal 7, vertical 1
  // gives 1 * 3 + 2 = 5.
  const int h = std::clamp(horizontal, 0, 2), v = std::clamp(vertical, 0, 2);
  SetCheck(kPositionIds[v * 3 + h], true);
  ShowPath(m_overlayPathLabel, overlayPath);
  if (!overlayPath.empty()) e.LoadOverlayBitmap(overlayPath);
  ShowPath(m_alphaPathLabel, alphaPath);
  if (e.alphaBlendingOn.load())
    e.SetAlphaMode(e.alphaFromValue.load());
  else
    e.AlphaOff();
  // 0 keeps a restore from opening a file dialog when no overlay path was saved.
  EnableOverlay(0);
  m_alphaEdit->setFocus();
}

}  // namespace kp::capture
