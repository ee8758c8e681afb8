#pragma once
// The step table of a propulsion test: the steady steps of one data set, found with the
// tolerance, minimum and settle times shown above the table; a step can be deleted or two
// neighbours merged, the table copied or exported as delimited text, and the steps of every
// data set shown on the XY view.

#include "analysis/StepFinder.h"

#include <QDockWidget>

#include <functional>
#include <vector>

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace grendalux {

class IFileDialogService;
class IMessageService;
class TDataSet;

class TStepTablePanel : public QDockWidget {
  Q_OBJECT

 public:
  TStepTablePanel(IFileDialogService& fileDialogs, IMessageService& messages,
                  QWidget* parent = nullptr);

  // Finds the steps of a data set (null: none); the data set must outlive its showing here.
  void ShowDataSet(const TDataSet* dataSet);
  [[nodiscard]] const TDataSet* DataSet() const { return FDataSet; }
  [[nodiscard]] const std::vector<analysis::TStep>& Steps() const { return FSteps; }
  // The finder's settings as shown: other data sets' steps are found with them too.
  [[nodiscard]] analysis::TStepOptions Options() const;

  // Deletes step `row`, or merges it with the next; the table and the bands follow.
  void DeleteStep(int row);
  void MergeWithNext(int row);
  // The table as tab-separated text, as Copy puts it on the clipboard.
  [[nodiscard]] QString TableText(QChar delimiter) const;

  // The steps changed (found anew, deleted, merged, or none when the data set went).
  std::function<void()> OnStepsChanged;
  // "Show on XY": every data set's steps wanted on the XY view.
  std::function<void()> OnShowOnXY;

 private:
  void FindSteps();
  void FillTable();
  void UpdateButtons();
  void CopyClick();
  void ExportClick();
  [[nodiscard]] int SelectedRow() const;

  IFileDialogService& FFileDialogs;
  IMessageService& FMessages;
  const TDataSet* FDataSet = nullptr;
  std::vector<analysis::TStep> FSteps;
  QLabel* lblDataSet = nullptr;
  QDoubleSpinBox* edtTolerance = nullptr;
  QDoubleSpinBox* edtMinSeconds = nullptr;
  QDoubleSpinBox* edtSettleSeconds = nullptr;
  QPushButton* btnDeleteStep = nullptr;
  QPushButton* btnMergeSteps = nullptr;
  QPushButton* btnCopySteps = nullptr;
  QPushButton* btnExportSteps = nullptr;
  QPushButton* btnStepsOnXY = nullptr;
  QTableWidget* tblSteps = nullptr;
};

}  // namespace grendalux
