#pragma once
// Open and save dialogs go through this seam so that tests can choose files.

#include <QString>
#include <QStringList>

#include <optional>

namespace grendalux {

struct TFileDialogRequest {
  QString Caption;
  QString InitialFolder;
  QString FileName;  // proposed name (save dialogs)
  // Filters as the program gives them: "Description (*.ext)|*.ext", several joined by '|'.
  QString Filter;
};

class IFileDialogService {
 public:
  virtual ~IFileDialogService() = default;
  // The chosen path, or nothing when the user cancelled.
  virtual std::optional<QString> GetOpenFileName(const TFileDialogRequest& request) = 0;
  virtual std::optional<QString> GetSaveFileName(const TFileDialogRequest& request) = 0;
  // Several files chosen at once; a service that cannot offer that gives its one file.
  virtual std::optional<QStringList> GetOpenFileNames(const TFileDialogRequest& request) {
    const std::optional<QString> one = GetOpenFileName(request);
    if (!one) return std::nullopt;
    return QStringList{*one};
  }
};

}  // namespace grendalux
