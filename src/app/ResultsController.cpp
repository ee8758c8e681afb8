/*
 * Shows two results for a data set, the battery summary and the step table, and draws the steps as
 * bands on the channel graphs. The list's menu acts on the collection's current data set. The step
 * table panel holds the steps; its callback and its visibility changes lead to ShowStepBands,
 * which redraws from the panel's state. XYStepsOf gives the XY view those same steps, or finds
 * them for sets the table does not show.
 */
#include "app/ResultsController.h"

#include "analysis/BatterySummary.h"
#include "app/StepTablePanel.h"
#include "files/ResultTexts.h"
#include "graph/PESGraph.h"
#include "graph/StepBands.h"
#include "model/DataSet.h"
#include "platform/MessageSeam.h"
#include "record/RecordingSession.h"
#include "record/RecordingTrigger.h"
#include "workspace/DataSetCollection.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>

#include <cstddef>

namespace grendalux {

namespace {

// RPM or thrust anywhere: a run the step table can read.
bool HasPropulsion(const TDataSet& dataSet) {
  // Compares with exact zero and stops at the first sample that has either value; an empty set
  // gives false.
  for (std::size_t i = 0; i < dataSet.Samples.size(); ++i) {
    const TSample& s = dataSet.Samples[i];
    if (s.RPM != 0.0f || s.Thrust != 0.0f) return true;
  }
  return false;
}

}  // namespace

TResultsController::TResultsController(IMessageService& messages, TDataSetCollection& dataSets,
                                       TRecordingSession& session, TStepTablePanel& stepTable,
                                       QObject* parent)
    : QObject(parent),
      FMessages(messages),
      FDataSets(dataSets),
      FSession(session),
      FStepTable(stepTable) {
  // The callbacks capture this, so the controller must be alive whenever the panel calls them. The
  // bands are redrawn before StepsChanged goes out.
  FStepTable.OnStepsChanged = [this] {
    ShowStepBands();
    emit StepsChanged();
  };
  FStepTable.OnShowOnXY = [this] { emit ShowOnXYRequested(); };
  connect(&FStepTable, &QDockWidget::visibilityChanged, this, [this] { ShowStepBands(); });
}

void TResultsController::AttachMenu(QListWidget& list) {
  auto* menu = new QMenu(&list);
  menu->setObjectName(QStringLiteral("mnuDataSet"));
  QAction* battery = menu->addAction(QStringLiteral("Battery summary"));
  battery->setObjectName(QStringLiteral("BatterySummary1"));
  QAction* steps = menu->addAction(QStringLiteral("Step table"));
  steps->setObjectName(QStringLiteral("StepTable1"));
  connect(battery, &QAction::triggered, this,
          [this] { ShowBatterySummary(FDataSets.CurrentDataSet()); });
  connect(steps, &QAction::triggered, this, [this] { ShowStepTable(FDataSets.CurrentDataSet()); });
  // Before it shows: what the current data set offers (the press made it current).
  connect(menu, &QMenu::aboutToShow, this, [this, battery, steps] {
    const TDataSet* d = FDataSets.CurrentDataSet();
    // The set being recorded is refused, and so is one with fewer than two samples. usable also
    // covers the null check for *d below.
    const bool usable = d && d != FSession.RecordingSet() && d->Samples.size() >= 2;
    battery->setEnabled(usable);
    steps->setEnabled(usable && HasPropulsion(*d));
  });
  list.setContextMenuPolicy(Qt::CustomContextMenu);
  connect(&list, &QWidget::customContextMenuRequested, this,
          [this, &list](const QPoint& at) { ShowMenu(list, at); });
}

void TResultsController::ShowMenu(QListWidget& list, const QPoint& position) {
  // position is in viewport coordinates, as indexAt expects. A click on the empty space below the
  // items opens no menu.
  if (!list.isEnabled() || !list.indexAt(position).isValid()) return;
  if (auto* menu = list.findChild<QMenu*>(QStringLiteral("mnuDataSet")))
    menu->popup(list.viewport()->mapToGlobal(position));
}

void TResultsController::SetBandGraphs(const std::array<PESGraph*, kChannelGraphCount>& graphs) {
  FGraphs = graphs;
}

void TResultsController::ShowBatterySummary(TDataSet* dataSet) {
  if (!dataSet || dataSet->Samples.empty()) return;
  const QStringList lines = BatterySummaryLines(analysis::SummarizeBattery(dataSet->Samples));
  // The description is complete before SetModified and UpdateJournal are called, so both come
  // after the whole change.
  for (const QString& line : lines) AppendDescriptionLine(*dataSet, line);
  FDataSets.SetModified(dataSet);
  FSession.UpdateJournal(dataSet);
  TMessage box;
  box.Caption = QStringLiteral("Battery test: ") + dataSet->Name();
  box.Text =
      lines.join(QLatin1Char('\n')) + QStringLiteral("\n\nAdded to the data set's description.");
  box.Icon = TMsgIcon::Information;
  box.Owned = true;
  FMessages.Show(box);
}

void TResultsController::ShowStepTable(const TDataSet* dataSet) {
  if (!dataSet) return;
  // Comes before show(): showing a hidden panel signals visibilityChanged, and ShowStepBands must
  // then find this data set in it.
  FStepTable.ShowDataSet(dataSet);
  FStepTable.setWindowTitle(QStringLiteral("Step table: ") + dataSet->Name());
  FStepTable.show();
  FStepTable.raise();
}

void TResultsController::ShowStepBands() {
  std::vector<std::pair<double, double>> bands;
  QColor color(Qt::darkCyan);
  const TDataSet* shown = FStepTable.DataSet();
  // A set that is not in the list counts as nothing shown. bands then stays empty, which clears
  // layers filled earlier.
  if (shown && FStepTable.isVisible() && FDataSets.IndexOf(shown) >= 0) {
    for (const analysis::TStep& step : FStepTable.Steps()) bands.emplace_back(step.Start, step.End);
    color = ColorFromRef(shown->Rec.LineColors[0]);
  }
  for (std::size_t g = 0; g < FGraphs.size(); ++g) {
    PESGraph* graph = FGraphs[g];
    // A reference into FStepBands, so a layer made below is kept for the next call. While there
    // are no bands, a graph without a layer is left alone.
    TStepBands*& layer = FStepBands[g];
    if (!graph || (!layer && bands.empty())) continue;
    if (!layer) layer = new TStepBands(graph);
    layer->SetBands(bands, color);
    graph->ResetImage();
  }
}

const std::vector<analysis::TStep>* TResultsController::XYStepsOf(const TDataSet& dataSet) {
  // Makes the entry if there is none. A std::map does not move its elements, so the returned
  // pointer outlasts calls for other sets; ClearXYSteps ends it, and a call for the same set
  // replaces the contents.
  std::vector<analysis::TStep>& steps = FXYSteps[&dataSet];
  if (FStepTable.DataSet() == &dataSet) {
    steps = FStepTable.Steps();
  } else if (HasPropulsion(dataSet)) {
    steps = analysis::FindSteps(dataSet.Samples, FStepTable.Options());
  } else {
    steps.clear();
  }
  return &steps;
}

}  // namespace grendalux
