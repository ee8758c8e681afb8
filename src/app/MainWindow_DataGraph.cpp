// The data sets on the channel graphs: their curves' looks and the stored scales. Data
// set i is subset i on every channel graph, and subsets 2i and 2i + 1 on the temperature
// graph.

#include "app/DataSetList.h"
#include "app/MainWindow.h"
#include "graph/PESGraph.h"
#include "model/DataSet.h"

#include <QTabWidget>

namespace grendalux {

namespace {

// Calls f with the graph, its page number and the subset for each curve that belongs to one data
// set. Index 3 gives subset 3 on an ordinary channel graph, but two calls, for subsets 6 and 7, on
// the temperature graph. Pages without a graph are skipped.
template <typename F>
void ForEachCurve(const std::array<PESGraph*, kChannelGraphCount>& graphs, int index, F&& f) {
  for (int g = 0; g < kChannelGraphCount; ++g) {
    PESGraph* graph = graphs[static_cast<std::size_t>(g)];
    if (!graph) continue;
    if (g == kTempGraph) {
      f(*graph, g, 2 * index);
      f(*graph, g, 2 * index + 1);
    } else {
      f(*graph, g, index);
    }
  }
}

}  // namespace

int TfrmMain::GraphPoints() const { return FChannelGraphs.Points(); }

void TfrmMain::SetDataSetCurves(int index, unsigned color, int style, const QString& label) {
  const TDataSet* d = lbDataSets->DataSet(index);
  ForEachCurve(FChannelGraphs.Graphs, index, [&](PESGraph& g, int page, int subset) {
    g.SetSubsetColor(subset, color);
    g.SetSubsetLineType(subset, style);
    // The fuller legend needs the data set's record, so an index with no data set behind it falls
    // back to the plain curve label.
    g.SetSubsetLabel(subset, d ? LegendLabel(page, subset, label, d->Rec, FMeter->Kind())
                               : CurveLabel(page, subset, label));
  });
}

// Leaves the line type alone, so renaming the selected data set in EditDetailsClick keeps its
// selection line.
void TfrmMain::SetDataSetCurveLook(int index, unsigned color, const QString& label) {
  const TDataSet* d = lbDataSets->DataSet(index);
  ForEachCurve(FChannelGraphs.Graphs, index, [&](PESGraph& g, int page, int subset) {
    g.SetSubsetColor(subset, color);
    g.SetSubsetLabel(subset, d ? LegendLabel(page, subset, label, d->Rec, FMeter->Kind())
                               : CurveLabel(page, subset, label));
  });
}

void TfrmMain::SetDataSetCurveStyle(int index, int style) {
  ForEachCurve(FChannelGraphs.Graphs, index,
               [&](PESGraph& g, int, int subset) { g.SetSubsetLineType(subset, style); });
}

// Walks subsets rather than data sets, so both temperature curves are reached without the index
// mapping. SetActiveDataSet relies on this to clear the old selection line before it marks the new
// one.
void TfrmMain::SetAllCurveStyles(int style) {
  for (PESGraph* g : FChannelGraphs.Graphs) {
    if (!g) continue;
    for (int s = 0; s < g->Subsets(); ++s) g->SetSubsetLineType(s, style);
  }
}

// The index is passed on as a subset number, without the doubling in ForEachCurve. The page's
// graph must already exist, as it is not checked for null.
unsigned TfrmMain::DataSetCurveColor(int graph, int index) const {
  return FGraphs[static_cast<std::size_t>(graph)]->SubsetColor(index);
}

int TfrmMain::DataSetCurveStyle(int graph, int index) const {
  return FGraphs[static_cast<std::size_t>(graph)]->SubsetLineType(index);
}

double TfrmMain::GraphManualMinY(int graph) const {
  return FGraphs[static_cast<std::size_t>(graph)]->ManualMinY();
}

double TfrmMain::GraphManualMaxY(int graph) const {
  return FGraphs[static_cast<std::size_t>(graph)]->ManualMaxY();
}

void TfrmMain::ApplyDataSetScale(const TDataSetRecord& rec) { FChannelGraphs.ApplySavedScale(rec); }

bool TfrmMain::VisibleGraphZoomed() const {
  // QTabWidget reports -1 when it has no current page; the clamp to 0 keeps the cast from turning
  // that into a huge array index.
  const PESGraph* g = FGraphs[static_cast<std::size_t>(std::max(0, onbGraph->currentIndex()))];
  return g && g->IsZoomed();
}

// Escape in the data set list comes here first while the graph is zoomed; only when it is not does
// the key clear the selection.
void TfrmMain::UndoVisibleGraphZoom() {
  if (PESGraph* g = FGraphs[static_cast<std::size_t>(std::max(0, onbGraph->currentIndex()))]) {
    g->UndoZoom();
  }
}

}  // namespace grendalux
