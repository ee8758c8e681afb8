#include "files/DataFileDialogs.h"

#include "platform/SettingsStore.h"

#include <QDir>
#include <QFileInfo>

namespace grendalux {

QString ChangeFileExt(const QString& fileName, const QString& ext) {
  const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  if (dot > slash) return fileName.left(dot) + ext;
  return fileName + ext;
}

QString ExtractFilePath(const QString& fileName) {
  const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : fileName.left(slash + 1);
}

void TDataFileDialogs::RememberFolder(const QString& fileName) {
  const QString folder = ExtractFilePath(fileName);
  if (folder.trimmed().isEmpty()) return;
  TRegistryStore store(FSettingsFile);
  store.WriteString(QLatin1String(kLastFilePath), folder);
  store.Flush();
}

int TDataFileDialogs::SaveDataFileAs(const TDataSet& dataSet, QString* savedTo) {
  TFileDialogRequest request;
  request.Filter = QLatin1String(kDataFileFilter);
  request.FileName = dataSet.Name();
  {
    const TRegistryStore store(FSettingsFile);
    request.InitialFolder = store.ReadString(QLatin1String(kLastFilePath));
  }
  std::optional<QString> chosen = FDialogs.GetSaveFileName(request);
  int result = frCancelled;
  while (chosen) {
    result = FRoutines.WriteDataFile(dataSet, ChangeFileExt(*chosen, QStringLiteral(".qmd")));
    if (result != frFailed) break;
    // The place failed (a full disk, a folder gone or read-only) and said so: the data set
    // may exist nowhere else, so another place is offered until it is saved or the user
    // gives up.
    request.Caption = QStringLiteral("Save to another place");
    request.FileName = QFileInfo(*chosen).fileName();
    request.InitialFolder = QDir::homePath();
    const std::optional<QString> again = FDialogs.GetSaveFileName(request);
    if (!again) {
      result = frCancelled;
      break;
    }
    chosen = again;
  }
  if (result == frDone && chosen && savedTo) {
    *savedTo = ChangeFileExt(*chosen, QStringLiteral(".qmd"));
  }
  // A cancelled dialog still holds the proposed name; it names no folder then.
  RememberFolder(chosen ? *chosen : request.FileName);
  return result;
}

int TDataFileDialogs::OpenDataFile(TDataSet& dataSet) {
  TFileDialogRequest request;
  request.Filter = QLatin1String(kDataFileFilter);
  {
    const TRegistryStore store(FSettingsFile);
    request.InitialFolder = store.ReadString(QLatin1String(kLastFilePath));
  }
  const std::optional<QString> chosen = FDialogs.GetOpenFileName(request);
  int result = frCancelled;
  if (chosen) result = FRoutines.ReadDataFile(*chosen, dataSet);
  if (chosen) RememberFolder(*chosen);
  return result;
}

}  // namespace grendalux
