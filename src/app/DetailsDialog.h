#pragma once
// The details editor of a data set: name, description (with text templates from
// "template.txt") and line colour.

#include "model/DataSet.h"
#include "platform/MessageSeam.h"

#include <QColor>
#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace grendalux {

class TfrmDetailsDialog : public QDialog {
  Q_OBJECT

 public:
  // Templates are read from `folder` + "template.txt".
  TfrmDetailsDialog(IMessageService& messages, QString folder, QWidget* parent = nullptr);

  // Runs the editor on the record; on "Save" writes name, description and the five line
  // colours back. Returns the dialog's result (QDialog::Accepted for "Save").
  int EditDetails(TDataSetRecord& rec);

  void LoadTemplateNames();
  void ApplyTemplate(const QString& name);
  void ClearTemplates();
  void sbtnColorClick();

  // Picks a colour; nothing when the user cancels. Tests answer it themselves.
  std::function<std::optional<QColor>(const QColor& initial)> ColorPicker;
  // Runs the dialog modally; tests replace it to act while it is "shown".
  std::function<int()> RunModal;

  [[nodiscard]] QColor SelectedColor() const { return FColor; }
  void SetSelectedColor(const QColor& color);
  [[nodiscard]] QString TemplateFilePath() const;

  QWidget* pnlToolBar = nullptr;
  QToolButton* sbtnColor = nullptr;
  QToolButton* sbtnTemplates = nullptr;
  QLabel* Label1 = nullptr;
  QLineEdit* edtName = nullptr;
  QLabel* Label2 = nullptr;
  QPlainTextEdit* memoDescription = nullptr;
  QLabel* lblTime = nullptr;
  QLabel* lblLength = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QMenu* pmTemplates = nullptr;

 private:
  void TemplateFileMissing();
  void PopupMenuClick(const QString& name);
  void UpdateColorButton();

  IMessageService& FMessages;
  QString FFolder;
  QColor FColor;
};

}  // namespace grendalux
