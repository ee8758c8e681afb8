/*
 * Asks for a delimiter and a file name for a text export, without writing the file itself. An
 * index in cmbxDelimiter is also an index in kDelimiterChoices, which supplies the item text, the
 * delimiter and the file extension. The user's choice in the box sets FFilter for the file dialog,
 * and done puts the final delimiter in Delimiter as the dialog closes.
 */
#include "app/SaveAsTextDialog.h"

#include "files/DataFileDialogs.h"
#include "files/DataSetDetails.h"
#include "platform/Win1252.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>

namespace grendalux {

TfrmSaveAsText::TfrmSaveAsText(IFileDialogService& dialogs, IMessageService& messages,
                               QWidget* parent)
    : QDialog(parent), FDialogs(dialogs), FMessages(messages) {
  setObjectName(QStringLiteral("frmSaveAsText"));
  setWindowTitle(QStringLiteral("Save data as text"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);

  auto* grid = new QGridLayout(this);
  Label1 = new QLabel(QStringLiteral("&Delimiter:"), this);
  cmbxDelimiter = new QComboBox(this);
  cmbxDelimiter->setObjectName(QStringLiteral("cmbxDelimiter"));
  // Keeps the table's order. Sorting the box or adding items of its own would make the later
  // lookups by index pick the wrong delimiter.
  for (const TDelimiterChoice& d : kDelimiterChoices) {
    cmbxDelimiter->addItem(QLatin1String(d.Item));
  }
  cmbxDelimiter->setToolTip(QStringLiteral(
      "Select on of the common delimiters below, or select custom and enter your custom "
      "delimiter"));
  Label1->setBuddy(cmbxDelimiter);
  Label2 = new QLabel(QStringLiteral("C&ustom Delimiter:"), this);
  edtCustomDelimiter = new QLineEdit(this);
  edtCustomDelimiter->setObjectName(QStringLiteral("edtCustomDelimiter"));
  edtCustomDelimiter->setFixedWidth(24);
  edtCustomDelimiter->setToolTip(QStringLiteral("Enter a single charcter for a custom delimiter"));
  Label2->setBuddy(edtCustomDelimiter);
  Label3 = new QLabel(QStringLiteral("&Filename:"), this);
  edtFN = new QLineEdit(this);
  edtFN->setObjectName(QStringLiteral("edtFN"));
  edtFN->setMinimumWidth(160);
  Label3->setBuddy(edtFN);
  btnSaveAs = new QToolButton(this);
  btnSaveAs->setObjectName(QStringLiteral("btnSaveAs"));
  btnSaveAs->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  btnSaveAs->setToolTip(QStringLiteral("Choose the file"));
  Button1 = new QPushButton(QStringLiteral("&Save"), this);
  Button1->setDefault(true);
  Button2 = new QPushButton(QStringLiteral("&Cancel"), this);

  grid->addWidget(Label1, 0, 0);
  grid->addWidget(cmbxDelimiter, 0, 1);
  grid->addWidget(Label2, 1, 0);
  grid->addWidget(edtCustomDelimiter, 1, 1, Qt::AlignLeft);
  grid->addWidget(Label3, 2, 0, 1, 2);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(edtFN, 1);
  fileRow->addWidget(btnSaveAs);
  grid->addLayout(fileRow, 3, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  grid->addLayout(buttons, 4, 0, 1, 2);

  // Only the user's choices change the filter; selecting "Custom" from the box does not.
  connect(cmbxDelimiter, &QComboBox::activated, this,
          [this](int index) { cmbxDelimiterChange(index); });
  connect(edtCustomDelimiter, &QLineEdit::textChanged, this,
          [this] { edtCustomDelimiterChange(); });
  connect(btnSaveAs, &QToolButton::clicked, this, [this] { btnSaveAsClick(); });
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmSaveAsText::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous events come from the window system, for example when a minimised window is
  // restored; a reset then would lose the user's choice.
  if (!event->spontaneous()) FormShow();
}

void TfrmSaveAsText::SetFilterFor(int index) {
  FFilterIndex = index;
  FFilter = DelimiterFilter(index);
}

// Starts at the first delimiter again, while the custom character and the file name stay.
// setCurrentIndex does not emit activated, so the filter has to be set here.
void TfrmSaveAsText::FormShow() {
  cmbxDelimiter->setCurrentIndex(0);
  SetFilterFor(0);
}

void TfrmSaveAsText::cmbxDelimiterChange(int index) { SetFilterFor(index); }

// Runs on clearing the box as well as on typing, and either way selects the custom entry.
void TfrmSaveAsText::edtCustomDelimiterChange() {
  cmbxDelimiter->setCurrentIndex(kCustomDelimiterIndex);
  const QString text = edtCustomDelimiter->text();
  // "ab" becomes "a". setText brings the handler back once more, and the length of 1 ends it
  // there.
  if (text.size() > 1) edtCustomDelimiter->setText(text.left(1));
}

void TfrmSaveAsText::btnSaveAsClick() {
  TFileDialogRequest request;
  request.Filter = FFilter;
  request.FileName = edtFN->text();
  const std::optional<QString> chosen = FDialogs.GetSaveFileName(request);
  // A cancelled file dialog leaves the name in edtFN as it was.
  if (!chosen) return;
  const int index = cmbxDelimiter->currentIndex();
  // With nothing selected the index is -1; the first entry is used then, so the table is not read
  // out of range.
  const char* ext = kDelimiterChoices[static_cast<std::size_t>(index < 0 ? 0 : index)].Extension;
  edtFN->setText(ChangeFileExt(*chosen, QLatin1String(ext)));
}

// Both accept and reject end up here, and returning without QDialog::done keeps the dialog open.
// Delimiter can be set on Cancel too, so the dialog's result tells whether it counts.
void TfrmSaveAsText::done(int result) {
  const int index = cmbxDelimiter->currentIndex();
  if (index == kCustomDelimiterIndex) {
    // A lone space trims to nothing and counts as no delimiter. Save is then refused with a
    // message, while Cancel closes and leaves Delimiter unchanged.
    const QString custom = edtCustomDelimiter->text().trimmed();
    if (custom.isEmpty()) {
      if (result == QDialog::Accepted) {
        // There is no delimiter to write with: say so and let the user type one.
        TMessage m;
        m.Caption = QStringLiteral("Save data as text");
        m.Text = QStringLiteral(
            "Enter the custom delimiter character, or select one of the common delimiters.");
        m.Icon = TMsgIcon::Warning;
        m.Owned = true;
        FMessages.Show(m);
        edtCustomDelimiter->setFocus();
        return;
      }
    } else {
      Delimiter = ToAnsiChar(custom.at(0));
    }
  } else if (index >= 0) {
    Delimiter = kDelimiterChoices[static_cast<std::size_t>(index)].Delimiter;
  }
  QDialog::done(result);
}

}  // namespace grendalux
