#pragma once
// Message boxes and file dialogs on screen.

#include "platform/FileDialogSeam.h"
#include "platform/MessageSeam.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace grendalux {

class TQtMessageService : public IMessageService {
 public:
  // Owned boxes are centred on `owner` (set once the main window exists).
  void SetOwner(QWidget* owner) { FOwner = owner; }
  TMsgResult Show(const TMessage& message) override;
  // A box of its own, not modal, that goes away when closed.
  void Notice(const TMessage& message) override;

 private:
  QPointer<QWidget> FOwner;
};

class TQtFileDialogService : public IFileDialogService {
 public:
  void SetOwner(QWidget* owner) { FOwner = owner; }
  std::optional<QString> GetOpenFileName(const TFileDialogRequest& request) override;
  std::optional<QStringList> GetOpenFileNames(const TFileDialogRequest& request) override;
  std::optional<QString> GetSaveFileName(const TFileDialogRequest& request) override;

 private:
  QPointer<QWidget> FOwner;
};

// "Data files (*.qmd)|*.qmd|All files|*.*" -> "Data files (*.qmd);;All files (*)".
// Descriptions that already name their patterns are kept as they are.
[[nodiscard]] QString ToQtFilter(const QString& filter);

}  // namespace grendalux
