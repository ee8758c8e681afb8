// Texts pinned to the graphs (the annotation dialog and placing with the pointer) and the
// numbered time markers dropped with the digit keys while recording.

#include "app/AnnotationDialog.h"
#include "app/DataSetList.h"
#include "app/MainWindow.h"
#include "app/RewordDialog.h"
#include "model/DataSet.h"

#include <QAction>
#include <QMetaObject>
#include <QMouseEvent>
#include <QTabWidget>

#include <algorithm>

namespace grendalux {

namespace {

// The pages a text can be added on: the five basic graphs. RPM has a slot group too, but
// its graph takes no pointer events, so a text could never be placed there.
constexpr int kAnnotationPages = kBasicGraphCount;

constexpr const char kPlacingText[] = "ADDING TEXT; Click to place text";

// Marker colours by number (0x00BBGGRR): red, blue, lime, teal, navy in pairs, red again.
constexpr std::uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kLime = 0x00FF00, kTeal = 0x808000,
                        kNavy = 0x800000;
constexpr std::array<std::uint32_t, 10> kMarkerColors = {kRed,  kBlue, kBlue, kLime, kLime,
                                                         kTeal, kTeal, kNavy, kNavy, kRed};

constexpr std::uint32_t kBlack = 0x000000;

}  // namespace

void TfrmMain::CreateAnnotationDialogs() {
  frmBoxAndButton = new TfrmBoxAndButton(this);
  frmAnnotation = new TfrmAnnotation(*FMessages, *frmBoxAndButton, this);
  frmAnnotation->ExecDialog = [this](QDialog& dialog) { return ExecDialog(dialog); };

  // Placing ends on the graphs that take pointer events: the five basic ones and Custom.
  for (int page : {0, 1, 2, 3, 4, kCustomGraph}) {
    connect(FGraphs[static_cast<std::size_t>(page)], &QCustomPlot::mouseRelease, this,
            [this](QMouseEvent* event) { pesGraphMouseUp(event); });
  }
  connect(onbGraph, &QTabWidget::currentChanged, this, [this] { UpdateAnnotationCommand(); });
  FChannelGraphs.ApplyTimeMarkers = [this] { ApplyTimeMarkers(); };
  UpdateAnnotationCommand();
}

void TfrmMain::UpdateAnnotationCommand() {
  const int page = onbGraph->currentIndex();
  btnToolBarAnnotation->setEnabled(!FPlacingAnnotation && page >= 0 && page < kAnnotationPages);
}

void TfrmMain::btnToolBarAnnotationClick() {
  const int page = onbGraph->currentIndex();
  if (page < 0 || page >= kAnnotationPages || FPlacingAnnotation) return;
  PESGraph* graph = FGraphs[static_cast<std::size_t>(page)];

  frmAnnotation->setWindowTitle(
      QStringLiteral("Adding to \"%1\" graph")
          .arg(QLatin1String(GraphTitles[static_cast<std::size_t>(page)])));
  frmAnnotation->SetGraph(page, graph);
  frmAnnotation->SetHideAnnotations(!graph->ShowAnnotations());
  std::vector<TAnnotationSubset> subsets;
  subsets.reserve(static_cast<std::size_t>(lbDataSets->count()));
  for (int i = 0; i < lbDataSets->count(); ++i) {
    subsets.push_back({lbDataSets->Text(i), lbDataSets->DataSet(i)});
  }
  frmAnnotation->SetSubsets(std::move(subsets), SelectedDataSetIndex());
  frmAnnotation->SetTextSize(graph->GraphAnnotationTextSize());

  const int result = ExecDialog(*frmAnnotation);

  TAnnotationSlot* added = nullptr;
  if (result == kAnnotationAdded && frmAnnotation->AddedDataSet() &&
      frmAnnotation->AddedSlot() >= 0) {
    added = &frmAnnotation->AddedDataSet()->Rec.Annotations[page][frmAnnotation->AddedSlot()];
    added->Mark = frmAnnotation->Cross() ? kAnnotationMarkCross : 0;
  }
  if (result != kAnnotationCancelled) {
    graph->SetGraphAnnotationTextSize(frmAnnotation->TextSize());
    graph->SetShowAnnotations(!frmAnnotation->HideAnnotations());
  }
  if (frmAnnotation->Changed()) {
    // The rebuild lays out the stored texts; the new one is not placed yet, so it stays
    // out of the numbering and comes next, following the pointer.
    if (added) added->Used = 0;
    InitGraph(lbDataSets->count(), GraphPoints(), 1, true);
    ReloadGraphData();
    if (added) added->Used = 1;
  }
  if (added) {
    FPlacingAnnotation = true;
    UpdateAnnotationCommand();
    FStatusBar->SetText(0, QLatin1String(kPlacingText), FMeter->Session().WaitingForMeter());
    const int number = FChannelGraphs.AnnotationCount[static_cast<std::size_t>(page)];
    graph->SetGraphAnnotationX(number, 0);
    graph->SetGraphAnnotationY(number, 0);
    graph->SetGraphAnnotationType(number, added->Mark);
    graph->SetGraphAnnotationColor(number, kBlack);
    graph->SetGraphAnnotationText(number, frmAnnotation->AddedText());
  }
  RedrawVisibleGraph();
  SaveGraphState();
}

void TfrmMain::MoveAnnotation(double x, double y) {
  PESGraph* graph = VisibleGraph();
  const int number =
      FChannelGraphs.AnnotationCount[static_cast<std::size_t>(frmAnnotation->Page())];
  graph->SetGraphAnnotationX(number, x);
  graph->SetGraphAnnotationY(number, y);
  RedrawVisibleGraph();
}

void TfrmMain::pesGraphMouseUp(QMouseEvent* event) {
  if (!FPlacingAnnotation) return;
  PESGraph* graph = VisibleGraph();
  const QRect r = graph->PlotRect();
  const QPoint at = event->position().toPoint();
  // Only inside the plot: a release on the axes or titles leaves the text following.
  if (!(r.left() < at.x() && at.x() < r.right() && r.top() < at.y() && at.y() < r.bottom())) {
    return;
  }
  double x = 0, y = 0;
  if (!graph->PixelToGraph(0, at.x(), at.y(), x, y)) return;
  FPlacingAnnotation = false;
  UpdateAnnotationCommand();
  // The link's own state comes back in the first panel.
  ReportLinkStatus();

  const int page = frmAnnotation->Page();
  const int slot = frmAnnotation->AddedSlot();
  TDataSet* dataSet = frmAnnotation->AddedDataSet();
  // The data set may have been removed meanwhile; then there is nothing to store.
  bool listed = false;
  for (int i = 0; i < lbDataSets->count(); ++i) listed |= lbDataSets->DataSet(i) == dataSet;
  if (listed && slot >= 0 && page >= 0 && page < kAnnotationGroups) {
    TAnnotationSlot& s = dataSet->Rec.Annotations[page][slot];
    s.X = static_cast<float>(x);
    s.Y = static_cast<float>(y);
    FDataSets->SetModified(dataSet);
    MoveAnnotation(s.X, s.Y);
    ++FChannelGraphs.AnnotationCount[static_cast<std::size_t>(page)];
  }
  frmAnnotation->ClearNewText();
  // Once this release is through, the dialog asks for the next text.
  QMetaObject::invokeMethod(
      this, [this] { btnToolBarAnnotationClick(); }, Qt::QueuedConnection);
}

void TfrmMain::ToggleTimeMarker(QChar character) {
  emit TimeMarkerKey(character);
  if (character < QLatin1Char('0') || character > QLatin1Char('9') || !isActiveWindow()) return;
  TTimeMarker& marker = FTimeMarkers[static_cast<std::size_t>(character.digitValue())];
  if (marker.On) {
    marker.On = false;
  } else if (const TDataSet* recording =
                 FMeter->Session().Recording() ? FMeter->Session().RecordingSet() : nullptr) {
    marker.On = true;
    marker.Time = static_cast<float>(recording->Rec.LastTime) / 1000.0f;
    marker.Color = kMarkerColors[static_cast<std::size_t>(character.digitValue())];
  }
  ApplyTimeMarkers();
}

bool TfrmMain::DropTimeMarker() {
  const TDataSet* recording =
      FMeter->Session().Recording() ? FMeter->Session().RecordingSet() : nullptr;
  if (!recording) return false;
  for (std::size_t n = 0; n < FTimeMarkers.size(); ++n) {
    TTimeMarker& marker = FTimeMarkers[n];
    if (marker.On) continue;
    marker.On = true;
    marker.Time = static_cast<float>(recording->Rec.LastTime) / 1000.0f;
    marker.Color = kMarkerColors[n];
    ApplyTimeMarkers();
    return true;
  }
  return false;
}

void TfrmMain::ApplyTimeMarkers() {
  for (int n = 0; n < static_cast<int>(FTimeMarkers.size()); ++n) {
    const TTimeMarker& marker = FTimeMarkers[static_cast<std::size_t>(n)];
    for (int g = 0; g < kChannelGraphCount; ++g) {
      PESGraph* graph = FGraphs[static_cast<std::size_t>(g)];
      if (marker.On) {
        graph->SetVertLineType(n, kVertLineShown);
        graph->SetVertLineX(n, marker.Time);
        graph->SetVertLineColor(n, marker.Color);
        graph->SetVertLineText(n, QStringLiteral("|h %1").arg(n));
      } else {
        graph->SetVertLineType(n, kVertLineNone);
        graph->SetVertLineText(n, QString());
      }
    }
  }
  RedrawVisibleGraph();
}

}  // namespace grendalux
