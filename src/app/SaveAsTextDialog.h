#pragma once
// Asks for the delimiter and the file name of the text export.

#include "platform/FileDialogSeam.h"
#include "platform/MessageSeam.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace grendalux {

class TfrmSaveAsText : public QDialog {
  Q_OBJECT

 public:
  TfrmSaveAsText(IFileDialogService& dialogs, IMessageService& messages, QWidget* parent = nullptr);

  // The chosen delimiter, set when the dialog closes.
  char Delimiter = '\t';

  void FormShow();
  void cmbxDelimiterChange(int index);
  void edtCustomDelimiterChange();
  void btnSaveAsClick();
  // The save dialog's filter for the selected delimiter.
  [[nodiscard]] QString SaveDialogFilter() const { return FFilter; }

  void done(int result) override;

  QLabel* Label1 = nullptr;
  QComboBox* cmbxDelimiter = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* edtCustomDelimiter = nullptr;
  QLabel* Label3 = nullptr;
  QLineEdit* edtFN = nullptr;
  QToolButton* btnSaveAs = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void SetFilterFor(int index);

  IFileDialogService& FDialogs;
  IMessageService& FMessages;
  QString FFilter;
  int FFilterIndex = 0;
};

}  // namespace grendalux
