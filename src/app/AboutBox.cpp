/*
 * Builds a fixed-size modal box with the logo, version, purpose and clickable links. The
 * constructor creates and lays out the widgets; each show by the program then passes through
 * showEvent, which has FormShow write the version text before the box is sized and centred.
 */
#include "app/AboutBox.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

namespace grendalux {
namespace {

QLabel* LinkLabel(const QString& url, const QString& text, QWidget* parent) {
  // Both values go in with one arg() call, so a "%2" inside the url is not taken for a
  // placeholder. Only the text is escaped; the url must already fit inside the quotes.
  auto* label =
      new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(url, text.toHtmlEscaped()), parent);
  label->setTextFormat(Qt::RichText);
  label->setTextInteractionFlags(Qt::TextBrowserInteraction);
  // Qt opens the address itself, so no linkActivated slot is needed.
  label->setOpenExternalLinks(true);
  label->setToolTip(url);
  return label;
}

}  // namespace

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmAbout"));
  setWindowTitle(QStringLiteral("About Grendalux"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);

  imgLogo = new QLabel(this);
  imgLogo->setPixmap(QIcon(QStringLiteral(":/icons/logo.svg")).pixmap(QSize(96, 96)));
  // Stands only until the first show, when FormShow replaces it.
  Label1 = new QLabel(QStringLiteral("Obrinax  Version  "), this);
  QFont f = Label1->font();
  f.setPixelSize(16);
  Label1->setFont(f);
  lnkHelp = LinkLabel(QStringLiteral("mailto:%1").arg(QLatin1String(kSupportMail)),
                      QStringLiteral("Need Help?"), this);
  lnkUpdates = LinkLabel(QLatin1String(kUpdatesSite), QStringLiteral("Grendalux updates"), this);
  lnkSite =
      LinkLabel(QLatin1String(kMakerSite), QStringLiteral("www.quillonbergwerk.example"), this);
  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setDefault(true);

  lblPurpose = new QLabel(
      QStringLiteral("Reads Tolvandrimeter DC power meters live, records their readings and "
                     "compares recordings on graphs."),
      this);
  lblPurpose->setObjectName(QStringLiteral("lblPurpose"));
  lblPurpose->setWordWrap(true);
  // Wraps the text at 320 pixels; without a limit the fixed-size layout could follow a much wider
  // line.
  lblPurpose->setMaximumWidth(320);

  auto* text = new QVBoxLayout;
  text->addWidget(Label1);
  text->addWidget(lblPurpose);
  text->addSpacing(8);
  text->addWidget(lnkHelp);
  text->addWidget(lnkUpdates);
  text->addWidget(lnkSite);
  text->addStretch(1);
  auto* top = new QHBoxLayout;
  top->addWidget(imgLogo, 0, Qt::AlignTop);
  top->addSpacing(12);
  top->addLayout(text, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmAbout::FormShow() { Label1->setText(QStringLiteral("Grendalux Version 2.52")); }

void TfrmAbout::showEvent(QShowEvent* event) {
  // Spontaneous show events come from the window system, such as a restore after minimizing, and
  // must not move the box again.
  if (!event->spontaneous()) {
    FormShow();
    // Centred on the main window.
    if (parentWidget()) {
      // FormShow has just changed the label, so the size is brought up to date before its centre
      // is used.
      adjustSize();
      // A frame at (100,100) of 800x600 has its centre at (499,399); a 400x200 box has (199,99),
      // so it moves to (300,300).
      move(parentWidget()->window()->frameGeometry().center() - rect().center());
    }
  }
  // Runs last: QDialog places only a dialog that has not been moved yet, so the position set above
  // stays.
  QDialog::showEvent(event);
}

}  // namespace grendalux
