#pragma once
// The File menu's outputs of every listed data set: their menu items, and for each the save
// dialog, the progress and the failure message around its writer.

#include <QObject>
#include <QString>

#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace grendalux {

class IFileDialogService;
class IMessageService;
class TDataSetCollection;
class TRecordingSession;
class TStepTablePanel;
class TTimeRange;
struct TFileOutput;

class TOutputsController : public QObject {
  Q_OBJECT

 public:
  struct TServices {
    IMessageService& Messages;
    IFileDialogService& FileDialogs;
    QString SettingsFile;   // where the last folder used is kept
    QWidget* DialogParent;  // the progress dialog's
    int LongWorkDelayMs;
  };

  TOutputsController(const TServices& services, const TDataSetCollection& dataSets,
                     const TTimeRange& range, const TRecordingSession& session,
                     QObject* parent = nullptr);

  // Appends each output's item to exportMenu or fileMenu, as its entry says.
  void AddMenuItems(QMenu& fileMenu, QMenu& exportMenu);
  // The steps as this table shows them go into the outputs; null: found with the defaults.
  void SetStepTable(const TStepTablePanel* table) { FStepTable = table; }

  // Asks for a file name and writes the output there.
  void Write(const TFileOutput& output);

  // The menu item of the output with this object name; null when there is none.
  [[nodiscard]] QAction* Action(const QString& objectName) const;

 private:
  TServices FServices;
  const TDataSetCollection& FDataSets;
  const TTimeRange& FRange;
  const TRecordingSession& FSession;
  const TStepTablePanel* FStepTable = nullptr;
  std::vector<QAction*> FActions;
};

}  // namespace grendalux
