/*
 * Puts the file outputs into the menus and runs the chosen one. Each entry of FileOutputs() brings
 * its own captions, filter and writer, while Write holds the steps they share: it gathers the data
 * sets, asks for a file name, adds the marked range and the steps, and runs the writer behind a
 * progress dialog. The controller only reads the window's collections and changes none of them.
 */
#include "app/OutputsController.h"

#include "app/FileOutputs.h"
#include "app/LongWork.h"
#include "app/StepTablePanel.h"
#include "files/DataFileDialogs.h"
#include "model/DataSet.h"
#include "platform/FileDialogSeam.h"
#include "platform/MessageSeam.h"
#include "platform/SettingsStore.h"
#include "record/RecordingSession.h"
#include "workspace/DataSetCollection.h"
#include "workspace/TimeRange.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

#include <optional>

namespace grendalux {

// The collection, range, session and both services are held by reference and must outlive the
// controller.
TOutputsController::TOutputsController(const TServices& services,
                                       const TDataSetCollection& dataSets, const TTimeRange& range,
                                       const TRecordingSession& session, QObject* parent)
    : QObject(parent), FServices(services), FDataSets(dataSets), FRange(range), FSession(session) {}

void TOutputsController::AddMenuItems(QMenu& fileMenu, QMenu& exportMenu) {
  for (const TFileOutput& output : FileOutputs()) {
    QAction* a = (output.InExportMenu ? exportMenu : fileMenu).addAction(output.MenuCaption);
    a->setObjectName(QLatin1String(output.ObjectName));
    a->setToolTip(output.Hint);
    a->setStatusTip(output.Hint);
    // The slot keeps a reference to the list entry, so the list must stay in place as long as the
    // menu items do.
    connect(a, &QAction::triggered, this, [this, &output] { Write(output); });
    FActions.push_back(a);
  }
}

QAction* TOutputsController::Action(const QString& objectName) const {
  for (QAction* a : FActions)
    if (a->objectName() == objectName) return a;
  return nullptr;
}

void TOutputsController::Write(const TFileOutput& output) {
  TOutputInput input;
  for (int i = 0; i < FDataSets.Count(); ++i) {
    TDataSet* d = FDataSets.At(i);
    if (d && (output.WithRecording || d != FSession.RecordingSet())) input.Sets.push_back(d);
  }
  // This also happens when the only listed set is the one being recorded and the output does not
  // take it.
  if (input.Sets.empty()) {
    FServices.Messages.Show(NoGraphSelected());
    return;
  }
  TFileDialogRequest request;
  request.Caption = output.DialogCaption;
  request.Filter = output.Filter;
  request.InitialFolder =
      TRegistryStore(FServices.SettingsFile).ReadString(QLatin1String(kLastFilePath));
  QString proposed = input.Sets.size() == 1 ? input.Sets.front()->Name() : output.NameForMany;
  // A slash would be read as a folder: "Run 3/4" with the suffix csv is proposed as "Run 3_4.csv".
  proposed.replace(QLatin1Char('/'), QLatin1Char('_'));
  const QString dotSuffix = QLatin1Char('.') + output.Suffix;
  request.FileName = proposed + dotSuffix;
  const std::optional<QString> chosen = FServices.FileDialogs.GetSaveFileName(request);
  if (!chosen || chosen->isEmpty()) return;
  QString fileName = *chosen;
  // A name typed as "run" gets the suffix, while "run.txt" is left alone.
  if (QFileInfo(fileName).suffix().isEmpty()) fileName += dotSuffix;
  // The marked range, as the statistics panel shows it.
  if (FRange.On()) {
    input.From = FRange.From();
    input.To = FRange.To();
  }
  // The steps as the step table shows them: its data set's as edited there, the others' found
  // with its settings.
  if (FStepTable) {
    input.Steps = FStepTable->Options();
    if (const TDataSet* d = FStepTable->DataSet()) input.EditedSteps[d] = FStepTable->Steps();
  }
  TLongWork work(FServices.DialogParent, output.WorkText, true, FServices.LongWorkDelayMs);
  const QString failure = output.Write(fileName, input, work.Hook());
  // An empty text means success. After a cancel no message appears, whatever the writer returned.
  if (!failure.isEmpty() && !work.Cancelled()) {
    FServices.Messages.Show({output.DialogCaption, output.FailureText.arg(failure), TMsgIcon::Error,
                             TMsgButtons::Ok, true});
  }
}

}  // namespace grendalux
