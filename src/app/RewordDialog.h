#pragma once
// A one-line text editor with OK and Cancel: re-words an annotation.

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

namespace grendalux {

class TfrmBoxAndButton : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmBoxAndButton(QWidget* parent = nullptr);

  void SetText(const QString& text);
  [[nodiscard]] QString Text() const;

 private:
  QLineEdit* edtText = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
};

}  // namespace grendalux
