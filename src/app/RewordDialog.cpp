/*
 * Asks for one line of text: the caller puts the old words in with SetText and takes the new ones
 * from Text once the dialog is accepted. Text returns what is in the box after Cancel too, so the
 * caller has to look at the result.
 */
#include "app/RewordDialog.h"

#include "app/AnnotationDialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace grendalux {

TfrmBoxAndButton::TfrmBoxAndButton(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmBoxAndButton"));
  setWindowTitle(QStringLiteral("Change Annotation Text"));
  auto* layout = new QVBoxLayout(this);
  edtText = new QLineEdit(this);
  edtText->setObjectName(QStringLiteral("edtText"));
  // Limits text set by code as well as typing, so SetText can shorten what it is given.
  edtText->setMaxLength(kAnnotationTextLength);
  edtText->setMinimumWidth(280);
  layout->addWidget(edtText);
  auto* buttons = new QHBoxLayout;
  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmBoxAndButton::SetText(const QString& text) {
  edtText->setText(text);
  edtText->selectAll();
  edtText->setFocus();
}

QString TfrmBoxAndButton::Text() const { return edtText->text(); }

}  // namespace grendalux
