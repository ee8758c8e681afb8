// Test results of a data set, from the data set list's menu: the battery summary in a result
// box (and at a voltage cut-off), and the step table panel with its steps as bands on the
// channel graphs.

#include "analysis/BatterySummary.h"
#include "app/DataSetList.h"
#include "app/MainWindow.h"
#include "app/OutputsController.h"
#include "app/StepTablePanel.h"
#include "files/ResultTexts.h"
#include "graph/PESGraph.h"
#include "graph/StepBands.h"
#include "model/DataSet.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QSignalBlocker>
#include <QTabWidget>

#include <cstddef>

namespace grendalux {

namespace {

// RPM or thrust anywhere: a run the step table can read.
bool HasPropulsion(const TDataSet& dataSet) {
  // The scan stops at the first reading that is not zero, so only a data set without RPM and
  // thrust is read to its end. An empty one gives false.
  for (std::size_t i = 0; i < dataSet.Samples.size(); ++i) {
    const TSample& s = dataSet.Samples[i];
    if (s.RPM != 0.0f || s.Thrust != 0.0f) return true;
  }
  return false;
}

}  // namespace

// Builds the list's menu and the step table panel once for the window. FFileDialogs, FMessages and
// FOutputs must exist by now, as they are used here, and dckStatistics must be docked before this
// for the two panels to be stacked.
void TfrmMain::CreateResultControls() {
  auto* menu = new QMenu(lbDataSets);
  menu->setObjectName(QStringLiteral("mnuDataSet"));
  QAction* battery = menu->addAction(QStringLiteral("Battery summary"));
  battery->setObjectName(QStringLiteral("BatterySummary1"));
  QAction* steps = menu->addAction(QStringLiteral("Step table"));
  steps->setObjectName(QStringLiteral("StepTable1"));
  // The selection is looked up when the item is chosen, not here, so one menu serves whichever
  // data set is selected then.
  connect(battery, &QAction::triggered, this,
          [this] { ShowBatterySummary(lbDataSets->DataSet(SelectedDataSetIndex())); });
  connect(steps, &QAction::triggered, this,
          [this] { ShowStepTable(lbDataSets->DataSet(SelectedDataSetIndex())); });
  // Before it shows: what the selected data set offers (the press selected it).
  connect(menu, &QMenu::aboutToShow, this, [this, battery, steps] {
    const TDataSet* d = lbDataSets->DataSet(SelectedDataSetIndex());
    // The set being recorded is left out, and so is one with fewer than two samples: a single
    // reading leaves both items grey.
    const bool usable = d && d != FSession.RecordingSet() && d->Samples.size() >= 2;
    battery->setEnabled(usable);
    // usable comes first in the condition, so a null d is never dereferenced.
    steps->setEnabled(usable && HasPropulsion(*d));
  });
  // Qt emits customContextMenuRequested only under this policy; without it the menu would not
  // open.
  lbDataSets->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(lbDataSets, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { DataSetListMenu(at); });

  dckStepTable = new TStepTablePanel(*FFileDialogs, *FMessages, this);
  dckStepTable->setAllowedAreas(Qt::BottomDockWidgetArea | Qt::TopDockWidgetArea);
  addDockWidget(Qt::BottomDockWidgetArea, dckStepTable);
  // Above one another, not side by side: together they would be wider than the graphs.
  if (dckStatistics) splitDockWidget(dckStatistics, dckStepTable, Qt::Vertical);
  dckStepTable->hide();
  FOutputs->SetStepTable(dckStepTable);
  // Changed steps move the bands at once; the XY graph is reloaded only while it shows steps.
  dckStepTable->OnStepsChanged = [this] {
    ShowStepBands();
    if (chkXYSteps && chkXYSteps->isChecked()) ReloadXYGraph(false);
  };
  dckStepTable->OnShowOnXY = [this] { ShowStepsOnXY(); };
  // Closing the panel also ends here: ShowStepBands then finds it hidden and empties the bands.
  connect(dckStepTable, &QDockWidget::visibilityChanged, this, [this] { ShowStepBands(); });
}

// The position is in the viewport's coordinates, as indexAt and the mapping to the screen both
// need. A press on the empty area below the last entry opens nothing. The menu is found by the
// object name that CreateResultControls gave it, so the two strings must stay the same.
void TfrmMain::DataSetListMenu(const QPoint& position) {
  if (!lbDataSets->isEnabled() || !lbDataSets->indexAt(position).isValid()) return;
  if (auto* menu = lbDataSets->findChild<QMenu*>(QStringLiteral("mnuDataSet")))
    menu->popup(lbDataSets->viewport()->mapToGlobal(position));
}

void TfrmMain::ShowBatterySummary(TDataSet* dataSet) {
  if (!dataSet || dataSet->Samples.empty()) return;
  const QStringList lines = BatterySummaryLines(analysis::SummarizeBattery(dataSet->Samples));
  for (const QString& line : lines) AppendDescriptionLine(*dataSet, line);
  // The description is complete before the set is marked as modified and its journal updated.
  FDataSets->SetModified(dataSet);
  FSession.UpdateJournal(dataSet);
  TMessage box;
  box.Caption = QStringLiteral("Battery test: ") + dataSet->Name();
  box.Text =
      lines.join(QLatin1Char('\n')) + QStringLiteral("\n\nAdded to the data set's description.");
  box.Icon = TMsgIcon::Information;
  box.Owned = true;
  FMessages->Show(box);
}

void TfrmMain::ShowStepTable(const TDataSet* dataSet) {
  if (!dataSet) return;
  // The data set goes in before show(), because the visibility signal runs ShowStepBands, which
  // asks the panel for its set and steps.
  dckStepTable->ShowDataSet(dataSet);
  dckStepTable->setWindowTitle(QStringLiteral("Step table: ") + dataSet->Name());
  dckStepTable->show();
  dckStepTable->raise();
}

// Brings the bands on the channel graphs in line with the panel. With no set in the panel, the
// panel hidden, or the set gone from the list, the band list stays empty and existing bands are
// cleared.
void TfrmMain::ShowStepBands() {
  std::vector<std::pair<double, double>> bands;
  QColor color(Qt::darkCyan);
  const TDataSet* shown = dckStepTable ? dckStepTable->DataSet() : nullptr;
  if (shown && dckStepTable->isVisible() && lbDataSets->IndexOf(shown) >= 0) {
    for (const analysis::TStep& step : dckStepTable->Steps())
      bands.emplace_back(step.Start, step.End);
    color = ColorFromRef(shown->Rec.LineColors[0]);
  }
  for (int g = 0; g < kChannelGraphCount; ++g) {
    PESGraph* graph = FGraphs[static_cast<std::size_t>(g)];
    // A reference to the stored pointer, so that a layer made below is kept in FStepBands for the
    // next call.
    TStepBands*& layer = FStepBands[static_cast<std::size_t>(g)];
    // A graph gets its layer only when there are bands to draw. One that already has a layer must
    // still pass with an empty list, or its old bands would stay.
    if (!graph || (!layer && bands.empty())) continue;
    if (!layer) layer = new TStepBands(graph);
    layer->SetBands(bands, color);
    graph->ResetImage();
  }
}

void TfrmMain::ShowStepsOnXY() {
  {
    // While blocked, the check box emits no toggled signal, so the reload below is the one this
    // method asks for. The inner scope lifts the block before that.
    const QSignalBlocker block(chkXYSteps);
    chkXYSteps->setChecked(true);
  }
  ReloadXYGraph(true);
  onbGraph->setCurrentIndex(kXYGraph);
}

// The result is never null and leads into FXYSteps, which the window owns. The next call for the
// same data set overwrites what it points to.
const std::vector<analysis::TStep>* TfrmMain::XYStepsOf(const TDataSet& dataSet) {
  std::vector<analysis::TStep>& steps = FXYSteps[&dataSet];
  if (dckStepTable->DataSet() == &dataSet) {
    steps = dckStepTable->Steps();
  } else if (HasPropulsion(dataSet)) {
    // Sets other than the panel's are searched afresh at each call with the panel's present
    // options.
    steps = analysis::FindSteps(dataSet.Samples, dckStepTable->Options());
  } else {
    // An entry from an earlier call may still hold steps, so it is emptied.
    steps.clear();
  }
  return &steps;
}

}  // namespace grendalux
