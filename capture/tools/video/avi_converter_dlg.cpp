/*
 * Converts an existing raw movie into an AVI file chosen by the user. Input, output and kind are
 * held in members, which SetSettings fills and UpdateControls copies to the widgets. OnConvert
 * reads the widgets back, asks for what is missing, confirms an overwrite and runs the SDK's
 * conversion while a progress window is up. Closing only hides the dialog, so the last values stay
 * available through GetSettings.
 */
#include "capture/tools/video/avi_converter_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "capture/tools/video/avi_capture_progress.h"
#include "capture/tools/video/movie_ui.h"
#include "platform/ui/message_box.h"

namespace kp::capture {
namespace {

// One output format: its list text, the message shown while converting, and the number the SDK
// knows it by.
struct Kind {
  const char* text;
  const char* progress;
  int32_t sdk;
};
// The position is the list index and the value of m_kind. The raw kind is absent, so 24-bit is 0
// here but 1 in the capture dialog. OnConvert's limit of 3 must change along with the number of
// rows.
const Kind kKinds[] = {
    {"24-bit Standard AVI", "Converting AVI file to a standard format. Please be patient.", KORCAM_MOVIE_AVI24},
    {"32-bit Standard AVI", "Converting KVI file to an AVI standard format. Please be patient.", KORCAM_MOVIE_AVI32},
    {"XVid AVI", "Converting KVI file to the Xvid format. Please be patient.", KORCAM_MOVIE_XVID}};

}  // namespace

CAVIConverterDlg::CAVIConverterDlg(QWidget* parent, KORCAM_HANDLE camera)
    : kp::ui::CDialog(IDD_AVI_CONVERTER, parent), m_camera(camera) {
  setWindowTitle(QStringLiteral("AVI Convert"));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Input File Name: (8-bit raw *.kvi file)"), this), 0, 0, 1, 2);
  m_inputBox = new QLineEdit(this);
  m_inputBox->setMinimumWidth(320);
  kp::ui::SetControlId(m_inputBox, IDC_INPUT);
  grid->addWidget(m_inputBox, 1, 0);
  auto* browseIn = new QPushButton(QStringLiteral("&Browse..."), this);
  kp::ui::SetControlId(browseIn, IDC_BROWSE_INPUT);
  grid->addWidget(browseIn, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Output File Name: (*.avi file)"), this), 2, 0, 1, 2);
  m_outputBox = new QLineEdit(this);
  kp::ui::SetControlId(m_outputBox, IDC_OUTPUT);
  grid->addWidget(m_outputBox, 3, 0);
  auto* browseOut = new QPushButton(QStringLiteral("B&rowse..."), this);
  kp::ui::SetControlId(browseOut, IDC_BROWSE_OUTPUT);
  grid->addWidget(browseOut, 3, 1);
  grid->addWidget(new QLabel(QStringLiteral("Video File Type:"), this), 4, 0, 1, 2);
  m_kindList = new QComboBox(this);
  kp::ui::SetControlId(m_kindList, IDC_KIND);
  grid->addWidget(m_kindList, 5, 0);
  layout->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  auto* convert = new QPushButton(QStringLiteral("Convert &AVI"), this);
  kp::ui::SetControlId(convert, IDC_CONVERT);
  auto* close = new QPushButton(QStringLiteral("&Close"), this);
  kp::ui::SetControlId(close, IDC_CLOSE);
  buttons->addStretch();
  buttons->addWidget(convert);
  buttons->addWidget(close);
  layout->addLayout(buttons);

  connect(browseIn, &QPushButton::clicked, this, [this] { OnBrowseInput(); });
  connect(browseOut, &QPushButton::clicked, this, [this] { OnBrowseOutput(); });
  // Keeps m_kind in step with the user's choice, so OnClose has no need to read the list.
  connect(m_kindList, &QComboBox::activated, this, [this](int i) { m_kind = i; });
  connect(convert, &QPushButton::clicked, this, [this] { OnConvert(); });
  connect(close, &QPushButton::clicked, this, [this] { OnClose(); });
}

// The list must be filled before UpdateControls runs, since it selects m_kind only within the
// list's count.
void CAVIConverterDlg::OnInitDialog() {
  m_kindList->clear();
  for (const Kind& k : kKinds) m_kindList->addItem(QString::fromLatin1(k.text));
  m_kindList->setCurrentIndex(0);
  UpdateControls();
}

// Only stores the values; the widgets show them after OnInitDialog or UpdateControls.
void CAVIConverterDlg::SetSettings(const QString& input, const QString& output, int32_t kind) {
  m_input = input;
  m_output = output;
  m_kind = kind;
}

// Typed names appear here only once OnConvert or OnClose has copied them from the boxes; InputText
// and OutputText read the boxes directly.
void CAVIConverterDlg::GetSettings(QString& input, QString& output, int32_t& kind) const {
  input = m_input;
  output = m_output;
  kind = m_kind;
}

void CAVIConverterDlg::UpdateControls() {
  m_inputBox->setText(m_input);
  m_outputBox->setText(m_output);
  // A kind outside 0 to 2 selects nothing, and OnConvert then returns 0.
  m_kindList->setCurrentIndex(m_kind >= 0 && m_kind < m_kindList->count() ? m_kind : -1);
}

QString CAVIConverterDlg::InputText() const { return m_inputBox->text(); }
QString CAVIConverterDlg::OutputText() const { return m_outputBox->text(); }

void CAVIConverterDlg::OnBrowseInput() {
  const QString chosen = MovieFiles().AskOpen(this, QStringLiteral("Movie Raw Files (*.kvi)|*.kvi||"));
  // A choice that does not end in .kvi, an empty one included, leaves the box as it was.
  if (chosen.endsWith(QStringLiteral(".kvi"))) m_inputBox->setText(chosen);
}

void CAVIConverterDlg::OnBrowseOutput() {
  QString chosen = MovieFiles().AskSave(this, QStringLiteral("Movie Files (*.avi)|*.avi||"));
  if (chosen.isEmpty()) return;
  // A name typed without the extension gets it: clip becomes clip.avi.
  if (!chosen.endsWith(QStringLiteral(".avi"))) chosen += QStringLiteral(".avi");
  m_outputBox->setText(chosen);
}

QString CAVIConverterDlg::AskMediaFile() {
  return MovieFiles().AskOpen(
      this, QStringLiteral("Movie Files (*.avi;*.mpg;*.mpeg)|*.avi;*.mpg;*.mpeg|Audio Files "
                           "(*.wav;*mp3;*.mpa;*.mpu;*.au)|*.wav;*.mp3;*.mpa;*.mpu;*.au|Midi Files "
                           "(*.mid;*.midi;*.rmi)|*.mid;*.midi;*.rmi||"));
}

// Returns the SDK's result, or 0 when no kind is selected or the overwrite is declined. The names
// are stored in the members before those exits, so GetSettings reports them even if nothing was
// converted.
int CAVIConverterDlg::OnConvert() {
  // An empty box is asked for with the media open dialog; its answer goes in as it is.
  m_input = m_inputBox->text();
  if (m_input.isEmpty()) {
    m_input = AskMediaFile();
    m_inputBox->setText(m_input);
  }
  m_output = m_outputBox->text();
  if (m_output.isEmpty()) {
    m_output = AskMediaFile();
    m_outputBox->setText(m_output);
  }
  const int kind = m_kindList->currentIndex();
  if (kind < 0 || kind >= 3) return 0;
  m_kind = kind;
  if (!m_output.isEmpty() && QFileInfo::exists(m_output) &&
      kp::ui::MessageBox(
          this, QStringLiteral("File ") + m_output + QStringLiteral(" already exits. Do you want to overwrite it?"),
          QString(), kp::ui::MB_YESNO) != kp::ui::IDYES)
    return 0;
  // With 0 seconds the window has no timer and no Cancel. The conversion below blocks this thread,
  // so the window is painted and pending events are handled first.
  CAVICaptureProgress progress(this, 0, QString::fromLatin1(kKinds[kind].progress));
  progress.show();
  progress.repaint();
  QApplication::processEvents();
  // The output name comes before the input name. The byte arrays made by toUtf8 last until the end
  // of this statement, so both pointers stay valid throughout the call.
  const int32_t ok =
      korcam_convert_movie(m_camera, m_output.toUtf8().constData(), m_input.toUtf8().constData(), kKinds[kind].sdk);
  progress.hide();
  kp::ui::MessageBox(this, ok ? QStringLiteral("File conversion done!") : QStringLiteral("Error in file conversion."),
                     QString());
  return ok;
}

void CAVIConverterDlg::OnClose() {
  m_input = m_inputBox->text();
  m_output = m_outputBox->text();
  hide();
}

}  // namespace kp::capture
