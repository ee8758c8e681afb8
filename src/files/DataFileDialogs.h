#pragma once
// The open and save dialogs in front of the data file reader and writer, remembering the
// last folder used.

#include "files/DataFile.h"
#include "platform/FileDialogSeam.h"

#include <QString>

namespace grendalux {

inline constexpr const char kDataFileFilter[] = "Tolvandrimeter Data (*.qmd)|*.qmd";
inline constexpr const char kLastFilePath[] = "LastFilePath";

// The name with its extension replaced by `ext` (".qmd"), or `ext` appended when it has
// none. Only the last path component is looked at.
[[nodiscard]] QString ChangeFileExt(const QString& fileName, const QString& ext);
// The folder part of a path, ending in '/', or empty when the path names no folder.
[[nodiscard]] QString ExtractFilePath(const QString& fileName);

class TDataFileDialogs {
 public:
  // `settingsFile` is the settings file holding "LastFilePath" (group Tolvandrimeter).
  TDataFileDialogs(TFileRoutines& routines, IFileDialogService& dialogs, QString settingsFile)
      : FRoutines(routines), FDialogs(dialogs), FSettingsFile(std::move(settingsFile)) {}

  // Save dialog proposing the data set's name, then WriteDataFile with the ".qmd"
  // extension forced; when that fails, the dialog again ("Save to another place") until a
  // write succeeds or the user cancels. 1 when cancelled, otherwise WriteDataFile's result.
  // `savedTo`, when given, receives the path written.
  [[nodiscard]] int SaveDataFileAs(const TDataSet& dataSet, QString* savedTo = nullptr);
  // Open dialog, then ReadDataFile. 1 when cancelled, otherwise ReadDataFile's result.
  [[nodiscard]] int OpenDataFile(TDataSet& dataSet);

 private:
  void RememberFolder(const QString& fileName);

  TFileRoutines& FRoutines;
  IFileDialogService& FDialogs;
  QString FSettingsFile;
};

}  // namespace grendalux
