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

#include <algorithm>

namespace grendalux {

namespace {

// The page's caption while the selected entry has no data set.
constexpr const char kNoGraphSelected[] = "No Graph Selected";

}  // namespace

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
  // A long name would push the tab row into scroll arrows: cut to the room the other tabs
  // leave, the whole name in the tab's tool tip.
  QTabBar* bar = onbGraph->tabBar();
  QFont bold = bar->font();
  bold.setBold(true);  // the shown tab's caption is bold
  const QFontMetrics metrics(bold);
  int others = 0;
  for (int i = 0; i < bar->count(); ++i) {
    if (i != kCustomGraph) others += bar->tabRect(i).width();
  }
  const int frame = bar->tabRect(kCustomGraph).width() -
                    QFontMetrics(bar->font()).horizontalAdvance(bar->tabText(kCustomGraph));
  // At least as wide as the page's own caption with the ellipsis of a cut name.
  const int room = std::max(metrics.horizontalAdvance(QStringLiteral("Custom") + QChar(0x2026)),
                            onbGraph->width() - others - std::max(frame, 0) - 16);
  // The page's own caption is not cut: where it does not fit whole, the page's name stands
  // in for it (the tool tip still says that nothing is selected).
  QString shown = metrics.elidedText(text, Qt::ElideRight, room);
  if (text == QLatin1String(kNoGraphSelected) && shown != text) shown = QStringLiteral("Custom");
  onbGraph->setTabText(kCustomGraph, shown);
  onbGraph->setTabToolTip(kCustomGraph, text);
}

void TfrmMain::ClearCustomGraph() {
  // The page must not go on showing a data set that is gone.
  FCustomGraphSource = nullptr;
  if (pesCustomGraph && frmCustomGraphChannels) {
    pesCustomGraph->SetSubsets(0);
    SetupCustomGraph(1, pesCustomGraph);
  }
  SetCustomPageCaption(QLatin1String(kNoGraphSelected));
}

void TfrmMain::CustomGraphChannels1Click() {
  ExecDialog(*frmCustomGraphChannels);
  int index = SelectedDataSetIndex();
  // Nothing selected (an opened file is not): the data set the page showed last, else the
  // first one listed becomes the active one, so the channels just chosen show at once.
  if (index < 0 && FCustomGraphSource) index = lbDataSets->IndexOf(FCustomGraphSource);
  if (index < 0) {
    for (int i = 0; i < lbDataSets->count() && index < 0; ++i) {
      if (lbDataSets->DataSet(i) && lbDataSets->DataSet(i) != FMeter->Session().RecordingSet())
        index = i;
    }
    if (index >= 0 && !FMeter->Session().Recording()) {
      SetActiveDataSet(index, true);
      return;
    }
  }
  if (index >= 0) LoadCustomGraphData(index);
  RedrawVisibleGraph();
}

void TfrmMain::CustomGraph1Click() {
  frmCustomGraphSetup->SetGraph(pesCustomGraph);
  if (ExecDialog(*frmCustomGraphSetup) == QDialog::Accepted) FCustomRangesChosen = true;
  RedrawVisibleGraph();
}

}  // namespace grendalux
