// The custom graph page: the channel choice, the axis set-up and one data set's traces.

#include "app/CustomGraph.h"
#include "app/CustomGraphDialogs.h"
#include "app/DataSetList.h"
#include "app/MainWindow.h"
#include "graph/PESGraph.h"
#include "model/DataSet.h"

namespace grendalux {

void TfrmMain::SetUpCustomGraph() {
  frmCustomGraphChannels = new TfrmCustomGraphChannels(*FMessages, FSettingsFile, this);
  frmCustomGraphSetup = new TfrmCustomGraphSetup(*FMessages, this);

  SetupCustomGraph(1, pesCustomGraph);
  // The ranges the page starts with, until set-up, autoscale or a stored state change them.
  pesCustomGraph->SetManualMinX(4.25);
  pesCustomGraph->SetManualMaxX(130.75);
  for (int a = 0; a < pesCustomGraph->AxisCount(); ++a) {
    pesCustomGraph->SetWorkingAxis(a);
    pesCustomGraph->SetManualMinY(70);
    pesCustomGraph->SetManualMaxY(180);
  }
  pesCustomGraph->SetWorkingAxis(0);
}

void TfrmMain::SetupCustomGraph(int points, PESGraph* graph) {
  if (!graph || !frmCustomGraphChannels) return;
  grendalux::SetupCustomGraph(*graph, frmCustomGraphChannels->FCustomChannels, points);
}

void TfrmMain::LoadCustomGraphData(int index) {
  const TDataSet* d = lbDataSets->DataSet(index);
  if (!d || !pesCustomGraph || !frmCustomGraphChannels) return;
  grendalux::LoadCustomGraphData(*pesCustomGraph, frmCustomGraphChannels->FCustomChannels, *d);
  FCustomGraphSource = d;
}

void TfrmMain::ClearCustomGraph() {
  // The page must not go on showing a data set that is gone.
  FCustomGraphSource = nullptr;
  if (pesCustomGraph && frmCustomGraphChannels) {
    pesCustomGraph->SetSubsets(0);
    SetupCustomGraph(1, pesCustomGraph);
  }
  onbGraph->setTabText(kCustomGraph, QStringLiteral("No Graph Selected"));
}

void TfrmMain::CustomGraphChannels1Click() {
  ExecDialog(*frmCustomGraphChannels);
  const int index = SelectedDataSetIndex();
  if (index >= 0) LoadCustomGraphData(index);
}

void TfrmMain::CustomGraph1Click() {
  frmCustomGraphSetup->SetGraph(pesCustomGraph);
  ExecDialog(*frmCustomGraphSetup);
  RedrawVisibleGraph();
}

}  // namespace grendalux
