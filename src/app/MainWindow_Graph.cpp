// The graphs: set-up, filling, redraw, page changes and the widening of the scales.
// Printing and export follow; cursors, autoscale and state are in MainWindow_Interact.cpp,
// annotations and time markers in MainWindow_Annotate.cpp.

#include "app/DataSetList.h"
#include "app/MainWindow.h"
#include "app/ResultsController.h"

#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace grendalux {

namespace {

// RedrawVisibleGraph waits at least this long, so a burst of requests is drawn once.
constexpr int kRedrawDelayMs = 25;

}  // namespace

void TfrmMain::CreateGraphDialogs() {}

void TfrmMain::SetUpGraphs() {
  PESGraph** controls[kGraphPageCount] = {&pesVoltage,  &pesCurrent,   &pesWatts,
                                          &pesAmpHours, &pesWattHours, &pesRPM,
                                          &pesTemp,     &pesThrust,    &pesCustomGraph};
  static const char* const kNames[kGraphPageCount] = {
      "pesVoltage", "pesCurrent", "pesWatts",  "pesAmpHours",   "pesWattHours",
      "pesRPM",     "pesTemp",    "pesThrust", "pesCustomGraph"};
  for (int i = 0; i < kGraphPageCount; ++i) {
    auto* graph = new PESGraph(GraphPage(i));
    graph->setObjectName(QLatin1String(kNames[i]));
    SetGraphPageWidget(i, graph);
    *controls[i] = graph;
    FGraphs[static_cast<std::size_t>(i)] = graph;
    if (i < kChannelGraphCount) FChannelGraphs.Graphs[static_cast<std::size_t>(i)] = graph;
  }
  FResults->SetBandGraphs(FChannelGraphs.Graphs);
  BuildAnalysis();

  // Redraws wait on the event loop instead of blocking it: the control never paints while
  // this code runs, so only the first 25 ms of the wait remain, as a single-shot timer.
  tmrRedrawGraph = new QTimer(this);
  tmrRedrawGraph->setObjectName(QStringLiteral("tmrRedrawGraph"));
  tmrRedrawGraph->setSingleShot(true);
  tmrRedrawGraph->setInterval(kRedrawDelayMs);
  connect(tmrRedrawGraph, &QTimer::timeout, this, [this] {
    PESGraph* graph = FGraphs[static_cast<std::size_t>(std::max(0, onbGraph->currentIndex()))];
    if (graph->IsPainting()) {
      tmrRedrawGraph->start();
      return;
    }
    graph->Reinitialize();
    graph->ResetImage();
    graph->update();
  });

  FShownGraphPage = std::max(0, onbGraph->currentIndex());
  InitGraph(1, 5, 60, false);
  if (!FDeferStartUp) {
    SetUpCustomGraph();
    LoadGraphState();
  } else {
    // The page on the screen first; the others once the window is up. Its graph waits
    // hidden for the window's first paint: sizing and drawing it is the costliest part of
    // showing the window.
    if (FShownGraphPage == kCustomGraph) SetUpCustomGraph();
    FStartGraph = FGraphs[static_cast<std::size_t>(FShownGraphPage)];
    FStartGraph->hide();
    LoadGraphState(FShownGraphPage);
  }
  WireGraphEvents();
}

void TfrmMain::InitGraph(int dataSets, int points, float maxTime, bool keepScale) {
  FChannelGraphs.InitGraph(dataSets, points, maxTime, keepScale);
  ApplyTimeRangeToGraphs();
  // A cursor survives the rebuild.
  if (btnTrackingCursor->isChecked()) TrackingCursorClick();
  if (btnFloatingCursor->isChecked()) FloatingCursorClick();
}

void TfrmMain::ReloadGraphData() {
  std::vector<TDataSet*> dataSets;
  dataSets.reserve(static_cast<std::size_t>(lbDataSets->count()));
  for (int i = 0; i < lbDataSets->count(); ++i) dataSets.push_back(lbDataSets->DataSet(i));
  FChannelGraphs.ReloadGraphData(dataSets, FMeter->Kind(), lbDataSets->currentRow(),
                                 pesCustomGraph);
  ApplyTimeRangeToGraphs();
  RefreshStatistics();
  ReloadXYGraph(lbDataSets->count() != FXYLoadedSets);
  RedrawVisibleGraph();
}

void TfrmMain::AddPointsToGraph(const TSample& sample, int subset, int point) {
  FChannelGraphs.AddPointsToGraph(sample, subset, point);
}

void TfrmMain::RedrawVisibleGraph() {
  if (tmrRedrawGraph && !tmrRedrawGraph->isActive()) tmrRedrawGraph->start();
}

void TfrmMain::ScaleGraphToFitData(const TDataSetRecord& rec, double threshold, double margin) {
  if (FChannelGraphs.ScaleGraphToFitData(rec, threshold, margin)) RedrawVisibleGraph();
}

void TfrmMain::ScaleGraphToFitTime(double seconds, double threshold, double margin) {
  if (FChannelGraphs.ScaleGraphToFitTime(seconds, threshold, margin)) RedrawVisibleGraph();
}

void TfrmMain::FormResize() {
  FitToolBar();
  // The Custom tab's caption is cut to the room the window gives it.
  const QString caption = onbGraph ? onbGraph->tabToolTip(kCustomGraph) : QString();
  if (!caption.isEmpty()) SetCustomPageCaption(caption);
  if (tmrRedrawGraph) RedrawVisibleGraph();
}

void TfrmMain::onbGraphPageChange(int index) {
  if (index < 0 || index == FShownGraphPage) return;
  bool allow = true;
  onbGraphPageChange(index, allow);
  if (!allow) {
    // The tab widget has already switched; go back without a second notification.
    const QSignalBlocker block(onbGraph);
    onbGraph->setCurrentIndex(FShownGraphPage);
    return;
  }
  FShownGraphPage = index;
}

void TfrmMain::onbGraphPageChange(int newPage, bool& allowChange) {
  // Refused without a message: while a text is being placed, and the Custom page while
  // recording.
  if (FPlacingAnnotation || (newPage == kCustomGraph && FMeter->Session().Recording())) {
    allowChange = false;
    return;
  }
  if (PESGraph* graph = FGraphs[static_cast<std::size_t>(newPage)]) graph->Redraw();
  allowChange = true;
  FStatusBar->SetText(1, QString());
}

}  // namespace grendalux
