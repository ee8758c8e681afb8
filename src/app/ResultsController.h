#pragma once
// Test results of a data set, from the data set list's menu: the battery summary in a result
// box (added to the data set's description), and the step table with its steps as bands on
// the channel graphs and, when asked, on the XY view.

#include "analysis/StepFinder.h"
#include "plot/GraphScale.h"

#include <QObject>

#include <array>
#include <map>
#include <vector>

class QListWidget;
class QPoint;

namespace grendalux {

class IMessageService;
class PESGraph;
class TDataSet;
class TDataSetCollection;
class TRecordingSession;
class TStepBands;
class TStepTablePanel;

class TResultsController : public QObject {
  Q_OBJECT

 public:
  TResultsController(IMessageService& messages, TDataSetCollection& dataSets,
                     TRecordingSession& session, TStepTablePanel& stepTable,
                     QObject* parent = nullptr);

  // The list's menu of the current data set (Battery summary, Step table), on a right click.
  void AttachMenu(QListWidget& list);
  // The channel graphs that show the step table's steps as bands.
  void SetBandGraphs(const std::array<PESGraph*, kChannelGraphCount>& graphs);

  // Adds the summary to the data set's description and shows it.
  void ShowBatterySummary(TDataSet* dataSet);
  void ShowStepTable(const TDataSet* dataSet);
  // Bands of the steps the table shows, while it is open on a listed data set; none else.
  void ShowStepBands();

  // The steps the XY view shows of a data set: the table's as edited there, the others' found
  // with its settings (none for a run without RPM or thrust). Kept until ClearXYSteps.
  const std::vector<analysis::TStep>* XYStepsOf(const TDataSet& dataSet);
  void ClearXYSteps() { FXYSteps.clear(); }

 signals:
  // The table's steps changed: found anew, deleted, merged, or none.
  void StepsChanged();
  // "Show on XY" in the table.
  void ShowOnXYRequested();

 private:
  void ShowMenu(QListWidget& list, const QPoint& position);

  IMessageService& FMessages;
  TDataSetCollection& FDataSets;
  TRecordingSession& FSession;
  TStepTablePanel& FStepTable;
  std::array<PESGraph*, kChannelGraphCount> FGraphs{};
  std::array<TStepBands*, kChannelGraphCount> FStepBands{};
  std::map<const TDataSet*, std::vector<analysis::TStep>> FXYSteps;
};

}  // namespace grendalux
