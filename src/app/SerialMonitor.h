#pragma once
// The Serial Data Monitor: a service window with a text area and a clear button.

#include <QDialog>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace grendalux {

class TfrmDebug : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmDebug(QWidget* parent = nullptr);

  void FormShow();
  void btnClearClick();

  QPlainTextEdit* memOutput = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QCheckBox* cbRun = nullptr;
  QPushButton* btnClear = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace grendalux
