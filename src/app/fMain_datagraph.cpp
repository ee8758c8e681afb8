// The data sets on the channel graphs: their curves' looks and the stored scales.
// Placeholders until the graphs are built: the data set commands already call them at
// the points where the graphs change.

#include "app/TDataSetList.h"
#include "app/fMain.h"
#include "record/uDataSet.h"

namespace grendalux {

int TfrmMain::GraphPoints() const { return 0; }

void TfrmMain::SetDataSetCurves(int, unsigned, int, const QString&) {}

void TfrmMain::SetDataSetCurveLook(int, unsigned, const QString&) {}

void TfrmMain::SetDataSetCurveStyle(int, int) {}

void TfrmMain::SetAllCurveStyles(int) {}

unsigned TfrmMain::DataSetCurveColor(int graph, int index) const {
  const TDataSet* d = lbDataSets->DataSet(index);
  return d ? d->Rec.LineColors[graph] : 0;
}

int TfrmMain::DataSetCurveStyle(int graph, int index) const {
  const TDataSet* d = lbDataSets->DataSet(index);
  return d ? d->Rec.LineStyles[graph] : 0;
}

double TfrmMain::GraphManualMinY(int) const { return 0.0; }

double TfrmMain::GraphManualMaxY(int) const { return 0.0; }

void TfrmMain::ApplyDataSetScale(const TDataSetRecord&) {}

bool TfrmMain::VisibleGraphZoomed() const { return false; }

void TfrmMain::UndoVisibleGraphZoom() {}

}  // namespace grendalux
