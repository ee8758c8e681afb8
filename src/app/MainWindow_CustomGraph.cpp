// The custom graph page: the channel choice, the axis set-up and one data set's traces.

#include "app/CustomGraph.h"
#include "app/CustomGraphDialogs.h"
#include "app/DataSetList.h"
#include "app/MainWindow.h"
#include "graph/PESGraph.h"
#include "model/DataSet.h"

#include <QFontMetrics>
#include <QTabBar>
#include <QTabWidget>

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
  // Until the user has ranges of their own for it, the page fits what it shows.
  if (!FCustomRangesChosen) FitCustomGraph(*d);
}

void TfrmMain::FitCustomGraph(const TDataSet& d) {
  PESGraph* g = pesCustomGraph;
  const int working = g->WorkingAxis();
  for (int a = 0; a < std::min(g->Subsets(), g->AxisCount()); ++a) {
    g->SetWorkingAxis(a);
    const TCurveData* c = g->SubsetData(a);
    const TAxisRange r =
        AutoScaleTrace(std::span<const float>(c->YData(), static_cast<std::size_t>(c->Used())));
    g->SetManualMinY(r.Min);
    g->SetManualMaxY(r.Max);
  }
  g->SetWorkingAxis(working);
  const TAutoScaleInput input{TChannelStatsView(d.Rec.Stats), d.Rec.LastTime};
  const TAxisRange x = AutoScaleTime(std::span<const TAutoScaleInput>(&input, 1));
  g->SetManualMinX(x.Min);
  g->SetManualMaxX(x.Max);
}

void TfrmMain::SetCustomPageCaption(const QString& text) {
  // A long name would push the tab row into scroll arrows: cut to the width of the page's
  // own caption, the whole name in the tab's tool tip.
  const QFontMetrics metrics(onbGraph->tabBar()->font());
  const int room = metrics.horizontalAdvance(QStringLiteral("No Graph Selected"));
  onbGraph->setTabText(kCustomGraph, metrics.elidedText(text, Qt::ElideRight, room));
  onbGraph->setTabToolTip(kCustomGraph, text);
}

void TfrmMain::ClearCustomGraph() {
  // The page must not go on showing a data set that is gone.
  FCustomGraphSource = nullptr;
  if (pesCustomGraph && frmCustomGraphChannels) {
    pesCustomGraph->SetSubsets(0);
    SetupCustomGraph(1, pesCustomGraph);
  }
  SetCustomPageCaption(QStringLiteral("No Graph Selected"));
}

void TfrmMain::CustomGraphChannels1Click() {
  ExecDialog(*frmCustomGraphChannels);
  const int index = SelectedDataSetIndex();
  if (index >= 0) LoadCustomGraphData(index);
}

void TfrmMain::CustomGraph1Click() {
  frmCustomGraphSetup->SetGraph(pesCustomGraph);
  if (ExecDialog(*frmCustomGraphSetup) == QDialog::Accepted) FCustomRangesChosen = true;
  RedrawVisibleGraph();
}

}  // namespace grendalux
