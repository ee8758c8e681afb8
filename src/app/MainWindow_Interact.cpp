// The graphs under the user's hands: cursors and their read-out, clicks and keys,
// autoscale with its undo, the zoom hint, and the state files that keep each graph's
// ranges and look across restarts.

#include "app/DataSetList.h"
#include "app/MainWindow.h"
#include "graph/PESGraph.h"
#include "model/DataSet.h"
#include "plot/CursorReadout.h"
#include "plot/GraphState.h"

#include <QAction>
#include <QMouseEvent>
#include <QTabWidget>

#include <algorithm>
#include <array>
#include <vector>

namespace grendalux {

namespace {

// Tracking cursor on Voltage to RPM, floating cursor on every channel graph.
constexpr int kTrackingGraphs = 6;
constexpr int kMaxUndoTraces = 5;  // the custom graph shows at most five traces

// State files by graph page; the custom graph's comes first.
constexpr std::array<const char*, kWindowPageCount> kStateFiles = {
    "g1.dat", "g2.dat", "g3.dat", "g4.dat", "g5.dat",
    "g6.dat", "g7.dat", "g8.dat", "g0.dat", "gxy.dat"};

}  // namespace

PESGraph* TfrmMain::VisibleGraph() const {
  return FGraphs[static_cast<std::size_t>(std::max(0, onbGraph->currentIndex()))];
}

int TfrmMain::PageOfGraph(const PESGraph* graph) const {
  const auto it = std::find(FGraphs.begin(), FGraphs.end(), graph);
  return it == FGraphs.end() ? -1 : static_cast<int>(it - FGraphs.begin());
}

void TfrmMain::WireGraphEvents() {
  btnUndoScale->setEnabled(false);
  // RPM, Temp and Thrust have no handlers; only the five basic graphs take clicks, only
  // the Voltage graph reports its zoom.
  for (int page : {0, 1, 2, 3, 4, kCustomGraph}) {
    PESGraph* g = FGraphs[static_cast<std::size_t>(page)];
    if (page != kCustomGraph) connect(g, &PESGraph::Clicked, this, [this] { pesGraphClick(); });
    connect(g, &PESGraph::DoubleClicked, this, [this] { GraphDblClick(); });
    connect(g, &QCustomPlot::mouseMove, this,
            [this, g](QMouseEvent* event) { pesGraphMouseMove(g, event); });
    connect(g, &PESGraph::KeyDown, this,
            [this](int key, Qt::KeyboardModifiers) { pesGraphKeyDown(key); });
    connect(g, &PESGraph::CursorMoved, this, [this, g] { pesGraphCursorMoved(g); });
    connect(g, &PESGraph::DataHotSpot, this,
            [this](int subset, int) { pesGraphDataHotSpot(subset); });
  }
  connect(pesVoltage, &PESGraph::ZoomIn, this, [this] { pesGraphZoomIn(); });
  connect(pesVoltage, &PESGraph::ZoomOut, this, [this] { pesGraphZoomOut(); });
}

// ---- Cursors ----

void TfrmMain::TrackingCursorClick() {
  const bool down = btnTrackingCursor->isChecked();
  for (int g = 0; g < kTrackingGraphs; ++g) {
    FGraphs[static_cast<std::size_t>(g)]->SetCursorMode(down ? sgCrossHair : sgNoCursor);
    FGraphs[static_cast<std::size_t>(g)]->SetMouseCursorControl(down);
  }
  if (down) {
    // The floating cursor's button has just gone up: its cursor leaves the graphs that get
    // no tracking cursor too.
    for (int g = kTrackingGraphs; g < kChannelGraphCount; ++g) {
      FGraphs[static_cast<std::size_t>(g)]->SetCursorMode(sgNoCursor);
      FGraphs[static_cast<std::size_t>(g)]->SetMouseCursorControl(false);
    }
  }
  RedrawVisibleGraph();
}

void TfrmMain::FloatingCursorClick() {
  const bool down = btnFloatingCursor->isChecked();
  for (int g = 0; g < kChannelGraphCount; ++g) {
    FGraphs[static_cast<std::size_t>(g)]->SetCursorMode(down ? sgFloatingXY : sgNoCursor);
    FGraphs[static_cast<std::size_t>(g)]->SetMouseCursorControl(down);
  }
  RedrawVisibleGraph();
}

void TfrmMain::pesGraphCursorMoved(PESGraph* graph) {
  if (!btnTrackingCursor->isChecked()) return;
  const int s = graph->CursorSubset(), p = graph->CursorPoint();
  if (s < 0 || p < 0) return;
  FStatusBar->SetText(1, CursorReadout(PageOfGraph(graph), graph->YData(s, p), graph->XData(s, p)));
  // Selecting restyles every curve and reloads the custom graph: only when it changes.
  if (s != SelectedDataSetIndex()) SetActiveDataSet(s, true);
}

void TfrmMain::pesGraphMouseMove(PESGraph* graph, QMouseEvent* event) {
  (void)graph;
  const bool floating = btnFloatingCursor->isChecked();
  if (!floating && !FPlacingAnnotation) return;
  PESGraph* visible = VisibleGraph();
  const QRect r = visible->PlotRect();
  const QPoint at = event->position().toPoint();
  if (!(r.left() < at.x() && at.x() < r.right() && r.top() < at.y() && at.y() < r.bottom())) {
    if (floating) FStatusBar->SetText(1, QString());
    return;
  }
  double x = 0, y = 0;
  if (!visible->PixelToGraph(0, at.x(), at.y(), x, y)) return;
  if (floating) FStatusBar->SetText(1, CursorReadout(PageOfGraph(visible), y, x));
  if (FPlacingAnnotation) MoveAnnotation(x, y);
}

void TfrmMain::pesGraphDataHotSpot(int subset) { SetActiveDataSet(subset, true); }

void TfrmMain::pesGraphClick() { SetActiveDataSet(-1, true); }

void TfrmMain::GraphDblClick() { VisibleGraph()->UndoZoom(); }

void TfrmMain::pesGraphKeyDown(int key) {
  switch (key) {
    case Qt::Key_Escape:
      if (VisibleGraph()->IsZoomed()) {
        VisibleGraph()->UndoZoom();
      } else {
        SetActiveDataSet(-1, true);
      }
      break;
    case Qt::Key_Delete:
      btnRemoveClick();
      break;
    default:
      break;
  }
}

void TfrmMain::pesGraphZoomIn() {
  pesVoltage->setToolTip(QStringLiteral("Double click to zoom out"));
}

void TfrmMain::pesGraphZoomOut() { pesVoltage->setToolTip(QString()); }

// ---- Autoscale ----

void TfrmMain::btnAutoScaleClick() {
  const int page = std::max(0, onbGraph->currentIndex());
  std::vector<TAutoScaleInput> inputs;
  for (int i = 0; i < lbDataSets->count(); ++i) {
    if (const TDataSet* d = lbDataSets->DataSet(i)) {
      inputs.push_back({TChannelStatsView(d->Rec.Stats), d->Rec.LastTime});
    }
  }
  PESGraph* g = FGraphs[static_cast<std::size_t>(page)];
  // What is shown is the new range, not a zoomed part of the old one.
  g->UndoZoom();
  if (page == kXYGraph) {
    if (FitXYGraph(*g)) SaveGraphState();
    RedrawVisibleGraph();
    return;
  }

  if (page == kCustomGraph) {
    FCustomRangesChosen = true;
    FScaleUndo.CustomMinX = static_cast<float>(g->ManualMinX());
    FScaleUndo.CustomMaxX = static_cast<float>(g->ManualMaxX());
    const int traces = std::min({g->Subsets(), g->AxisCount(), kMaxUndoTraceAxes});
    const int working = g->WorkingAxis();
    for (int a = 0; a < traces; ++a) {
      g->SetWorkingAxis(a);
      FScaleUndo.CustomMinY[static_cast<std::size_t>(a)] = static_cast<float>(g->ManualMinY());
      FScaleUndo.CustomMaxY[static_cast<std::size_t>(a)] = static_cast<float>(g->ManualMaxY());
      const TCurveData* d = g->SubsetData(a);
      const TAxisRange r =
          AutoScaleTrace(std::span<const float>(d->YData(), static_cast<std::size_t>(d->Used())));
      g->SetManualMinY(r.Min);
      g->SetManualMaxY(r.Max);
    }
    g->SetWorkingAxis(working);
    FScaleUndo.Page = kCustomGraph;
    btnUndoScale->setEnabled(true);
    const TAxisRange x = AutoScaleTime(inputs);
    g->SetManualMinX(x.Min);
    g->SetManualMaxX(x.Max);
  } else {
    FScaleUndo.Page = page;
    FScaleUndo.MinX = static_cast<float>(g->ManualMinX());
    FScaleUndo.MaxX = static_cast<float>(g->ManualMaxX());
    FScaleUndo.MinY = static_cast<float>(g->ManualMinY());
    FScaleUndo.MaxY = static_cast<float>(g->ManualMaxY());
    btnUndoScale->setEnabled(true);
    const TAutoScaleRanges r = AutoScaleChannelGraph(page, inputs);
    g->SetManualMaxY(r.Y.Max);
    g->SetManualMaxX(r.X.Max);
    g->SetManualMinY(r.Y.Min);
    g->SetManualMinX(r.X.Min);
  }
  SaveGraphState();
  RedrawVisibleGraph();
}

void TfrmMain::btnUndoScaleClick() {
  btnUndoScale->setEnabled(false);
  const int page = FScaleUndo.Page;
  if (page < 0 || page >= kGraphPageCount) return;
  PESGraph* g = FGraphs[static_cast<std::size_t>(page)];
  g->UndoZoom();
  if (page == kCustomGraph) {
    g->SetManualMinX(FScaleUndo.CustomMinX);
    g->SetManualMaxX(FScaleUndo.CustomMaxX);
    const int working = g->WorkingAxis();
    for (int a = 0; a < std::min(g->AxisCount(), kMaxUndoTraces); ++a) {
      g->SetWorkingAxis(a);
      g->SetManualMinY(FScaleUndo.CustomMinY[static_cast<std::size_t>(a)]);
      g->SetManualMaxY(FScaleUndo.CustomMaxY[static_cast<std::size_t>(a)]);
    }
    g->SetWorkingAxis(working);
  } else {
    g->SetManualMaxX(FScaleUndo.MaxX);
    g->SetManualMaxY(FScaleUndo.MaxY);
    g->SetManualMinY(FScaleUndo.MinY);
    g->SetManualMinX(FScaleUndo.MinX);
    SaveGraphState();
  }
  VisibleGraph()->update();
  RedrawVisibleGraph();
}

// ---- State files ----

void TfrmMain::SaveGraphState() {
  // In file order: the custom graph, then the channel graphs.
  SaveGraphObjectState(pesCustomGraph, QLatin1String(kStateFiles[kCustomGraph]));
  for (int g = 0; g < kChannelGraphCount; ++g) {
    SaveGraphObjectState(FGraphs[static_cast<std::size_t>(g)],
                         QLatin1String(kStateFiles[static_cast<std::size_t>(g)]));
  }
  SaveGraphObjectState(pesXYGraph, QLatin1String(kStateFiles[kXYGraph]));
}

void TfrmMain::LoadGraphState(int onlyPage) {
  // The Custom page's first, as it always was.
  for (const int page : {kCustomGraph, 0, 1, 2, 3, 4, 5, 6, 7, kXYGraph}) {
    const auto p = static_cast<std::size_t>(page);
    if (FGraphStateLoaded[p] || (onlyPage >= 0 && page != onlyPage)) continue;
    FGraphStateLoaded[p] = true;
    if (LoadGraphObjectState(FGraphs[p], QLatin1String(kStateFiles[p])) && page == kCustomGraph) {
      FCustomRangesChosen = true;
    }
  }
  RedrawVisibleGraph();
}

void TfrmMain::SaveGraphObjectState(PESGraph* graph, const QString& fileName) {
  // A file that cannot be written leaves the state unstored, without a message.
  if (graph) WriteGraphStateFile(FExePath + fileName, graph->StorePartial());
}

bool TfrmMain::LoadGraphObjectState(PESGraph* graph, const QString& fileName) {
  if (!graph) return false;
  // Missing, short, foreign or damaged: the graph keeps the state it has.
  const std::optional<QByteArray> block = ReadGraphStateFile(FExePath + fileName);
  if (!block || !graph->LoadPartial(*block)) return false;
  graph->Options().AllowJpegOutput = true;
  if (graph == FStartGraph) {
    // Hidden until the window's first paint; the rest of the start-up redraws the page on
    // screen once the window is up, at its real size.
    graph->Reinitialize();
  } else {
    graph->Redraw();
  }
  return true;
}

}  // namespace grendalux
