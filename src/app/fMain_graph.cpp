// The graphs: set-up, page changes, cursors, annotations, scaling, printing and export.
// Empty until the graphs are built; each page holds an empty container meanwhile
// (GraphPage, SetGraphPageWidget) and the controls are already wired.

#include "app/fMain.h"

namespace grendalux {

void TfrmMain::CreateGraphDialogs() {}

void TfrmMain::SetUpGraphs() {}

void TfrmMain::SaveGraphState() {}

void TfrmMain::FormResize() {}

void TfrmMain::onbGraphPageChange(int index) { (void)index; }

void TfrmMain::Print1Click() {}

void TfrmMain::Export1Click() {}

void TfrmMain::TrackingCursorClick() {}

void TfrmMain::FloatingCursorClick() {}

void TfrmMain::btnToolBarAnnotationClick() {}

void TfrmMain::btnCopyToClipboardClick() {}

void TfrmMain::btnToolBarFullScreenClick() {}

void TfrmMain::btnAutoScaleClick() {}

void TfrmMain::btnUndoScaleClick() {}

void TfrmMain::Voltage1Click() {}

void TfrmMain::Current1Click() {}

void TfrmMain::Watts1Click() {}

void TfrmMain::AmpHours1Click() {}

void TfrmMain::WattHours1Click() {}

void TfrmMain::CustomGraph1Click() {}

void TfrmMain::CustomGraphChannels1Click() {}

void TfrmMain::ToggleTimeMarker(QChar character) { (void)character; }

}  // namespace grendalux

namespace grendalux {

void TfrmMain::InitGraph(int dataSets, int points, float maxTime, bool keepScale) {
  (void)dataSets;
  (void)points;
  (void)maxTime;
  (void)keepScale;
}

void TfrmMain::ReloadGraphData() {}

void TfrmMain::RedrawVisibleGraph() {}

void TfrmMain::LoadCustomGraphData(int index) { (void)index; }

}  // namespace grendalux
