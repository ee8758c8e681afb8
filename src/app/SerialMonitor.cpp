/*
 * Builds the monitor window and empties its text area whenever the program shows the window or
 * Clear is pressed. The widgets are children of the dialog, which deletes them with itself.
 */
#include "app/SerialMonitor.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace grendalux {

TfrmDebug::TfrmDebug(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmDebug"));
  setWindowTitle(QStringLiteral("Serial Data Monitor"));
  resize(595, 221);

  memOutput = new QPlainTextEdit(this);
  memOutput->setObjectName(QStringLiteral("memOutput"));
  memOutput->setMinimumSize(200, 80);
  memOutput->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memOutput->setLineWrapMode(QPlainTextEdit::NoWrap);
  Label1 = new QLabel(
      QStringLiteral("Data is in HEX radix. All values are 16bit except Ver and Checksum"), this);
  Label2 = new QLabel(
      QStringLiteral("Packet Fmt: [Ver][V][I][P][AH][WH][Checksum]  :  [Computed checksum]"), this);
  cbRun = new QCheckBox(QStringLiteral("Run/Stop"), this);
  btnClear = new QPushButton(QStringLiteral("Clear"), this);
  // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
  // Clear and wipe the collected text.
  btnClear->setAutoDefault(false);

  auto* bottom = new QHBoxLayout;
  auto* labels = new QVBoxLayout;
  labels->addWidget(Label1);
  labels->addWidget(Label2);
  bottom->addLayout(labels, 1);
  bottom->addWidget(cbRun);
  bottom->addWidget(btnClear);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(memOutput, 1);
  layout->addLayout(bottom);

  connect(btnClear, &QPushButton::clicked, this, [this] { btnClearClick(); });
}

void TfrmDebug::FormShow() { memOutput->clear(); }

void TfrmDebug::btnClearClick() { memOutput->clear(); }

void TfrmDebug::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored. The text survives those; only a show requested by the program starts with an empty
  // area.
  if (!event->spontaneous()) FormShow();
}

}  // namespace grendalux
